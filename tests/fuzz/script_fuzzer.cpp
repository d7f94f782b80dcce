// The script fuzzer: every input is the text of a call script. The reader must take any text
// without crashing and report each bad line once as FILE:LINE: reason; the steps it reads are
// replayed, and each call they make runs under the guard as in the entry fuzzer. Files the
// directives write are dropped, and at most four directives that write one run per script.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/entry_catalog.h"
#include "machine/address_space.h"
#include "tests/fuzz/finding.h"
#include "tests/fuzz/guard.h"
#include "tools/output/file_output.h"
#include "tools/script/replay.h"
#include "tools/script/script.h"

namespace wd::fuzz {
namespace {

constexpr size_t kMaxSteps = 256;
constexpr int kMaxOutputs = 4;
constexpr uint16_t kRecordBytes = 10;

class DroppedOutput : public tools::OutputSink {
 public:
  void Begin(const std::string& path) override {
    if (path.empty()) ReportFinding("a directive wrote a file with no name", {});
  }
  void Append(std::span<const uint8_t>) override {}
  void Finish() override {}
};

void CheckErrors(const tools::ReadResult& r, std::string_view text) {
  int lines = 1;
  for (const char c : text) lines += c == '\n';
  int last = 0;
  for (const tools::ScriptError& e : r.errors) {
    const std::string m = e.Message();
    if (e.line < 1 || e.line > lines)
      ReportFinding("error on line " + std::to_string(e.line) + " of " + std::to_string(lines),
                    {m});
    if (e.line <= last) ReportFinding("two errors for one line, or out of order", {m});
    if (e.reason.empty()) ReportFinding("an error without a reason", {m});
    if (m.rfind("fuzz:" + std::to_string(e.line) + ": ", 0) != 0)
      ReportFinding("an error not of the form FILE:LINE: reason", {m});
    last = e.line;
  }
}

// Replays an accepted script step by step. Before each call it places the call's arguments
// exactly as the replayer is about to, so that the guard sees only what the call itself writes.
void Replay(tools::ScriptText& text) {
  DroppedOutput out;
  tools::Replayer rep("fuzz", out);
  tools::StepReader steps(text, /*skipBadLines=*/true);
  host::Harness& host = rep.host();
  static Guard& guard = *new Guard();  // its copies of memory are kept from input to input
  guard.Rebase(rep.pc(), host);
  std::vector<std::string> log;
  int outputs = 0;
  for (size_t n = 0; n < kMaxSteps; ++n) {
    const tools::Step* next = steps.Next();
    if (next == nullptr) return;
    const tools::Step& step = *next;
    log.push_back(std::to_string(step.line) + ": " + std::string(step.text));
    if (Verbose()) std::fprintf(stderr, "step %s\n", log.back().c_str());
    const auto* call = std::get_if<tools::Call>(&step.action);
    if (call == nullptr) {
      const bool writes = std::holds_alternative<tools::PngDirective>(step.action) ||
                          std::holds_alternative<tools::DumpDirective>(step.action);
      if (writes && ++outputs > kMaxOutputs) return;
      try {
        rep.Run(step);
      } catch (const tools::ReplayError&) {
        return;  // a dump of a capture buffer that is not held, or a handshake that failed
      }
      guard.Rebase(rep.pc(), host);
      continue;
    }
    CallContext ctx(call->slot);
    if (!rep.HandshakeDone()) {
      // The replayer runs the default handshake first, which fills the InterfaceRecord, on a
      // frame of its own: the record's far pointer and the far return address.
      const uint32_t record = machine::Linear(host.HostSeg(), host::Harness::kRecordOffset);
      ctx.hostWrites.push_back({record, record + kRecordBytes});
      const uint32_t top = machine::Linear(host.HostSeg(), host::Harness::kStackTop);
      ctx.hostWrites.push_back({top - 8, top});
    }
    const uint16_t words = host::kEntryCatalog[static_cast<size_t>(call->slot)].Words();
    host.ResetScratch();
    try {
      for (const tools::Arg& a : call->args) {
        if (a.form == tools::ArgForm::Number) {
          ctx.words.push_back(a.word);
          continue;
        }
        if (a.form == tools::ArgForm::Raw) {
          const uint16_t bytes = OutArgumentBytes(a.kind);
          for (uint16_t i = 0; i < bytes; ++i)
            if (HostForbids(host, words,
                            machine::Linear(a.far.seg, static_cast<uint16_t>(a.far.off + i))))
              return;  // the script points the driver at the call's own frame or the code
          ctx.words.push_back(a.far.seg);
          ctx.words.push_back(a.far.off);
          continue;
        }
        const host::FarAddr at = host.PlaceBytes(a.memory);
        ctx.words.push_back(at.seg);
        ctx.words.push_back(at.off);
      }
    } catch (const host::HostError&) {
      return;  // more argument memory than the host has
    }
    guard.AdoptHostWrites();
    rep.ClearStepLogs();  // the guard counts the DOS and BIOS calls the call adds
    guard.BeforeCall(ctx);
    try {
      rep.Run(step);
    } catch (const tools::ReplayError& e) {
      ReportFinding(std::string("the call broke the calling convention: ") + e.what(), log);
    }
    const std::string v = guard.AfterCall();
    if (!v.empty()) ReportFinding(v, log);
  }
}

}  // namespace

void RunScriptInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tools::ReadResult r = tools::ParseScript(text, "fuzz");
  CheckErrors(r, text);
  // The lines that read well are replayed even when others did not: the command line refuses
  // such a script, but the replayer must cope with every step the reader can produce.
  const std::unique_ptr<tools::ScriptText> script = tools::ScriptText::FromMemory(text, "fuzz");
  Replay(*script);
}

}  // namespace wd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::RunScriptInput(data, size);
  return 0;
}
