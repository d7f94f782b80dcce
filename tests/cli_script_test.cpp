// The call-script language through the wd1024 program: one number syntax in every place that
// takes a number, lists shorter than what the entry reads, and the escape for marked
// (overbarred) characters.
#include <gtest/gtest.h>

#include <bit>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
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

// `\~` marks the characters up to the next `\~`: the planes equal those of the bytes written in
// hex with bit 7 set, in both fonts, and the marked characters are drawn with their bars.
TEST_F(ScriptLanguage, MarkedCharactersEqualTheirHexForm) {
  const std::string open =
      "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\nSetColor 15\n";
  struct Case {
    const char* marked;
    const char* hex;
  };
  const Case cases[] = {
      {R"(Text "\~RESET\~" 16 40)", R"(Text "\xD2\xC5\xD3\xC5\xD4" 16 40)"},
      {R"(Text "A\~B\~C\~\x44\~" 16 40)", R"(Text "A\xC2C\xC4" 16 40)"},
      {R"(TextCStr 9 "\~WR\~" 16 40)", R"(TextCStr 9 "\xD7\xD2" 16 40)"},
      {R"(StrokeText "on \~reset\~" 16 40 2)", R"(StrokeText "on \xF2\xE5\xF3\xE5\xF4" 16 40 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marked);
    const RunResult a = Execute(
        "render -q " + Quoted(Write("a.calls", open + c.marked + "\n.dump planes a.bin\n")));
    const RunResult b =
        Execute("render -q " + Quoted(Write("b.calls", open + c.hex + "\n.dump planes b.bin\n")));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.err, "");
    const std::string marked = ReadFile(Path("a.bin")), hex = ReadFile(Path("b.bin"));
    ASSERT_EQ(marked.size(), 4u * 98304);
    EXPECT_TRUE(marked == hex);
    if (&c != &cases[0]) continue;
    // The five bars of "\~RESET\~" at (16, 40): row 40 - 9, columns 16-55, in every plane of
    // colour 15; the rows just above and below the bars are empty there.
    for (int plane = 0; plane < 4; ++plane) {
      SCOPED_TRACE(plane);
      const auto at = [&](int row, int column) {
        return static_cast<uint8_t>(marked[plane * 98304 + row * 128 + column / 8]);
      };
      for (int column = 16; column < 56; column += 8) {
        EXPECT_EQ(at(31, column), 0xFF) << column;
        EXPECT_EQ(at(30, column), 0x00) << column;
        EXPECT_EQ(at(32, column), 0x00) << column;
      }
      EXPECT_EQ(at(31, 56), 0x00);
    }
  }
}

// A list shorter than what the entry reads of it is refused before anything runs, with both
// counts; one that holds enough (or ends early as the entry's rule allows) runs.
TEST_F(ScriptLanguage, AShortListIsACheckTimeError) {
  struct Case {
    std::string line;
    std::string message;  // after "FILE:2: "; "" when the line runs
  };
  const Case cases[] = {
      {"PlotPoints 5 words(100 100 1 1 2)",
       "PlotPoints reads 5 points (10 words) from this list, which holds 5 words: give every "
       "point, or end the list early with a 0 0 pair (argument 2 of PlotPoints)"},
      {"PlotPoints 2 bytes(64 00 64 00 01 00 01)",
       "PlotPoints reads 2 points (8 bytes) from this list, which holds 7 bytes: give every "
       "point, or end the list early with a 0 0 pair (argument 2 of PlotPoints)"},
      // The base point is read whatever the count.
      {"PlotPoints 0 words(100)",
       "PlotPoints reads 1 point (2 words) from this list, which holds 1 word: give every point, "
       "or end the list early with a 0 0 pair (argument 2 of PlotPoints)"},
      {"PlotPoints 5 words(100 100 1 1 0 0)", ""},  // a (0, 0) pair ends the list
      {"PlotPoints -3 words(100 100)", ""},
      {"DrawBitmapRel bytes(FF FF FF) 2 2 10 10 15 1 0",
       "DrawBitmapRel reads 2 rows of 2 bytes (4 bytes) from this bitmap, which holds 3 bytes "
       "(argument 1 of DrawBitmapRel)"},
      {"DrawBitmapRel bytes(FF FF FF FF) 2 2 10 10 15 1 0", ""},
      {"TextCStr 9 bytes(41 42) 10 20",
       "TextCStr reads up to 10 bytes (maxLen + 1) of this C string, which holds 2 bytes and no "
       "zero byte to end it: end it with a 0, or write it as \"text\" (argument 2 of TextCStr)"},
      {"StrokeTextCStr 300 words(4241) 10 20 2",
       "StrokeTextCStr reads up to 255 bytes (maxLen + 1) of this C string, which holds 1 word "
       "and no zero byte to end it: end it with a 0, or write it as \"text\" (argument 2 of "
       "StrokeTextCStr)"},
      {"TextCStr 1 bytes(41 42) 10 20", ""},  // maxLen + 1 bytes are read, no more
      {"TextCStr 9 bytes(41 00) 10 20", ""},
      {"Text bytes(05 41 42) 10 20",
       "the length byte of this counted string says 5 characters, but the list holds 2 bytes "
       "after it (argument 1 of Text)"},
      {"StrokeText bytes() 10 20 2",
       "a counted string starts with its length byte, and this list is empty (argument 1 of "
       "StrokeText)"},
      {"Text bytes(02 41 42) 10 20", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(Path("before.png"));
    const std::string path =
        Write("l.calls", "OpenGraphics @c 1 @s\n" + c.line + "\n.png before.png\n");
    const RunResult r = Execute("render -q " + Quoted(path));
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, path + ":2: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(Path("before.png")));
  }
}

// A turned bitmap is read as stored only when the driver can turn it, which the capture buffer
// decides while the script runs: a short stored bitmap is a warning then, and none without
// the buffer (nothing is read; that warning says why nothing is drawn).
TEST_F(ScriptLanguage, AShortTurnedBitmapWarnsWhenTheDriverReadsIt) {
  const std::string line = "DrawBitmapRel bytes(FF FF) 8 2 10 10 7 15 1";
  const std::string held =
      Write("t.calls", "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\n" + line + "\n");
  const RunResult r = Execute("render -q " + Quoted(held) + " -o t.png");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, held + ":3: warning: `" + line +
                       "` reads past its bitmap: turned, the stored bitmap of 8 x 16 pixels is "
                       "16 rows of 1 byte (16 bytes), and the list holds 2 bytes\n");
  const std::string freed = Write(
      "f.calls", "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nFreeBuffers\n" + line + "\n");
  const RunResult f = Execute("render -q " + Quoted(freed) + " -o f.png");
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.err, freed + ":4: warning: `" + line +
                       "` draws nothing: turning a bitmap needs the capture buffer\n");
}

// The examples `make demo` renders warn of nothing, every warning told.
TEST_F(ScriptLanguage, TheDemoExamplesDoNotWarn) {
  const std::string root = std::string(WD_SOURCE_DIR) + "/examples/";
  for (const char* name :
       {"demo.calls", "region.calls", "curves.calls", "fonts/bitmap_font.calls",
        "fonts/stroke_glyphs.calls", "fonts/stroke_symbols.calls", "fonts/stroke_text.calls"}) {
    SCOPED_TRACE(name);
    const RunResult r = Execute("render -q --all-warnings " + Quoted(root + name) + " -o out.png");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

// The stroke-symbol sheet keeps each symbol apart from its neighbours: drawn again with the
// symbols of neighbouring cells (across, down and diagonally) in colours of different planes,
// no pixel of the sheet shows two planes.
TEST_F(ScriptLanguage, TheStrokeSymbolSheetsCellsDoNotOverlap) {
  std::istringstream in(
      ReadFile(std::string(WD_SOURCE_DIR) + "/examples/fonts/stroke_symbols.calls"));
  const std::regex symbol(R"(StrokeText "\\x[0-9A-F]{2}" (\d+) (\d+) (\d+))");
  std::vector<std::string> lines;
  std::map<int, std::set<int>> rowsOfSize, columnsOfSize;  // the cells' places, by size
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("SetColor")) continue;
    lines.push_back(line);
    std::smatch m;
    if (!std::regex_match(line, m, symbol)) continue;
    columnsOfSize[std::stoi(m[3])].insert(std::stoi(m[1]));
    rowsOfSize[std::stoi(m[3])].insert(std::stoi(m[2]));
  }
  const auto index = [](const std::set<int>& s, int v) {
    return static_cast<int>(std::distance(s.begin(), s.find(v)));
  };
  size_t symbols = 0;
  std::string script;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, symbol)) {
      const int size = std::stoi(m[3]);
      const int column = index(columnsOfSize[size], std::stoi(m[1]));
      const int row = index(rowsOfSize[size], std::stoi(m[2]));
      // Colours 1, 2, 4 and 7 write planes 0, 1, 2 and 3 alone.
      static constexpr int kPlaneColour[4] = {1, 2, 4, 7};
      script += "SetColor " + std::to_string(kPlaneColour[(column & 1) + 2 * (row & 1)]) + "\n";
      ++symbols;
    }
    script += line + "\n";
  }
  EXPECT_EQ(symbols, 6u * 32);  // both sets at three sizes
  const RunResult r =
      Execute("render -q " + Quoted(Write("s.calls", script + ".dump planes p.bin\n")));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string planes = ReadFile(Path("p.bin"));
  ASSERT_EQ(planes.size(), 4u * 98304);
  size_t lit = 0;
  for (size_t b = 0; b < 98304; ++b) {
    uint8_t seen = 0;
    for (int p = 0; p < 4; ++p) {
      const auto bits = static_cast<uint8_t>(planes[p * 98304 + b]);
      EXPECT_EQ(seen & bits, 0) << "row " << b / 128 << ", byte " << b % 128;
      seen |= bits;
    }
    lit += std::popcount(seen);
  }
  EXPECT_GT(lit, 1000u);
}

}  // namespace
}  // namespace wd::test
