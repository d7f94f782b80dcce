// `wd1024 view` with SDL2: one window whose surface takes the picture ViewFrame composes. The
// loop sleeps in SDL_WaitEvent and draws only when a key or the window asks for it.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/file_output.h"
#include "tools/render.h"
#include "tools/view.h"
#include "tools/view_frame.h"
#include "tools/view_session.h"

namespace wd::tools {
namespace {

// Window pixels at every zoom: 64 is 16 memory pixels at 4:1 and 128 at 1:2.
constexpr int kScrollStep = 64;

// Connects keys to the session and the layout. Key changes one or the other without drawing; Run
// then calls Draw, which clamps the scroll position and composes the frame, and Shot, which reads
// back what was drawn. Open must succeed before Run, and the session must outlive the viewer,
// which holds only a reference.
class Viewer {
 public:
  Viewer(ViewSession& session, const ViewOptions& options)
      : session_(session), shotDir_(options.shotDir) {
    layout_.offscreen = options.offscreen;
    // A negative level asks Open to choose one. It must be settled there, because later code uses
    // the level as an index into kZoomLevels.
    layout_.zoomLevel = options.zoomLevel;
  }
  ~Viewer() {
    if (window_) SDL_DestroyWindow(window_);
  }

  // Opens the window; false with `error` set when it cannot.
  bool Open(const std::string& title, std::string& error) {
    SDL_Rect bounds{0, 0, 1280, 1024};
    // Usable bounds leave out areas such as a task bar; the full display size is the fallback.
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
    bounds_ = bounds;
    if (layout_.zoomLevel < 0) {
      // The largest zoom up to 1:1 at which the screen and the status lines fit.
      layout_.zoomLevel = 0;
      // Goes from small to large, so the last level that fits wins. If none fits, 1:2 stays and
      // the rest is reached by scrolling.
      for (int level = 0; level <= kDefaultZoomLevel; ++level) {
        ViewLayout l = layout_;
        l.zoomLevel = level;
        const int w = PictureWidth(l);
        if (w <= bounds.w &&
            PictureHeight(session_.adapter(), l) + StatusHeight(StatusScale(w)) <= bounds.h)
          layout_.zoomLevel = level;
      }
    }
    int w = 0, h = 0;
    FitSize(w, h);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      error = SDL_GetError();
      return false;
    }
    SDL_RaiseWindow(window_);
    return true;
  }

  // Runs until the window closes. Returns false if a shot could not be written.
  bool Run(std::string& error) {
    Draw();
    // The opening picture is shot 0, before any key.
    if (!Shot(error)) return false;
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
      // `handled` is kept apart from `draw` so that resizing, exposing and the wheel redraw the
      // window without adding a numbered shot.
      bool draw = false, handled = false;
      switch (e.type) {
        case SDL_QUIT:
          return true;
        case SDL_WINDOWEVENT:
          draw = e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
          break;
        case SDL_MOUSEWHEEL:
          // A positive wheel.y means rolling away from the user, which moves the view up. The
          // result may leave the picture until Draw clamps it.
          layout_.scrollY -= e.wheel.y * kScrollStep;
          layout_.scrollX += e.wheel.x * kScrollStep;
          draw = true;
          break;
        case SDL_KEYDOWN:
          switch (Key(e.key.keysym.sym)) {
            case KeyResult::kQuit:
              return true;
            case KeyResult::kActed:
              draw = handled = true;
              break;
            case KeyResult::kIgnored:  // a modifier or a key with no meaning here
              break;
          }
          break;
        default:
          break;
      }
      if (draw) Draw();
      // Comes after Draw, so the shot shows what the key did. A key that acts but changes nothing,
      // such as + at the largest zoom, still gets its shot.
      if (handled && !Shot(error)) return false;
    }
    return true;
  }

 private:
  enum class KeyResult { kQuit, kActed, kIgnored };

  KeyResult Key(SDL_Keycode key) {
    switch (key) {
      case SDLK_q:
      case SDLK_ESCAPE:
        return KeyResult::kQuit;
      case SDLK_SPACE:
        session_.StepCall();
        break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        session_.RunToStop();
        break;
      case SDLK_r:
        session_.Restart();
        break;
      case SDLK_PLUS:
      // The key code ignores Shift, so + on a US keyboard arrives as the = key.
      case SDLK_EQUALS:
      case SDLK_KP_PLUS:
        ChangeZoom(+1);
        break;
      case SDLK_MINUS:
      case SDLK_KP_MINUS:
        ChangeZoom(-1);
        break;
      case SDLK_o:
        layout_.offscreen = !layout_.offscreen;
        // The off-screen rows change the picture's height, so the window is fitted again,
        // replacing a size the user gave it.
        Refit();
        break;
      case SDLK_LEFT:
        layout_.scrollX -= kScrollStep;
        break;
      case SDLK_RIGHT:
        layout_.scrollX += kScrollStep;
        break;
      case SDLK_UP:
        layout_.scrollY -= kScrollStep;
        break;
      case SDLK_DOWN:
        layout_.scrollY += kScrollStep;
        break;
      case SDLK_HOME:
        layout_.scrollX = layout_.scrollY = 0;
        break;
      default:
        return KeyResult::kIgnored;
    }
    return KeyResult::kActed;
  }

  // Changes the zoom and keeps the middle of the view where it was.
  void ChangeZoom(int step) {
    const int level =
        std::clamp(layout_.zoomLevel + step, 0, static_cast<int>(kZoomLevels.size()) - 1);
    if (level == layout_.zoomLevel) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const int viewH = std::max(0, h - StatusHeight(StatusScale(w)));
    const Zoom from = kZoomLevels[layout_.zoomLevel], to = kZoomLevels[level];
    // The middle is held in memory pixels, taken with the old zoom and window size before Refit
    // changes them. From 1:1 to 2:1 with scrollX 100 in a window that stays 800 wide, midX is 500
    // and the new scrollX is 1000 - 400 = 600.
    const long midX = (layout_.scrollX + w / 2L) * from.den / from.num;
    const long midY = (layout_.scrollY + viewH / 2L) * from.den / from.num;
    layout_.zoomLevel = level;
    Refit();
    // Read again because Refit may have resized the window, and a width crossing 900 also changes
    // the status height.
    SDL_GetWindowSize(window_, &w, &h);
    const int newViewH = std::max(0, h - StatusHeight(StatusScale(w)));
    layout_.scrollX = static_cast<int>(midX * to.num / to.den - w / 2);
    layout_.scrollY = static_cast<int>(midY * to.num / to.den - newViewH / 2);
  }

  // The window size that shows the whole picture, within the display.
  void FitSize(int& w, int& h) const {
    // The width comes first because the status scale depends on it: from 900 pixels the status
    // area is 68 high, below that 38.
    w = std::min(PictureWidth(layout_), bounds_.w);
    h = std::min(PictureHeight(session_.adapter(), layout_) + StatusHeight(StatusScale(w)),
                 bounds_.h);
  }

  void Refit() {
    int w = 0, h = 0;
    FitSize(w, h);
    SDL_SetWindowSize(window_, w, h);
  }

  void Draw() {
    // Fetched for each drawing, since SDL makes the old surface invalid when the window is
    // resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    // Key, the wheel and ChangeZoom leave the scroll position unchecked; this is where it is
    // brought back into range, with the very size ComposeFrame gets.
    ClampScroll(session_.adapter(), layout_, surface->w, surface->h);
    Image frame = ComposeFrame(session_.adapter(), session_.StatusLines(), session_.Failed(),
                               layout_, surface->w, surface->h);
    // This surface borrows the frame's pixels without copying them, so it must be freed before
    // `frame` goes away. The blit converts them to the window's own format.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frame.width, frame.height, 32,
                                           frame.width * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) return;
    SDL_BlitSurface(source, nullptr, surface, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window_);
  }

  // Writes the window's surface as the next numbered PNG, when shots are asked for.
  bool Shot(std::string& error) {
    if (shotDir_.empty()) return true;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
      error = SDL_GetError();
      return false;
    }
    Image image(surface->w, surface->h);
    SDL_LockSurface(surface);
    const auto* bytes = static_cast<const uint8_t*>(surface->pixels);
    const int bpp = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y) {
      for (int x = 0; x < surface->w; ++x) {
        // Rows are stepped by pitch, not by width * bpp, because a surface may pad them.
        const uint8_t* p = bytes + static_cast<size_t>(y) * surface->pitch + x * bpp;
        uint32_t v = 0;
        // Copying the bytes avoids an unaligned read when pixels are not four bytes wide.
        std::memcpy(&v, p, std::min(bpp, 4));
        Rgb c{};
        SDL_GetRGB(v, surface->format, &c.r, &c.g, &c.b);
        image.Set(x, y, PackRgb(c));
      }
    }
    SDL_UnlockSurface(surface);
    char name[32];
    // Numbering starts at 0 for each viewer, so a second run with the same folder uses the same
    // names again.
    std::snprintf(name, sizeof name, "shot-%04d.png", shots_++);
    try {
      WriteFileAtomic((std::filesystem::path(shotDir_) / name).string(), EncodeRgbPng(image));
    } catch (const OutputError& e) {
      error = e.what();
      return false;
    }
    return true;
  }

  ViewSession& session_;
  std::string shotDir_;
  ViewLayout layout_;
  SDL_Rect bounds_{0, 0, 1280, 1024};
  SDL_Window* window_ = nullptr;
  int shots_ = 0;
};

}  // namespace

// view_unavailable.cpp defines this function and RunView too, so a build links only one of the two
// files.
bool ViewerAvailable() { return true; }

// Checks the script, then the shot folder, then SDL, so that the first two can fail before any
// window appears. Each failure has its message on `err` and its exit code.
int RunView(const ViewOptions& options, std::ostream& err) {
  ViewSession session(options.script, options.pc);
  if (!session.ok()) {
    for (const ScriptError& e : session.errors()) err << e.Message() << '\n';
    return kExitBadInput;
  }
  if (!options.shotDir.empty()) {
    std::error_code ec;
    // A folder that already exists sets no error.
    std::filesystem::create_directories(options.shotDir, ec);
    if (ec) {
      err << options.shotDir << ": cannot make the folder: " << ec.message() << '\n';
      return kExitOutputFailed;
    }
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    err << "wd1024 view: cannot open a window: " << SDL_GetError() << '\n';
    return kExitOutputFailed;
  }
  int status = kExitOk;
  {
    // The inner scope destroys the viewer, and with it the window, before SDL_Quit.
    Viewer viewer(session, options);
    std::string error;
    if (!viewer.Open("wd1024 view " + options.script, error)) {
      err << "wd1024 view: cannot open a window: " << error << '\n';
      status = kExitOutputFailed;
    } else if (!viewer.Run(error)) {
      err << "wd1024 view: " << error << '\n';
      status = kExitOutputFailed;
    }
  }
  SDL_Quit();
  // A step that failed is the script's fault, as it is for render and trace.
  if (status == kExitOk && session.Failed()) {
    err << session.Failure() << '\n';
    status = kExitBadInput;
  }
  return status;
}

}  // namespace wd::tools
