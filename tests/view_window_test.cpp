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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/png_decode.h"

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
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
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

  void StartViewer(const std::string& script) {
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
      ::execl(WD1024_PATH, "wd1024", "view", script.c_str(), "--zoom", "1", "--shot-dir",
              shots.c_str(), static_cast<char*>(nullptr));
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
    const RgbImage shot = Press("Home");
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
    const RgbImage twice = Press("Home");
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

}  // namespace
}  // namespace wd::test
