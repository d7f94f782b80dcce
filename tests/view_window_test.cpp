// The viewer's window under a virtual X server (Xvfb): start `wd1024 view` on the schematic
// example, press keys with xdotool as a person would, and compare what the window shows,
// read back from its surface after each key, with the frames `wd1024 render --frames` writes
// for the same point of the same script. Skips, saying why, when the viewer was not built or
// when Xvfb or xdotool is missing or the server cannot be started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/png_decode.h"
#include "tools/output/png_writer.h"
#include "tools/view/view_frame.h"

namespace wd::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Waits for a file that the viewer writes by renaming it into place. The limit only guards
// against a viewer that died; nothing is measured.
bool WaitForFile(const fs::path& p, pid_t viewer) {
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(p)) return true;
    int status = 0;
    if (::waitpid(viewer, &status, WNOHANG) == viewer) return fs::exists(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void StopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

class ViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WD_HAVE_VIEWER) GTEST_SKIP() << "wd1024 was built without SDL2, so it has no viewer";
    if (!OnPath("Xvfb")) GTEST_SKIP() << "no display server: Xvfb is not installed (Debian: xvfb)";
    if (!OnPath("xdotool"))
      GTEST_SKIP() << "no way to press keys: xdotool is not installed (Debian: xdotool)";
    dir_ = fs::temp_directory_path() / ("wd1024_view_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    display_ = StartXvfb();
    if (display_.empty())
      GTEST_SKIP() << "Xvfb is installed but no display server could be started";
  }

  void TearDown() override {
    StopProcess(viewer_);
    StopProcess(xvfb_);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts Xvfb on a free display number, which it reports through -displayfd.
  std::string StartXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return "";
    xvfb_ = ::fork();
    if (xvfb_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen_.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 15000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
      StopProcess(xvfb_);
      return "";
    }
    return ":" + number;
  }

  void StartViewer(const std::string& script,
                   const std::vector<std::string>& options = {"--zoom", "1"}) {
    viewer_ = ::fork();
    if (viewer_ == 0) {
      ::setenv("DISPLAY", display_.c_str(), 1);
      ::setenv("SDL_VIDEODRIVER", "x11", 1);
      // In a sanitizer build, SDL's D-Bus start-up leaves a few blocks that LeakSanitizer
      // would report at exit, failing the exit status the test checks.
      const char* asan = std::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
      const std::string shots = (dir_ / "shots").string();
      const std::string log = (dir_ / "viewer.log").string();
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(out, 2);
      std::vector<const char*> argv = {"wd1024", "view", script.c_str()};
      for (const std::string& o : options) argv.push_back(o.c_str());
      argv.push_back("--shot-dir");
      argv.push_back(shots.c_str());
      argv.push_back(nullptr);
      ::execv(WD1024_PATH, const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
  }

  // Presses a key as the X server's keyboard, then waits for the shot the viewer writes after
  // handling it.
  RgbImage Press(const std::string& key) {
    const std::string cmd = "DISPLAY=" + display_ + " timeout 30 xdotool key " + key;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return NextShot();
  }

  RgbImage NextShot() {
    char name[32];
    std::snprintf(name, sizeof name, "shot-%04d.png", shots_++);
    const fs::path p = dir_ / "shots" / name;
    lastText_ = p;
    lastText_.replace_extension(".txt");
    if (!WaitForFile(p, viewer_)) {
      ADD_FAILURE() << "the viewer wrote no " << name
                    << "; its log: " << std::ifstream(dir_ / "viewer.log").rdbuf();
      return {};
    }
    return ReadRgb(p.string());
  }

  // Presses q and returns the viewer's exit status, -1 if it did not exit.
  int Quit() {
    const std::string quit = "DISPLAY=" + display_ + " timeout 30 xdotool key q";
    EXPECT_EQ(std::system(quit.c_str()), 0);
    for (int i = 0; i < 300; ++i) {
      int status = -1;
      if (::waitpid(viewer_, &status, WNOHANG) == viewer_) {
        viewer_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the viewer did not quit on q";
    return -1;
  }

  // The status lines written beside the last shot.
  std::string ShotText() const {
    std::ifstream in(lastText_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Moves the pointer to a point of the viewer's window.
  void MovePointer(int x, int y) {
    const std::string cmd = "DISPLAY=" + display_ +
                            " timeout 30 xdotool search --name 'wd1024 view' mousemove --window "
                            "%1 " +
                            std::to_string(x) + " " + std::to_string(y);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  static uint32_t PixelOf(const RgbImage& img, int x, int y) {
    const uint8_t* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }

  // Renders the script with a frame after each call.
  void RenderFrames(const std::string& script) {
    const std::string cmd = Quoted(WD1024_PATH) + " render " + Quoted(script) + " --frames " +
                            Quoted((dir_ / "frames").string()) + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  RgbImage Frame(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", n);
    return ReadRgb((dir_ / "frames" / name).string());
  }

  // The window's picture area, at 1:1 from its top-left corner, against a rendered screen.
  static void ExpectScreenArea(const RgbImage& shot, const RgbImage& screen,
                               const std::string& what) {
    ASSERT_TRUE(shot.ok) << what;
    ASSERT_TRUE(screen.ok) << what;
    ASSERT_EQ(screen.width, 1024);
    ASSERT_EQ(screen.height, 768);
    ASSERT_GE(shot.width, 1024) << what;
    ASSERT_GE(shot.height, 768) << what;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x)
        for (int c = 0; c < 3; ++c) {
          const uint8_t got = shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3 + c];
          const uint8_t want = screen.rgb[(static_cast<size_t>(y) * 1024 + x) * 3 + c];
          ASSERT_EQ(got, want) << what << ": window pixel " << x << "," << y << " channel " << c;
        }
  }

  fs::path dir_;
  fs::path lastText_;
  std::string screen_ = "1280x1024x24";  // the virtual display, width x height x depth
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t viewer_ = -1;
  int shots_ = 0;
};

TEST_F(ViewWindow, StepsThroughTheSchematicExampleAsRenderDrawsIt) {
  // The example with a .pause after its 60th call, for enter to stop at.
  std::ifstream demo(fs::path(WD_SOURCE_DIR) / "examples/demo.calls");
  ASSERT_TRUE(demo) << "examples/demo.calls is missing";
  std::ostringstream script;
  int calls = 0;
  for (std::string line; std::getline(demo, line);) {
    script << line << '\n';
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] != '#' && line[first] != '.') {
      if (++calls == 60) script << ".pause \"60 calls\"\n";
    }
  }
  ASSERT_GT(calls, 60);
  const std::string path = (dir_ / "demo.calls").string();
  std::ofstream(path) << script.str();
  RenderFrames(path);

  StartViewer(path);
  const RgbImage first = NextShot();  // the window as it first shows: nothing run yet
  ASSERT_TRUE(first.ok);
  ASSERT_EQ(first.width, 1024);
  ExpectScreenArea(first, Frame(1), "before any call (OpenGraphics only clears)");

  ExpectScreenArea(Press("space"), Frame(1), "after one space");
  Press("space");
  ExpectScreenArea(Press("space"), Frame(3), "after three spaces");
  ExpectScreenArea(Press("Return"), Frame(60), "after enter, at the .pause");
  ExpectScreenArea(Press("space"), Frame(61), "one space past the .pause");
  ExpectScreenArea(Press("Return"), Frame(calls), "after enter, at the end");

  // The off-screen rows appear below the screen after the gap, which is drawn in its colour.
  const RgbImage offscreen = Press("o");
  ExpectScreenArea(offscreen, Frame(calls), "with the off-screen rows shown");
  ASSERT_GE(offscreen.height, 768 + 5);
  for (int x = 0; x < 1024; x += 31) {
    const uint8_t* p = &offscreen.rgb[(static_cast<size_t>(769) * offscreen.width + x) * 3];
    EXPECT_EQ((p[0] << 16) | (p[1] << 8) | p[2], 0x803030) << "gap at x " << x;
  }
  Press("o");

  // The status lines are drawn: the status area below the screen is not all background.
  {
    const RgbImage shot = Press("t");  // back to the top left (Home goes to the start now)
    bool ink = false;
    for (int y = 768; y < shot.height && !ink; ++y)
      for (int x = 0; x < 400 && !ink; ++x) ink = PixelOf(shot, x, y) != 0x1C2430;
    EXPECT_TRUE(ink) << "no status text";
    EXPECT_NE(ShotText().find("call " + std::to_string(calls) + " of " + std::to_string(calls) +
                              "; end of script\nzoom 1, scroll x 0 y 0"),
              std::string::npos)
        << ShotText();
  }

  // Zooming out halves the window; each of its pixels is a palette colour of the 2 x 2 pixels
  // it covers, never a mean. Zooming in again gives the screen back at 1:1.
  const RgbImage half = Press("minus");
  EXPECT_EQ(half.width, 512);
  {
    const RgbImage screen = Frame(calls);
    for (int y = 0; y < 384; ++y)
      for (int x = 0; x < 512; ++x) {
        const uint32_t p = PixelOf(half, x, y);
        bool fromBlock = false;
        for (int k = 0; k < 4; ++k)
          fromBlock |= p == PixelOf(screen, 2 * x + (k & 1), 2 * y + (k >> 1));
        ASSERT_TRUE(fromBlock) << "half-size pixel " << x << "," << y;
      }
  }
  ExpectScreenArea(Press("plus"), Frame(calls), "zoomed out and in again");

  // Zoom 2 from the top left: each screen pixel is a 2 x 2 block of the window.
  Press("plus");
  {
    const RgbImage twice = Press("t");
    const RgbImage screen = Frame(calls);
    ASSERT_TRUE(twice.ok);
    ASSERT_GE(twice.width, 1000);
    for (int y = 0; y < twice.height - 120; ++y)
      for (int x = 0; x < twice.width; ++x)
        ASSERT_EQ(PixelOf(twice, x, y), PixelOf(screen, x / 2, y / 2))
            << "zoom 2 at " << x << "," << y;
  }
  // The pixel under the pointer, and the key list on h.
  MovePointer(101, 51);
  Press("h");
  {
    const std::string text = ShotText();
    EXPECT_NE(text.find("zoom 2, scroll x 0 y 0; x 50 y 25: colour "), std::string::npos) << text;
    EXPECT_NE(text.find("help: shown"), std::string::npos) << text;
  }
  Press("h");
  EXPECT_EQ(ShotText().find("help: shown"), std::string::npos) << ShotText();
  ExpectScreenArea(Press("minus"), Frame(calls), "back at 1:1");

  // r starts over on a fresh machine.
  Press("r");
  ExpectScreenArea(Press("space"), Frame(1), "restarted, one space");

  EXPECT_EQ(Quit(), 0);
}

// A step that fails stops the viewer's stepping; when the window is closed the exit status
// says so, as render's and trace's do (it was 0).
TEST_F(ViewWindow, AFailedStepEndsWithExitStatusTwo) {
  const std::string path = (dir_ / "s.calls").string();
  std::ofstream(path) << "SetColor 1\n.dump capture c.bin\nSetColor 2\n";
  StartViewer(path);
  ASSERT_TRUE(NextShot().ok);
  Press("Return");  // runs into the dump, which has no capture buffer to read
  EXPECT_EQ(Quit(), 2);
  std::ostringstream log;
  log << std::ifstream(dir_ / "viewer.log").rdbuf();
  EXPECT_NE(log.str().find(path + ":2: no capture buffer is held\n"), std::string::npos)
      << log.str();
}

// The viewer tells warnings on standard error as render does and shows the newest in its status
// lines (it told none); and it runs the 16-bit image with --driver image (refused before as
// stray words), drawing what the native driver draws.
TEST_F(ViewWindow, TellsWarningsAndRunsTheImageDriver) {
  const std::string path = (dir_ / "w.calls").string();
  std::ofstream(path) << "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetColor 16\n"
                         "SetColor 17\nSetColor 12\nFillBox 10 10 99 49\n";
  if (std::system((Quoted(WD1024_PATH) + " render " + Quoted(path) +
                   " --driver image -q -o /dev/null 2>/dev/null")
                      .c_str()) != 0)
    GTEST_SKIP() << "no driver image to run (WD1024.EXE was not built)";
  RenderFrames(path);
  StartViewer(path, {"--zoom", "1", "--driver", "image"});
  ASSERT_TRUE(NextShot().ok);
  Press("space");
  Press("space");
  ExpectScreenArea(Press("space"), Frame(3), "after the first warning");
  const std::string warning = path + ":3: warning: `SetColor 16` is ignored";
  EXPECT_NE(ShotText().find("call 3 of 6\n" + warning), std::string::npos) << ShotText();
  Press("space");  // a repeat: the status shows it, standard error does not
  EXPECT_NE(ShotText().find("call 4 of 6\n" + path + ":4: warning: `SetColor 17` is ignored"),
            std::string::npos)
      << ShotText();
  ExpectScreenArea(Press("End"), Frame(6), "at the end");
  EXPECT_EQ(Quit(), 0);
  std::ostringstream log;
  log << std::ifstream(dir_ / "viewer.log").rdbuf();
  EXPECT_TRUE(log.str().starts_with(warning)) << log.str();
  EXPECT_EQ(log.str().find(":4: warning"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("\nwd1024 view: 1 repeat of the warnings above is not shown"),
            std::string::npos)
      << log.str();
}

// The window on a display smaller than the screen it shows (800 x 600): it never grows past the
// display nor stands out of it (at zoom 2 it did), it scrolls instead, and every status line
// shows whole at every zoom (at zoom 1/2 the last one was cut). Page Down and Page Up step 10
// calls, Home and End go to the ends of the script, and the off-screen rows are framed by a
// labelled band and a closing rule.
class ViewSmallDisplay : public ViewWindow {
 protected:
  void SetUp() override {
    screen_ = "800x600x24";
    ViewWindow::SetUp();
  }

  struct Geometry {
    int w = 0, h = 0, x = 0, y = 0;
    int lines = 0;      // status lines drawn, wrapped
    int statusTop = 0;  // the first row of the status area
    int scrollX = 0, scrollY = 0;
  };

  // The window's size and place, its status lines and scroll, from the text beside the shot.
  Geometry Layout() {
    const std::string text = ShotText();
    std::smatch m;
    Geometry g;
    EXPECT_TRUE(std::regex_search(text, m,
                                  std::regex("window: (\\d+) x (\\d+) at (-?\\d+),(-?\\d+); "
                                             "display: 800 x 600 at 0,0; status lines drawn: "
                                             "(\\d+) from row (\\d+)")))
        << text;
    if (m.size() == 7) {
      g = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]),
           std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])};
    }
    const Zooms z = ZoomOf(text);
    if (std::regex_search(text, m, std::regex("scroll x (\\d+) y (\\d+)"))) {
      g.scrollX = std::stoi(m[1]) * z.num / z.den;
      g.scrollY = std::stoi(m[2]) * z.num / z.den;
    }
    return g;
  }
  struct Zooms {
    int num = 1, den = 1;
  };
  static Zooms ZoomOf(const std::string& text) {
    if (text.find("\nzoom 1/2,") != std::string::npos) return {1, 2};
    std::smatch m;
    if (std::regex_search(text, m, std::regex("\nzoom (\\d),"))) return {std::stoi(m[1]), 1};
    return {};
  }

  // The window fits the display, and its status lines are whole: the padding under the last
  // line and the column at the right edge hold no ink, and the last line has some.
  void ExpectFitsWithWholeStatus(const RgbImage& shot, const std::string& what) {
    const Geometry g = Layout();
    ASSERT_TRUE(shot.ok) << what;
    EXPECT_EQ(shot.width, g.w) << what;
    EXPECT_EQ(shot.height, g.h) << what;
    EXPECT_LE(g.w, 800) << what;
    EXPECT_LE(g.h, 600) << what;
    EXPECT_GE(g.x, 0) << what;
    EXPECT_GE(g.y, 0) << what;
    EXPECT_LE(g.x + g.w, 800) << what;
    EXPECT_LE(g.y + g.h, 600) << what;
    constexpr uint32_t kBackground = 0x1C2430;
    for (int y = shot.height - 3; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        ASSERT_EQ(PixelOf(shot, x, y), kBackground) << what << ": ink cut at the bottom, " << x;
    bool ink = false;
    for (int y = shot.height - 20; y < shot.height - 3 && !ink; ++y)
      for (int x = 0; x < shot.width && !ink; ++x) ink = PixelOf(shot, x, y) != kBackground;
    EXPECT_TRUE(ink) << what << ": no last status line";
    for (int y = shot.height - 60; y < shot.height; ++y)
      ASSERT_EQ(PixelOf(shot, shot.width - 1, y), kBackground) << what << ": cut at the right";
  }

  // The picture area against a rendered screen (at zoom 1 or 2, scrolled), down to `rows`.
  void ExpectScrolledScreen(const RgbImage& shot, const RgbImage& screen, int zoom, int rows,
                            const std::string& what) {
    const Geometry g = Layout();
    ASSERT_TRUE(shot.ok && screen.ok) << what;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < shot.width; ++x)
        ASSERT_EQ(PixelOf(shot, x, y),
                  PixelOf(screen, (x + g.scrollX) / zoom, (y + g.scrollY) / zoom))
            << what << " at " << x << "," << y;
  }
};

TEST_F(ViewSmallDisplay, FitsTheDisplayScrollsAndStepsByTens) {
  std::ifstream demo(fs::path(WD_SOURCE_DIR) / "examples/demo.calls");
  ASSERT_TRUE(demo) << "examples/demo.calls is missing";
  std::ostringstream script;
  script << demo.rdbuf() << ".png off.png offscreen\n";
  const std::string path = (dir_ / "demo.calls").string();
  std::ofstream(path) << script.str();
  RenderFrames(path);
  const auto framePath = [this](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", n);
    return (dir_ / "frames" / name).string();
  };
  int calls = 0;
  while (fs::exists(framePath(calls + 1))) ++calls;
  ASSERT_GT(calls, 40);
  {
    const std::string cmd = Quoted(WD1024_PATH) + " render " + Quoted(path) + " -q >/dev/null";
    ASSERT_EQ(std::system(("cd " + Quoted(dir_.string()) + " && " + cmd).c_str()), 0);
  }
  const RgbImage off = ReadRgb((dir_ / "off.png").string());
  ASSERT_TRUE(off.ok);

  // Without --zoom: the largest zoom up to 1 at which the screen and the status fit, 1/2.
  StartViewer(path, {});
  ExpectFitsWithWholeStatus(NextShot(), "as it first shows");
  EXPECT_NE(ShotText().find("\nzoom 1/2,"), std::string::npos) << ShotText();
  {
    const RgbImage half = Press("End");
    ExpectFitsWithWholeStatus(half, "zoom 1/2 at the end");
    EXPECT_NE(ShotText().find("call " + std::to_string(calls) + " of " + std::to_string(calls) +
                              "; end of script\n"),
              std::string::npos)
        << ShotText();
    // Each window pixel is the colour the 2 x 2 block's indices choose.
    const DecodedPng last = DecodePngFile(framePath(calls));
    ASSERT_TRUE(last.ok);
    ASSERT_EQ(half.width, 512);
    for (int y = 0; y < 384; ++y)
      for (int x = 0; x < 512; ++x) {
        const auto at = [&](int px, int py) { return last.indices[py * 1024 + px]; };
        const uint8_t index = tools::HalfSizeIndex(at(2 * x, 2 * y), at(2 * x + 1, 2 * y),
                                                   at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1));
        ASSERT_EQ(PixelOf(half, x, y), tools::PackRgb(tools::kEgaPalette[index])) << x << "," << y;
      }
  }

  // Zoom 1 and 2: the window takes the display and no more, and scrolls.
  const RgbImage one = Press("plus");
  ExpectFitsWithWholeStatus(one, "zoom 1");
  EXPECT_EQ(Layout().w, 800);
  ExpectScrolledScreen(one, Frame(calls), 1, 600 - 120, "zoom 1");
  const RgbImage two = Press("plus");
  ExpectFitsWithWholeStatus(two, "zoom 2");
  EXPECT_EQ(Layout().w, 800);
  EXPECT_EQ(Layout().h, 600);
  ExpectScrolledScreen(two, Frame(calls), 2, 600 - 120, "zoom 2");
  Press("minus");

  // Home to the start, Page Down 10 calls on, Page Up 10 back, End to the end.
  Press("Home");
  EXPECT_NE(ShotText().find("none run yet\n"), std::string::npos) << ShotText();
  ExpectScrolledScreen(Press("Next"), Frame(10), 1, 400, "page down once");
  EXPECT_NE(ShotText().find("\ncall 10 of "), std::string::npos) << ShotText();
  ExpectScrolledScreen(Press("Next"), Frame(20), 1, 400, "page down twice");
  ExpectScrolledScreen(Press("Prior"), Frame(10), 1, 400, "page down twice, page up once");
  EXPECT_NE(ShotText().find("\ncall 10 of "), std::string::npos) << ShotText();
  ExpectScrolledScreen(Press("End"), Frame(calls), 1, 400, "end");
  Press("Prior");
  Press("Prior");
  EXPECT_NE(ShotText().find("\ncall " + std::to_string(calls - 20) + " of "), std::string::npos)
      << ShotText();

  // The off-screen rows, scrolled to the bottom: the labelled band after row 767, the rows as
  // the .png offscreen picture of the same point has them, and the closing rule under them.
  Press("End");
  Press("o");
  RgbImage bottom;
  for (int i = 0; i < 12; ++i) bottom = Press("Down");
  ExpectFitsWithWholeStatus(bottom, "off-screen, at the bottom");
  const Geometry g = Layout();
  const int pictureHeight = 768 + tools::kOffscreenGap + off.height + tools::kOffscreenEnd;
  const int bandTop = 768 - g.scrollY;
  const int offTop = bandTop + tools::kOffscreenGap;
  const int ruleTop = offTop + off.height;
  ASSERT_EQ(ruleTop + tools::kOffscreenEnd, pictureHeight - g.scrollY);
  ASSERT_GE(bandTop, 0) << "the band is not in view";
  ASSERT_LE(ruleTop + tools::kOffscreenEnd, g.statusTop) << "the rule is not in view";
  ASSERT_GE(g.h - g.statusTop, g.lines * 14) << "room for every status line";
  bool label = false;
  for (int y = bandTop; y < offTop; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint32_t p = PixelOf(bottom, x, y);
      if (y == bandTop || y == offTop - 1 || x >= 600)
        ASSERT_EQ(p, 0x803030u) << "band at " << x << "," << y;
      label |= p != 0x803030u;
    }
  EXPECT_TRUE(label) << "the band has no label";
  for (int y = 0; y < off.height; ++y)
    for (int x = 0; x < 800; ++x)
      ASSERT_EQ(PixelOf(bottom, x, offTop + y), PixelOf(off, x + g.scrollX, y))
          << "off-screen row " << y << " x " << x;
  for (int y = ruleTop; y < ruleTop + tools::kOffscreenEnd; ++y)
    for (int x = 0; x < 800; ++x) ASSERT_EQ(PixelOf(bottom, x, y), 0x803030u) << "rule " << y;

  EXPECT_EQ(Quit(), 0);
}

}  // namespace
}  // namespace wd::test
