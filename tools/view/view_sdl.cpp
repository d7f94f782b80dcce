// `wd1024 view` with SDL2: one window, drawn by an SDL renderer. Display memory goes into a
// texture at 1:1 (or, at zoom 1/2, a half-size texture whose pixels are palette colours) that
// the renderer scales by whole numbers with nearest-neighbour sampling; the status lines and
// the key list are set in DejaVu Sans Mono through SDL2_ttf. The loop sleeps in SDL_WaitEvent
// and draws only when a key, the pointer or the window asks for it.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/cli/render.h"
#include "tools/output/file_output.h"
#include "tools/view/view.h"
#include "tools/view/view_frame.h"
#include "tools/view/view_session.h"

namespace wd::tools {
namespace {

constexpr int kScrollStep = 64;
constexpr int kStatusPadding = 4;
constexpr size_t kPageCalls = 10;  // Page Up and Page Down
// Status text longer than this is cut: no window is that wide, and TTF renders into one surface.
constexpr size_t kMaxStatusChars = 400;

struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct FontDeleter {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

void SetColor(SDL_Renderer* r, uint32_t rgb, uint8_t alpha = 255) {
  SDL_SetRenderDrawColor(r, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                         static_cast<uint8_t>(rgb), alpha);
}

void FillRect(SDL_Renderer* r, int x, int y, int w, int h, uint32_t rgb, uint8_t alpha = 255) {
  if (w <= 0 || h <= 0) return;
  SetColor(r, rgb, alpha);
  const SDL_Rect rect{x, y, w, h};
  SDL_RenderFillRect(r, &rect);
}

// Why no window can be shown here, or "" when a display is there to try.
std::string NoDisplayReason() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const std::string_view d = driver ? driver : "";
  if (d == "offscreen" || d == "dummy")
    return "SDL_VIDEODRIVER is `" + std::string(d) + "`, which shows no window";
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x == nullptr || *x == 0) && (wayland == nullptr || *wayland == 0))
    return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it in a desktop "
           "session, or under xvfb-run)";
  return "";
}

class Viewer {
 public:
  Viewer(ViewSession& session, const ViewOptions& options)
      : session_(session), shotDir_(options.shotDir) {
    layout_.offscreen = options.offscreen;
    layout_.zoomLevel = options.zoomLevel;
  }
  ~Viewer() {
    textures_[0].reset();
    textures_[1].reset();
    renderer_.reset();
    font_.reset();
    if (window_) SDL_DestroyWindow(window_);
  }

  // Opens the font and the window; false with `error` set when it cannot.
  bool Open(const std::string& title, std::string& error) {
    font_.reset(TTF_OpenFont(WD_VIEW_FONT, 14));
    if (!font_) {
      error = std::string("cannot open the status font " WD_VIEW_FONT ": ") + TTF_GetError() +
              " (Debian: fonts-dejavu-core)";
      return false;
    }
    lineHeight_ = TTF_FontLineSkip(font_.get());
    int charH = 0;
    if (TTF_SizeUTF8(font_.get(), "M", &charWidth_, &charH) != 0 || charWidth_ <= 0) charWidth_ = 8;
    SDL_Rect bounds{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) SDL_GetDisplayBounds(0, &bounds);
    bounds_ = bounds;
    if (layout_.zoomLevel < 0) {
      // The largest zoom up to 1:1 at which the screen and the status lines fit.
      layout_.zoomLevel = 0;
      for (int level = 0; level <= kDefaultZoomLevel; ++level) {
        ViewLayout l = layout_;
        l.zoomLevel = level;
        const int w = std::min(PictureWidth(l), bounds.w);
        if (PictureWidth(l) <= bounds.w &&
            PictureHeight(session_.adapter(), l) + StatusHeight(w) <= bounds.h)
          layout_.zoomLevel = level;
      }
    }
    int w = 0, h = 0;
    FitSize(w, h);
    window_ = SDL_CreateWindow(title.c_str(), bounds.x + (bounds.w - w) / 2,
                               bounds.y + (bounds.h - h) / 2, w, h, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      error = SDL_GetError();
      return false;
    }
    renderer_.reset(SDL_CreateRenderer(window_, -1, 0));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) {
      error = SDL_GetError();
      return false;
    }
    SDL_RaiseWindow(window_);
    return true;
  }

  // Runs until the window closes. Returns false if a shot could not be written.
  bool Run(std::string& error) {
    if (!Draw(error)) return false;
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
      bool draw = false, shot = false;
      switch (e.type) {
        case SDL_QUIT:
          return true;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointer_.reset();
          draw = e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_LEAVE;
          break;
        case SDL_MOUSEMOTION:
          pointer_ = {e.motion.x, e.motion.y};
          draw = true;
          break;
        case SDL_MOUSEWHEEL:
          layout_.scrollY -= e.wheel.y * kScrollStep;
          layout_.scrollX += e.wheel.x * kScrollStep;
          draw = true;
          break;
        case SDL_KEYDOWN:
          switch (Key(e.key.keysym.sym)) {
            case KeyResult::kQuit:
              return true;
            case KeyResult::kActed:
              draw = shot = true;
              break;
            case KeyResult::kIgnored:  // a modifier or a key with no meaning here
              break;
          }
          break;
        default:
          break;
      }
      if (draw && !Draw(error, shot)) return false;
    }
    return true;
  }

 private:
  enum class KeyResult { kQuit, kActed, kIgnored };

  KeyResult Key(SDL_Keycode key) {
    switch (key) {
      case SDLK_q:
        return KeyResult::kQuit;
      case SDLK_ESCAPE:
        if (!help_) return KeyResult::kQuit;
        help_ = false;
        break;
      case SDLK_h:
        help_ = !help_;
        break;
      case SDLK_SPACE:
        session_.StepCall();
        MemoryChanged();
        break;
      case SDLK_PAGEDOWN:
        session_.StepCalls(kPageCalls);
        MemoryChanged();
        break;
      case SDLK_PAGEUP:
        session_.GoToCall(session_.CallsRun() > kPageCalls ? session_.CallsRun() - kPageCalls : 0);
        MemoryChanged();
        break;
      case SDLK_HOME:
        session_.GoToCall(0);
        MemoryChanged();
        break;
      case SDLK_END:
        session_.RunToEnd();
        MemoryChanged();
        break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        session_.RunToStop();
        MemoryChanged();
        break;
      case SDLK_r:
        session_.Restart();
        MemoryChanged();
        break;
      case SDLK_PLUS:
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
      case SDLK_t:
        layout_.scrollX = layout_.scrollY = 0;
        break;
      default:
        return KeyResult::kIgnored;
    }
    return KeyResult::kActed;
  }

  void MemoryChanged() { memoryChanged_[0] = memoryChanged_[1] = true; }

  // The status lines as drawn in a window `w` pixels wide: wrapped to fit, so that every line
  // shows whole at every zoom.
  std::vector<std::string> DrawnStatusLines(int w, const std::vector<std::string>& lines) const {
    const int chars = std::max(1, (w - 2 * kStatusPadding) / std::max(1, charWidth_));
    return WrapStatusLines(lines, static_cast<size_t>(chars));
  }
  int StatusHeightOf(size_t lineCount) const {
    return static_cast<int>(lineCount) * lineHeight_ + 2 * kStatusPadding;
  }
  // The height of the status area in a window `w` pixels wide, for the lines as they are now:
  // the pointer's line counted at its longest, over the picture or off it.
  int StatusHeight(int w) const {
    return StatusHeightOf(std::max(DrawnStatusLines(w, StatusLines(w, 0)).size(),
                                   DrawnStatusLines(w, StatusLines(w, bounds_.h)).size()));
  }

  // Changes the zoom and keeps the middle of the view where it was.
  void ChangeZoom(int step) {
    const int level =
        std::clamp(layout_.zoomLevel + step, 0, static_cast<int>(kZoomLevels.size()) - 1);
    if (level == layout_.zoomLevel) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const int viewH = std::max(0, h - StatusHeight(w));
    const Zoom from = kZoomLevels[layout_.zoomLevel], to = kZoomLevels[level];
    const long midX = (layout_.scrollX + w / 2L) * from.den / from.num;
    const long midY = (layout_.scrollY + viewH / 2L) * from.den / from.num;
    layout_.zoomLevel = level;
    Refit();
    SDL_GetWindowSize(window_, &w, &h);
    const int newViewH = std::max(0, h - StatusHeight(w));
    layout_.scrollX = static_cast<int>(midX * to.num / to.den - w / 2);
    layout_.scrollY = static_cast<int>(midY * to.num / to.den - newViewH / 2);
  }

  // The window size that shows the whole picture and the status lines, within the display; a
  // picture larger than that scrolls.
  void FitSize(int& w, int& h) const {
    w = std::min(PictureWidth(layout_), bounds_.w);
    h = std::min(PictureHeight(session_.adapter(), layout_) + StatusHeight(w), bounds_.h);
  }

  // Sizes the window to the picture and moves it back inside the display where it would
  // stand out of it.
  void Refit() {
    int w = 0, h = 0;
    FitSize(w, h);
    SDL_SetWindowSize(window_, w, h);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    const int fitX = std::clamp(x, bounds_.x, bounds_.x + bounds_.w - w);
    const int fitY = std::clamp(y, bounds_.y, bounds_.y + bounds_.h - h);
    if (fitX != x || fitY != y) SDL_SetWindowPosition(window_, fitX, fitY);
  }

  // The texture of display memory for this zoom, refreshed when the memory may have changed.
  SDL_Texture* MemoryTexture() {
    const bool half = kZoomLevels[layout_.zoomLevel].den == 2;
    TexturePtr& texture = textures_[half ? 1 : 0];
    if (texture && !memoryChanged_[half ? 1 : 0]) return texture.get();
    const Image image = MemoryImage(session_.adapter(), half);
    if (!texture) {
      texture.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_STREAMING, image.width, image.height));
      if (!texture) return nullptr;
      SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    }
    SDL_UpdateTexture(texture.get(), nullptr, image.pixels.data(), image.width * 4);
    memoryChanged_[half ? 1 : 0] = false;
    return texture.get();
  }

  // Draws `text` with its top-left corner at (x, y).
  void DrawText(const std::string& text, int x, int y, uint32_t rgb) {
    if (text.empty()) return;
    const std::string cut = text.substr(0, kMaxStatusChars);
    const SDL_Color color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                          static_cast<uint8_t>(rgb), 255};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font_.get(), cut.c_str(), color);
    if (surface == nullptr) return;
    TexturePtr texture(SDL_CreateTextureFromSurface(renderer_.get(), surface));
    const SDL_Rect dst{x, y, surface->w, surface->h};
    SDL_FreeSurface(surface);
    if (texture) SDL_RenderCopy(renderer_.get(), texture.get(), nullptr, &dst);
  }

  // The session's lines, the newest warning if there is one, then the view's own line.
  std::vector<std::string> StatusLines(int viewW, int viewH) const {
    std::vector<std::string> lines = session_.StatusLines();
    if (std::string warning = session_.NewestWarning(); !warning.empty())
      lines.push_back(std::move(warning));
    std::optional<PixelUnderPointer> probe;
    if (pointer_)
      probe = PixelAt(session_.adapter(), layout_, viewW, viewH, pointer_->first, pointer_->second);
    lines.push_back(ViewStatusLine(layout_, probe));
    return lines;
  }

  void DrawPicture(int w, int viewH) {
    SDL_Renderer* r = renderer_.get();
    const machine::Adapter& adapter = session_.adapter();
    SDL_Texture* texture = MemoryTexture();
    if (texture == nullptr || viewH <= 0) return;
    const Zoom& z = kZoomLevels[layout_.zoomLevel];
    const SDL_Rect clip{0, 0, w, viewH};
    SDL_RenderSetClipRect(r, &clip);
    // Rows 0-767, and the off-screen rows after the gap. A texture row is a memory row at 1:1
    // and two rows at half size.
    const int texRowsVisible =
        z.den == 2 ? machine::Adapter::kHeight / 2 : machine::Adapter::kHeight;
    const int texWidth = z.den == 2 ? machine::Adapter::kWidth / 2 : machine::Adapter::kWidth;
    const int scaleBy = z.den == 2 ? 1 : z.num;
    const SDL_Rect visibleSrc{0, 0, texWidth, texRowsVisible};
    const SDL_Rect visibleDst{-layout_.scrollX, -layout_.scrollY, texWidth * scaleBy,
                              texRowsVisible * scaleBy};
    SDL_RenderCopy(r, texture, &visibleSrc, &visibleDst);
    if (layout_.offscreen && OffscreenRows(adapter) > 0) {
      // The off-screen rows, framed: the labelled band above them, a rule below.
      const int gapTop = visibleDst.y + visibleDst.h;
      FillRect(r, visibleDst.x, gapTop, visibleDst.w, kOffscreenGap, kGapColor);
      DrawText(OffscreenLabel(adapter), std::max(0, visibleDst.x) + kStatusPadding,
               gapTop + (kOffscreenGap - lineHeight_) / 2 + 1, kStatusText);
      const int texRowsOff = z.den == 2 ? OffscreenRows(adapter) / 2 : OffscreenRows(adapter);
      const SDL_Rect offSrc{0, texRowsVisible, texWidth, texRowsOff};
      const SDL_Rect offDst{visibleDst.x, gapTop + kOffscreenGap, visibleDst.w,
                            texRowsOff * scaleBy};
      SDL_RenderCopy(r, texture, &offSrc, &offDst);
      FillRect(r, visibleDst.x, offDst.y + offDst.h, visibleDst.w, kOffscreenEnd, kGapColor);
    }
    SDL_RenderSetClipRect(r, nullptr);
  }

  // The key list in a box over the picture, each line wrapped to the window's width with its
  // description's continuation under the description.
  void DrawHelp(int w, int h) {
    constexpr size_t kKeyColumn = 13;  // where the key lines' descriptions start
    const int chars = std::max(1, (w - 4 * kStatusPadding) / std::max(1, charWidth_));
    std::vector<std::string> lines;
    for (const std::string_view key : ViewKeyLines()) {
      const std::string line(key);
      if (line.size() <= static_cast<size_t>(chars) || line.size() <= kKeyColumn ||
          static_cast<size_t>(chars) <= kKeyColumn + 8) {
        lines.push_back(line);
        continue;
      }
      const std::vector<std::string> parts =
          WrapStatusLines({line.substr(kKeyColumn)}, static_cast<size_t>(chars) - kKeyColumn);
      for (size_t i = 0; i < parts.size(); ++i)
        lines.push_back((i == 0 ? line.substr(0, kKeyColumn) : std::string(kKeyColumn, ' ')) +
                        parts[i]);
    }
    int textW = 0;
    for (const std::string& line : lines) {
      int lw = 0, lh = 0;
      TTF_SizeUTF8(font_.get(), line.c_str(), &lw, &lh);
      textW = std::max(textW, lw);
    }
    const int boxW = std::min(w, textW + 4 * kStatusPadding);
    const int boxH = static_cast<int>(lines.size() + 2) * lineHeight_ + 2 * kStatusPadding;
    const int x = std::max(0, (w - boxW) / 2), y = std::max(0, (h - boxH) / 2);
    SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_BLEND);
    FillRect(renderer_.get(), x, y, boxW, boxH, kStatusBackground, 235);
    SDL_SetRenderDrawBlendMode(renderer_.get(), SDL_BLENDMODE_NONE);
    int lineY = y + kStatusPadding;
    DrawText("KEYS (h or escape closes this)", x + 2 * kStatusPadding, lineY, kStatusText);
    lineY += 2 * lineHeight_;
    for (const std::string& line : lines) {
      DrawText(line, x + 2 * kStatusPadding, lineY, kStatusText);
      lineY += lineHeight_;
    }
  }

  // Draws the window; with `shot`, also writes it to the next numbered shot.
  bool Draw(std::string& error, bool shot = true) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) return true;
    // The status area takes what its lines need, wrapped to the window's width; the picture
    // gets the rest and scrolls. The pointer's line is the last: its height is known first.
    const int statusTop = std::max(0, h - StatusHeight(w));
    ClampScroll(session_.adapter(), layout_, w, statusTop);
    SDL_Renderer* r = renderer_.get();
    SetColor(r, 0);
    SDL_RenderClear(r);
    DrawPicture(w, statusTop);
    FillRect(r, 0, statusTop, w, h - statusTop, kStatusBackground);
    const std::vector<std::string> lines = StatusLines(w, statusTop);
    const size_t sessionLines = session_.StatusLines().size();
    const bool warned = !session_.NewestWarning().empty();
    int textY = statusTop + kStatusPadding;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The session's last line turns to the alert colour when a step failed; the warning
      // under it is in that colour too.
      const bool alert =
          (session_.Failed() && i + 1 == sessionLines) || (warned && i == sessionLines);
      for (const std::string& part : DrawnStatusLines(w, {lines[i]})) {
        DrawText(part, kStatusPadding, textY, alert ? kStatusAlert : kStatusText);
        textY += lineHeight_;
      }
    }
    if (help_) DrawHelp(w, h);
    const bool ok = !shot || Shot(w, h, statusTop, lines, error);
    SDL_RenderPresent(r);
    return ok;
  }

  // Writes what the renderer drew as the next numbered PNG, with the status lines beside it.
  bool Shot(int w, int h, int statusTop, const std::vector<std::string>& lines,
            std::string& error) {
    if (shotDir_.empty()) return true;
    Image image(w, h);
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB888, image.pixels.data(),
                             w * 4) != 0) {
      error = std::string("cannot read the window back: ") + SDL_GetError();
      return false;
    }
    for (uint32_t& p : image.pixels) p &= 0xFFFFFF;
    char name[32];
    std::snprintf(name, sizeof name, "shot-%04d", shots_++);
    const std::filesystem::path base = std::filesystem::path(shotDir_) / name;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (help_) text += "help: shown\n";
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    text += "window: " + std::to_string(w) + " x " + std::to_string(h) + " at " +
            std::to_string(x) + "," + std::to_string(y) +
            "; display: " + std::to_string(bounds_.w) + " x " + std::to_string(bounds_.h) + " at " +
            std::to_string(bounds_.x) + "," + std::to_string(bounds_.y) +
            "; status lines drawn: " + std::to_string(DrawnStatusLines(w, lines).size()) +
            " from row " + std::to_string(statusTop) + "\n";
    try {
      // The text first: a test that waits for the picture finds both.
      WriteFileAtomic(base.string() + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
      WriteFileAtomic(base.string() + ".png", EncodeRgbPng(image));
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
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<TTF_Font, FontDeleter> font_;
  TexturePtr textures_[2];  // display memory at 1:1 and at half size
  bool memoryChanged_[2] = {true, true};
  int lineHeight_ = 16;
  int charWidth_ = 8;                           // the status font is monospaced
  std::optional<std::pair<int, int>> pointer_;  // window point of the pointer, while inside
  bool help_ = false;
  int shots_ = 0;
};

}  // namespace

int RunView(const ViewOptions& options, std::ostream& err) {
  ViewSession session(options.script, options.pc, options.machine, options.driver, &err,
                      options.allWarnings);
  if (!session.ok()) {
    for (const ScriptError& e : session.errors()) err << e.Message() << '\n';
    return kExitBadInput;
  }
  if (!options.shotDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.shotDir, ec);
    if (ec) {
      err << options.shotDir << ": cannot make the folder: " << ec.message() << '\n';
      return kExitOutputFailed;
    }
  }
  if (const std::string reason = NoDisplayReason(); !reason.empty()) {
    err << "wd1024 view: cannot open a window: " << reason << '\n';
    return kExitOutputFailed;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    err << "wd1024 view: cannot open a window: " << SDL_GetError() << '\n';
    return kExitOutputFailed;
  }
  // SDL falls back on drivers that show nothing and wait for events that never come.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy") {
    err << "wd1024 view: cannot open a window: no display: SDL found only its `" << driver
        << "` video driver, which shows nothing\n";
    SDL_Quit();
    return kExitOutputFailed;
  }
  if (TTF_Init() != 0) {
    err << "wd1024 view: cannot start SDL2_ttf: " << TTF_GetError() << '\n';
    SDL_Quit();
    return kExitOutputFailed;
  }
  int status = kExitOk;
  {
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
  TTF_Quit();
  SDL_Quit();
  session.FinishWarnings();
  // A step that failed is the script's fault, as it is for render and trace.
  if (status == kExitOk && session.Failed()) {
    err << session.Failure() << '\n';
    status = kExitBadInput;
  }
  return status;
}

}  // namespace wd::tools
