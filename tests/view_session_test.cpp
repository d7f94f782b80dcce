// The viewer's stepping, apart from its window: what space, enter and r run, the status lines,
// failures, and the `.pause` directive it stops at.
#include "tools/view/view_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/cli/render.h"

namespace wd::test {
namespace {

namespace fs = std::filesystem;
using tools::ViewSession;

class ViewSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() /
             ("wd1024_session_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
              std::to_string(::getpid()) + ".calls"))
                .string();
  }
  void TearDown() override { fs::remove(path_); }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  std::string path_;
};

// Lines 1-10; the calls are on lines 1, 2, 3, 5, 7 and 9.
constexpr const char* kScript =
    "OpenGraphics @cap 1 @st\n"         // 1
    "SetClipWindow 0 0 1023 767\n"      // 2
    "SetColor 9\n"                      // 3
    ".png never-written.png\n"          // 4
    "Line 0 0 7 0\n"                    // 5
    ".pause \"half way\"\n"             // 6
    "Line 0 2 7 2\n"                    // 7
    ".dump planes never-written.bin\n"  // 8
    "GetColor\n"                        // 9
    "# the end\n";                      // 10

TEST_F(ViewSessionTest, SpaceRunsOneCallAndTheDirectivesBeforeIt) {
  Write(kScript);
  ViewSession s(path_);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.CallCount(), 6u);
  EXPECT_EQ(s.StatusLines()[0], path_ + ": 6 calls, none run yet");
  s.StepCall();
  s.StepCall();
  s.StepCall();
  EXPECT_EQ(s.CallsRun(), 3u);
  EXPECT_EQ(s.adapter().Pixel(0, 0), 0);
  // The fourth step runs the .png on line 4 and then the line on line 5.
  s.StepCall();
  EXPECT_EQ(s.CallsRun(), 4u);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(s.adapter().Pixel(x, 0), x < 8 ? 9 : 0) << x;
  const std::vector<std::string> status = s.StatusLines();
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[0], "line 5: Line 0 0 7 0");
  // One byte written by a latched write after PresetDraw's two register writes.
  EXPECT_EQ(status[1], "cost: 1 window read, 1 window write, 4 port writes");
  EXPECT_EQ(status[2], "call 4 of 6");
}

// Page Down and Page Up go 10 calls on and back, Home and End to the ends; going back runs the
// script again from the start, so the picture is the one of that point.
TEST_F(ViewSessionTest, StepsByTensAndToTheEnds) {
  std::string script = "OpenGraphics @cap 1 @st\nSetClipWindow 0 0 1023 767\n";
  for (int i = 0; i < 23; ++i)
    script += "SetColor 5\nPlotPoints 1 words(" + std::to_string(i) + " 0)\n";
  script += ".pause\n# the end\n";
  Write(script);
  ViewSession s(path_);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.CallCount(), 48u);
  const auto dots = [&s] {
    int n = 0;
    while (n < 1024 && s.adapter().Pixel(n, 0) == 5) ++n;
    return n;
  };
  s.StepCalls(10);
  EXPECT_EQ(s.CallsRun(), 10u);
  EXPECT_EQ(dots(), 4);  // calls 4, 6, 8 and 10 plot x 0-3
  s.StepCalls(10);
  EXPECT_EQ(s.CallsRun(), 20u);
  EXPECT_EQ(dots(), 9);
  s.GoToCall(10);
  EXPECT_EQ(s.CallsRun(), 10u);
  EXPECT_EQ(dots(), 4);
  s.RunToEnd();  // past the .pause
  EXPECT_EQ(s.CallsRun(), 48u);
  EXPECT_TRUE(s.Done());
  EXPECT_EQ(dots(), 23);
  EXPECT_EQ(s.StatusLines()[2], "call 48 of 48; end of script");
  s.StepCalls(10);  // nothing is left
  EXPECT_EQ(s.CallsRun(), 48u);
  s.GoToCall(0);
  EXPECT_EQ(s.CallsRun(), 0u);
  EXPECT_EQ(dots(), 0);
  EXPECT_EQ(s.StatusLines()[2], "call 0 of 48");
}

// The newest warning, told or a repeat, for the status lines; told on the stream as render tells
// it, and told again after a restart, which is a new run.
TEST_F(ViewSessionTest, TellsWarningsAndKeepsTheNewest) {
  Write("OpenGraphics @cap 1 @st\nSetColor 16\nSetColor 17\nSetScale 3\nSetColor 2\n");
  std::ostringstream told;
  ViewSession s(path_, {}, {}, host::DriverKind::kNative, &told);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.NewestWarning(), "");
  s.StepCall();
  s.StepCall();
  const std::string first = path_ + ":2: warning: `SetColor 16` is ignored";
  EXPECT_TRUE(s.NewestWarning().starts_with(first)) << s.NewestWarning();
  EXPECT_TRUE(told.str().starts_with(first)) << told.str();
  s.StepCall();  // a repeat: not told, but the newest
  EXPECT_TRUE(s.NewestWarning().starts_with(path_ + ":3: warning: `SetColor 17` is ignored"))
      << s.NewestWarning();
  EXPECT_EQ(told.str().find(":3:"), std::string::npos) << told.str();
  s.StepCall();
  EXPECT_TRUE(s.NewestWarning().starts_with(path_ + ":4: warning: `SetScale 3`"))
      << s.NewestWarning();
  s.StepCall();  // no warning: the newest stays
  EXPECT_TRUE(s.NewestWarning().starts_with(path_ + ":4: ")) << s.NewestWarning();
  s.FinishWarnings();
  EXPECT_NE(told.str().find("wd1024 view: 1 repeat"), std::string::npos) << told.str();
  s.Restart();
  EXPECT_EQ(s.NewestWarning(), "");
  s.StepCalls(2);
  const std::string text = told.str();
  EXPECT_NE(text.find(first, text.find("wd1024 view: 1 repeat")), std::string::npos) << text;
}

TEST_F(ViewSessionTest, EnterRunsToTheNextPngOrPauseThenToTheEnd) {
  Write(kScript);
  ViewSession s(path_);
  ASSERT_TRUE(s.ok());
  s.RunToStop();
  EXPECT_EQ(s.CallsRun(), 3u);
  EXPECT_EQ(s.StatusLines()[2], "call 3 of 6; stopped after line 4: .png never-written.png");
  s.RunToStop();
  EXPECT_EQ(s.CallsRun(), 4u);
  EXPECT_EQ(s.StatusLines()[2], "call 4 of 6; stopped after line 6: .pause \"half way\"");
  EXPECT_EQ(s.adapter().Pixel(0, 2), 0);
  s.RunToStop();
  EXPECT_TRUE(s.Done());
  EXPECT_EQ(s.CallsRun(), 6u);
  const std::vector<std::string> status = s.StatusLines();
  EXPECT_EQ(status[0], "line 9: GetColor   -> 9");
  EXPECT_EQ(status[1], "cost: 0 window reads, 0 window writes, 0 port writes");
  EXPECT_EQ(status[2], "call 6 of 6; end of script");
  EXPECT_EQ(s.adapter().Pixel(0, 2), 9);
  // Past the end nothing more runs.
  s.StepCall();
  s.RunToStop();
  EXPECT_EQ(s.CallsRun(), 6u);
  // The viewer writes none of the files the directives name.
  EXPECT_FALSE(fs::exists("never-written.png"));
  EXPECT_FALSE(fs::exists("never-written.bin"));
}

TEST_F(ViewSessionTest, OutArgumentsShowAfterTheResult) {
  Write("OpenGraphics @cap 1 @st\n");
  ViewSession s(path_);
  s.StepCall();
  const std::string first = s.StatusLines()[0];
  EXPECT_EQ(first.find("line 1: OpenGraphics @cap 1 @st   -> 0   cap="), 0u) << first;
  EXPECT_NE(first.find("   st=0"), std::string::npos) << first;
  EXPECT_EQ(s.StatusLines()[1],
            "cost: 2 window reads, 98307 window writes, 21 port writes, "
            "1 port read");
}

TEST_F(ViewSessionTest, RestartReadsTheScriptAgainOnAFreshMachine) {
  Write(kScript);
  ViewSession s(path_);
  s.RunToStop();
  s.RunToStop();
  ASSERT_EQ(s.adapter().Pixel(0, 0), 9);
  // The script changes under the viewer; r takes the new text.
  Write("SetColor 4\nOpenGraphics @cap 1 @st\n");
  s.Restart();
  EXPECT_EQ(s.CallsRun(), 0u);
  EXPECT_EQ(s.CallCount(), 2u);
  EXPECT_EQ(s.adapter().Pixel(0, 0), 0);
  s.StepCall();
  EXPECT_EQ(s.StatusLines()[0], "line 1: SetColor 4");
}

TEST_F(ViewSessionTest, RestartOfAScriptThatNoLongerReadsKeepsThePlace) {
  Write(kScript);
  ViewSession s(path_);
  s.StepCall();
  s.StepCall();
  Write("SetColor 4\nLine 1 2\n");
  s.Restart();
  EXPECT_EQ(s.CallsRun(), 2u);
  EXPECT_EQ(s.StatusLines()[2].find("call 2 of 6; cannot restart: " + path_ + ":2: "), 0u)
      << s.StatusLines()[2];
  // Stepping goes on in the script as it was read.
  s.StepCall();
  EXPECT_EQ(s.CallsRun(), 3u);
  EXPECT_EQ(s.StatusLines()[2], "call 3 of 6");
}

TEST_F(ViewSessionTest, AFailingStepStopsTheSessionWithItsMessage) {
  Write("SetColor 2\n.dump capture c.bin\nSetColor 3\n");
  ViewSession s(path_);
  s.StepCall();
  s.StepCall();  // runs into the dump, which has no capture buffer to read
  EXPECT_TRUE(s.Failed());
  EXPECT_EQ(s.StatusLines()[2], "call 1 of 2; error: " + path_ + ":2: no capture buffer is held");
  s.StepCall();
  s.RunToStop();
  EXPECT_EQ(s.CallsRun(), 1u);
  s.Restart();
  EXPECT_FALSE(s.Failed());
}

TEST_F(ViewSessionTest, AScriptThatDoesNotReadGivesItsErrors) {
  Write("SetColor\nLine 1 2 3 4\nBogus 1\n");
  ViewSession s(path_);
  EXPECT_FALSE(s.ok());
  ASSERT_EQ(s.errors().size(), 2u);
  EXPECT_EQ(s.errors()[0].line, 1);
  EXPECT_EQ(s.errors()[1].line, 3);
}

TEST(PauseDirective, ReadsWithOrWithoutANote) {
  struct Case {
    const char* line;
    const char* note;
  } good[] = {{".pause", ""},
              {".pause here", "here"},
              {".pause \"two words\"", "two words"},
              {".pause  # comment", ""}};
  for (const Case& c : good) {
    SCOPED_TRACE(c.line);
    const tools::ReadResult r = tools::ParseScript(c.line, "p.calls");
    ASSERT_TRUE(r.ok()) << r.errors[0].Message();
    ASSERT_EQ(r.script.steps, 1u);
    const std::unique_ptr<tools::ScriptText> text = tools::ScriptText::FromMemory(c.line, "p");
    tools::StepReader reader(*text);
    const tools::Step* step = reader.Next();
    ASSERT_NE(step, nullptr);
    const auto* p = std::get_if<tools::PauseDirective>(&step->action);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->note, c.note);
  }
  for (const char* bad : {".pause two words", ".pause bytes(01)"}) {
    const tools::ReadResult r = tools::ParseScript(bad, "p.calls");
    ASSERT_EQ(r.errors.size(), 1u) << bad;
    EXPECT_EQ(r.errors[0].Message(),
              "p.calls:1: usage: .pause [NOTE], the note one word or \"text\"");
  }
}

TEST_F(ViewSessionTest, RenderPassesOverPause) {
  Write("SetColor 3\n.pause\nGetColor\n");
  std::ostringstream out, err;
  tools::RenderOptions options;
  options.script = path_;
  EXPECT_EQ(tools::RunRender(options, out, err), tools::kExitOk) << err.str();
  EXPECT_EQ(out.str(), "GetColor -> 3\n");
}

// The command itself: script errors come before any window, and with no display to open a
// window on it says so at once.
TEST_F(ViewSessionTest, ViewCommandChecksTheScriptBeforeOpeningAWindow) {
  Write("SetColor 1\nLine 1 2 3\n");
  const std::string err = path_ + ".err";
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 '" +
                          std::string(WD1024_PATH) + "' view '" + path_ + "' 2>'" + err + "'";
  int raw = std::system(cmd.c_str());
  std::ifstream in(err);
  std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(message.find(path_ + ":2: "), 0u) << message;

  // With no display, or a video driver that shows nothing, it says so at once and exits 1.
  Write("SetColor 1\n");
  const std::string view = "'" + std::string(WD1024_PATH) + "' view '" + path_ + "'";
  const struct {
    std::string env;
    std::string message;
  } noWindow[] = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11",
       "wd1024 view: cannot open a window: no display: neither DISPLAY nor WAYLAND_DISPLAY is "
       "set"},
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
       "wd1024 view: cannot open a window: no display"},
      {"env DISPLAY=:0 SDL_VIDEODRIVER=offscreen",
       "wd1024 view: cannot open a window: SDL_VIDEODRIVER is `offscreen`, which shows no window"},
      {"env DISPLAY=:0 SDL_VIDEODRIVER=dummy",
       "wd1024 view: cannot open a window: SDL_VIDEODRIVER is `dummy`, which shows no window"},
  };
  for (const auto& c : noWindow) {
    // The timeout only ends a viewer that would wait for a window that never shows.
    raw = std::system((c.env + " timeout 20 " + view + " 2>'" + err + "'").c_str());
    std::ifstream in2(err);
    message.assign(std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>());
    EXPECT_EQ(WEXITSTATUS(raw), 1) << c.env << "\n" << message;
    if (WD_HAVE_VIEWER)
      EXPECT_EQ(message.find(c.message), 0u) << c.env << "\n" << message;
    else
      EXPECT_NE(message.find("built without SDL2"), std::string::npos) << message;
  }
  // --driver reaches the window program, which took it for stray words before ("The following
  // arguments were not expected: image --driver"): the run gets as far as the display, or, in
  // a build without the image, to saying that it has none.
  for (const auto& c : {noWindow[0]}) {
    raw = std::system((c.env + " timeout 20 " + view + " --driver image 2>'" + err + "'").c_str());
    std::ifstream in2(err);
    message.assign(std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>());
    const bool noImage = message.find(": no driver image at ") != std::string::npos;
    EXPECT_EQ(WEXITSTATUS(raw), noImage ? 2 : 1) << c.env << "\n" << message;
    EXPECT_EQ(message.find("not expected"), std::string::npos) << message;
    if (WD_HAVE_VIEWER && !noImage)
      EXPECT_EQ(message.find(c.message), 0u) << c.env << "\n" << message;
    else if (!WD_HAVE_VIEWER)
      EXPECT_NE(message.find("built without SDL2"), std::string::npos) << message;
  }
  fs::remove(err);
}

// render and trace never load SDL: the window is the program wd1024-view, which wd1024 runs for
// `view`, and without it `view` tells what is missing.
TEST_F(ViewSessionTest, OnlyTheViewerProgramLoadsSdl) {
  const std::string libs = path_ + ".ldd";
  ASSERT_EQ(std::system(("ldd '" + std::string(WD1024_PATH) + "' >'" + libs + "'").c_str()), 0);
  std::ifstream in(libs);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(libs);
  EXPECT_NE(text.find("libc.so"), std::string::npos) << text;
  EXPECT_EQ(text.find("SDL"), std::string::npos) << text;

  // A wd1024 with no wd1024-view beside it.
  const fs::path alone = fs::path(path_ + ".bin");
  fs::create_directories(alone);
  fs::copy_file(WD1024_PATH, alone / "wd1024");
  Write("SetColor 1\n");
  const std::string err = path_ + ".err";
  const int raw = std::system(
      ("'" + (alone / "wd1024").string() + "' view '" + path_ + "' 2>'" + err + "'").c_str());
  std::ifstream e(err);
  const std::string message((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
  fs::remove_all(alone);
  fs::remove(err);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(message.find("wd1024 view: this wd1024 was built without SDL2, so it has no window"),
            0u)
      << message;
}

}  // namespace
}  // namespace wd::test
