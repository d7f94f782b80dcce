// The call-script language through the wd1024 program: one number syntax in every place that
// takes a number, lists shorter than what the entry reads, and the escape for marked
// (overbarred) characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace wd::test {
namespace {

constexpr const char* kForms =
    "a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)";

class ScriptLanguage : public CommandTest {};

// Each place that takes a number reads 12, 0x0C and 0Ch alike: the planes of a script written
// in one form equal those of the others, and the handshake prints its resident size as E42h.
TEST_F(ScriptLanguage, OneNumberSyntaxEverywhere) {
  const auto script = [](const char* n, const char* top, const char* magic) {
    return std::string(".machine memory-top=") + top + "\n.handshake " + magic +
           "\nOpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\nSetColor " + n +
           "\nPlotPoints 1 words(" + n + " " + n + ")\nFillBox " + n + " 20 40 " + n + "\n" +
           ".dump planes p.bin\n";
  };
  struct Form {
    const char* number;
    const char* top;
    const char* magic;
  };
  const Form forms[] = {
      {"12", "36864", "42330"}, {"0x0C", "0x9000", "0xA55A"}, {"0Ch", "9000h", "A55Ah"}};
  std::string first;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.number);
    const RunResult r =
        Execute("render " + Quoted(Write("n.calls", script(f.number, f.top, f.magic))));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(".handshake -> E42h\nDriverCode=13\n")) << r.out;
    const std::string planes = ReadFile(Path("p.bin"));
    ASSERT_EQ(planes.size(), 4u * 98304);
    if (first.empty()) first = planes;
    EXPECT_TRUE(planes == first);
  }
  // The flags take the same forms.
  const RunResult flag = Execute("render -q " + Quoted(Path("n.calls")) + " --memory-top 9000h");
  EXPECT_EQ(flag.status, 0) << flag.err;
  // The trace prints the resident size the same way.
  const RunResult trace = Execute("trace " + Quoted(Path("n.calls")) + " --lines 2");
  EXPECT_NE(trace.out.find("== line 2: .handshake A55Ah\n  -> E42h\n"), std::string::npos)
      << trace.out;
}

TEST_F(ScriptLanguage, ABadNumberListsTheForms) {
  struct Case {
    std::string line;
    std::string message;  // after "FILE:1: "
  };
  const Case cases[] = {
      {"SetColor 0Cx", "bad number `0Cx` (argument 1 of SetColor): " + std::string(kForms)},
      {".handshake A55G",
       "bad number `A55G` (the HostMagic of .handshake): " + std::string(kForms)},
      {"PlotPoints 1 words(1 2g)",
       "bad number `2g` in words(..) (argument 2 of PlotPoints): " + std::string(kForms)},
      {".machine memory-top=90000x", "`memory-top=90000x`: bad number: " + std::string(kForms)},
      {".machine video-mode=12",
       "`video-mode=12`: the video mode before OpenGraphics is 0, 1, 2, "
       "3, 7 or 12h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = Write("bad.calls", c.line + "\n");
    const RunResult r = Execute("render -q " + Quoted(path) + " -o x.png");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, path + ":1: " + c.message + "\n");
  }
  const RunResult flag = Execute("render -q " + Quoted(Path("bad.calls")) + " --free-memory 12q");
  EXPECT_EQ(flag.status, 2);
  EXPECT_NE(flag.err.find("`free-memory=12q`: bad number: " + std::string(kForms)),
            std::string::npos)
      << flag.err;
}

}  // namespace
}  // namespace wd::test
