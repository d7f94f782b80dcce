// `trace --format jsonl` read back with a JSON parser: every line is one object, and its fields
// say what the text trace of the same run says, number for number. The two forms are made by
// two formatters from one collected block; this holds them to each other.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace wd::test {
namespace {

// Keys in the order the line has them, as the text lists the out-arguments.
using json = nlohmann::ordered_json;

// Upper-case hex padded with zeros to at least the given digits; a wider value is not cut, so
// Hex(0x5, 2) gives 05 and Hex(0x1234, 2) gives 1234.
std::string Hex(uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

// A value as the text trace prints it: decimal, hex with h, SEG:OFF or SEG:OFF,WIDTH.
json Shown(const std::string& v) {
  // Each pattern must match the whole string, so 10 is read as decimal ten and 10h as sixteen,
  // while a bare 1F fits no pattern and stays text.
  std::smatch m;
  if (std::regex_match(v, m, std::regex("([0-9]+)"))) return std::stoul(m[1]);
  if (std::regex_match(v, m, std::regex("([0-9A-F]+)h"))) return std::stoul(m[1], nullptr, 16);
  if (std::regex_match(v, m, std::regex("([0-9A-F]{4}):([0-9A-F]{4})(,([0-9]+))?"))) {
    // The object is compared with the parsed one key by key in order, so seg, off and width must
    // be added in this sequence. A000:0010,128 becomes seg 40960, off 16, width 128.
    json far = {{"seg", std::stoul(m[1], nullptr, 16)}, {"off", std::stoul(m[2], nullptr, 16)}};
    if (m[4].matched) far["width"] = std::stoul(m[4]);
    return far;
  }
  return v;
}

// The text of one port write as the trace lists it.
std::string PortText(const json& w) {
  return w["width"] == 16 ? "out16 " + Hex(w["port"], 3) + " " + Hex(w["value"], 4)
                          : "out8 " + Hex(w["port"], 3) + " " + Hex(w["value"], 2);
}

// "N byte(s) in row(s) A[-B] (FIRSTh[-LASTh]), planes P ..." of a change.
std::string ChangeText(const json& c) {
  // Two bytes at 0 and 1 in row 0 on plane 0 give "2 bytes in row 0 (00000h-00001h), planes 0". A
  // range whose ends are equal shrinks to one number, but "planes" stays plural.
  const uint64_t first = c["first"], last = c["last"];
  const uint64_t rowFirst = c["rows"][0], rowLast = c["rows"][1];
  std::string s = std::to_string(static_cast<uint64_t>(c["bytes"])) +
                  (c["bytes"] == 1 ? " byte in " : " bytes in ");
  s += rowFirst == rowLast ? "row " + std::to_string(rowFirst)
                           : "rows " + std::to_string(rowFirst) + "-" + std::to_string(rowLast);
  s += " (" + Hex(first, 5) + "h" + (first != last ? "-" + Hex(last, 5) + "h" : "") + "), planes";
  for (const json& p : c["planes"]) s += " " + std::to_string(static_cast<int>(p));
  return s;
}

// Adds no state of its own: both runs leave their output in out_, so the text blocks are copied
// out before the second run.
class TraceJson : public CapturingCommandTest {
 protected:
  // Runs the trace in both forms and checks each block's fields against its text.
  void CheckBothForms(const std::string& args) {
    ASSERT_EQ(Run("trace " + args), 0) << err_;
    std::vector<std::vector<std::string>> blocks;
    {
      std::istringstream in(out_);
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) continue;
        // A header opens a new block and is stored as its element 0, which CheckBlock relies on.
        // Any other line ahead of the first header has no block to go into and ends the check.
        if (line.starts_with("== ")) blocks.emplace_back();
        ASSERT_FALSE(blocks.empty()) << line;
        blocks.back().push_back(line);
      }
    }
    ASSERT_EQ(Run("trace " + args + " --format jsonl"), 0) << err_;
    std::vector<json> objects;
    {
      std::istringstream in(out_);
      for (std::string line; std::getline(in, line);) {
        // Declared outside the macro so that the parsed value outlives the statement in which a
        // parse error is caught and reported.
        json j;
        ASSERT_NO_THROW(j = json::parse(line)) << line;
        ASSERT_TRUE(j.is_object()) << line;
        objects.push_back(std::move(j));
      }
    }
    // Equal counts make objects[i] valid for every block below; the check after it keeps two empty
    // outputs from passing.
    ASSERT_EQ(objects.size(), blocks.size());
    ASSERT_FALSE(objects.empty());
    for (size_t i = 0; i < blocks.size(); ++i) CheckBlock(blocks[i], objects[i]);
  }

  void CheckBlock(const std::vector<std::string>& text, const json& j) {
    SCOPED_TRACE(text[0]);
    // Index of the next unread text line, starting after the header. The checks below consume
    // lines in the order the text prints them, so moving one of them breaks those that follow.
    size_t at = 1;
    // Takes the current line if it has the prefix and returns the rest: "  -> 12" with prefix "
    // -> " gives 12. On a mismatch it records a failure, returns an empty string and stays on the
    // same line.
    const auto next = [&](const std::string& prefix) -> std::string {
      if (at < text.size() && text[at].starts_with(prefix)) return text[at++].substr(prefix.size());
      ADD_FAILURE() << "no line " << prefix << " at " << at << ": " << j.dump();
      return "";
    };
    const std::string line = std::to_string(static_cast<int>(j["line"]));
    if (j["kind"] == "handshake") {
      EXPECT_EQ(text[0],
                "== handshake with HostMagic " + Hex(j["magic"], 4) + "h, before line " + line);
      EXPECT_EQ(Shown(next("  -> ")), j["result"]);
    } else {
      EXPECT_EQ(text[0], "== line " + line + ": " + j["step"].get<std::string>());
      if (j.contains("result")) EXPECT_EQ(Shown(next("  -> ")), j["result"]);
      if (j.contains("out")) {
        EXPECT_EQ(j.contains("entry"), j["kind"] == "call");
        // The iteration follows the key order of the JSON line, which must be the order of the
        // name= lines in the text; sorted keys would ask for the wrong line.
        for (const auto& [name, value] : j["out"].items())
          EXPECT_EQ(Shown(next("  " + name + "=")), value) << name;
      }
    }
    for (const json& c : j["dos"]) {
      const std::string t = next("  dos ");
      // The prefix was stripped by next, so "dos " is put back before comparing with the full text
      // field.
      EXPECT_EQ("dos " + t, c["text"]);
      EXPECT_TRUE(t.starts_with(Hex(c["function"], 2) + "h ")) << t;
      if (c.contains("paragraphs"))
        EXPECT_NE(t.find(" " + Hex(c["paragraphs"], 4) + "h paragraphs"), std::string::npos) << t;
      if (c.contains("segment"))
        EXPECT_NE(t.find("segment " + Hex(c["segment"], 4) + "h"), std::string::npos) << t;
      if (c["failed"])
        EXPECT_NE(t.find("error " + std::to_string(static_cast<int>(c["error"]))),
                  std::string::npos)
            << t;
      if (c.contains("largest")) EXPECT_TRUE(t.ends_with(" " + Hex(c["largest"], 4) + "h")) << t;
    }
    // Only the presence of the line is checked here; the call is needed to step past it.
    if (j["console"] != "") next("  console ");
    for (const json& c : j["bios"]) {
      const std::string t = next("  bios ");
      EXPECT_EQ("bios " + t, c["text"]);
      EXPECT_TRUE(t.starts_with(Hex(c["function"], 2) + "h ")) << t;
      if (c.contains("mode")) EXPECT_NE(t.find(Hex(c["mode"], 2) + "h"), std::string::npos) << t;
    }
    const json& ports = j["ports"];
    if (ports["writes"] != 0 || ports["reads"] != 0) {
      const std::string counts = next("  ports: ");
      EXPECT_TRUE(counts.starts_with(std::to_string(static_cast<int>(ports["writes"])) + " write"))
          << counts;
      for (const json& group : ports["list"]) {
        // One text line is taken per group, so each group must hold a single unrepeated item.
        // Callers therefore pass --all-writes.
        ASSERT_EQ(group["repeat"], 1) << "the runs list every write";
        ASSERT_EQ(group["group"].size(), 1u);
        const json& item = group["group"][0];
        const std::string t = next("    ");
        if (item.contains("read")) {
          EXPECT_EQ(t, item["text"]);
          continue;
        }
        std::string writes;
        // An index and data pair shares one text line, joined by a comma: ports 3C4h and 3C5h with
        // values 2 and 12 give "out8 3C4 02, out8 3C5 0C".
        for (const json& w : item["writes"]) writes += (writes.empty() ? "" : ", ") + PortText(w);
        EXPECT_TRUE(t.starts_with(writes)) << t << " / " << writes;
        EXPECT_NE(t.find(item["name"].get<std::string>()), std::string::npos) << t;
        if (item["register"])
          EXPECT_NE(t.find("= " + Hex(item["value"], 2)), std::string::npos) << t;
        if (item.contains("meaning")) EXPECT_TRUE(t.ends_with(item["meaning"].get<std::string>()));
        if (item.contains("granule"))
          EXPECT_NE(t.find("granule " + Hex(item["granule"], 2) + "h: display " +
                           Hex(item["display"], 5) + "h"),
                    std::string::npos)
              << t;
      }
    }
    if (j.contains("banks")) {
      const json& b = j["banks"];
      std::string values = "PR0B ";
      // Successive values are chained with arrows, so a list of 0 and 16 reads "00 -> 10".
      for (size_t k = 0; k < b["PR0B"].size(); ++k)
        values += (k ? " -> " : "") + Hex(b["PR0B"][k], 2);
      values += ", PR0A ";
      for (size_t k = 0; k < b["PR0A"].size(); ++k)
        values += (k ? " -> " : "") + Hex(b["PR0A"][k], 2);
      EXPECT_EQ(next("  banks: "), values);
      const std::string mapping = next("  mapping: ");
      EXPECT_TRUE(mapping.starts_with("window 0000h-7FFFh -> display " + Hex(b["lower"], 5) + "h"))
          << mapping;
      EXPECT_NE(mapping.find("8000h-FFFFh -> display " + Hex(b["upper"], 5) + "h"),
                std::string::npos)
          << mapping;
      // The text must carry "(was" exactly when at least one half of the window maps elsewhere
      // than before.
      EXPECT_EQ(mapping.find("(was") == std::string::npos,
                b["lower"] == b["wasLower"] && b["upper"] == b["wasUpper"])
          << mapping;
      if (b["locked"]) next("  PR5 is locked now");
    }
    const json& window = j["window"];
    if (window["reads"] != 0 || window["writes"] != 0) {
      EXPECT_EQ(next("  window: "),
                std::to_string(static_cast<uint64_t>(window["reads"])) + " reads, " +
                    std::to_string(static_cast<uint64_t>(window["writes"])) + " writes");
    }
    if (!j["changed"].is_null()) EXPECT_EQ(next("  changed: "), ChangeText(j["changed"]));
    if (!j["changedOffscreen"].is_null())
      EXPECT_EQ(next("  changed off-screen: "), ChangeText(j["changedOffscreen"]));
    // Window writes with neither change recorded must show as "nothing". Without window writes no
    // such line is expected, and the final count would catch one.
    if (j["changed"].is_null() && j["changedOffscreen"].is_null() && window["writes"] != 0)
      EXPECT_EQ(next("  changed: "), "nothing");
    // Catches text lines that no field accounted for. The message is evaluated only on failure,
    // when at is still below the size, so text[at] is not read past the end.
    EXPECT_EQ(at, text.size()) << "lines the JSON object does not hold: " << text[at];
  }
};

TEST_F(TraceJson, EveryLineParsesAndAgreesWithTheText) {
  // Results of each kind (word, far pointer, out-arguments, CaptureInfo), a handshake
  // directive's record, DOS and BIOS calls, a bank move and off-screen writes (the save).
  Write("s.calls",
        "OpenGraphics @cap 1 @st\n"
        "SetClipWindow 0 0 1023 767\n"
        ".handshake 0xA55A\n"
        "GetCaptureBuffer\n"
        "GetColor\n"
        "SetColor 12\n"
        "FillBox 0 400 1023 767\n"
        "SaveRegion 0 0 15 1\n"
        "RestoreRegion\n"
        "CaptureRows 0 1 @info\n"
        "CloseGraphics\n");
  CheckBothForms("s.calls --all-writes --port-reads");
}

TEST_F(TraceJson, TheSchematicExampleAgreesToo) {
  // The same flags as in the test above, since CheckBlock asserts that the port list is not
  // folded.
  CheckBothForms(Quoted(std::string(WD_SOURCE_DIR) + "/examples/demo.calls") +
                 " --all-writes --port-reads");
}

}  // namespace
}  // namespace wd::test
