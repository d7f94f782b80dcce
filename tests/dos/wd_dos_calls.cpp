// wd_dos_calls: turns a call script into the call list that the DOS host loader replays, and
// writes the slots' argument word counts for the loader's and the stand-in image's assembly.
//
//   wd_dos_calls SCRIPT -o CALLS.BIN
//   wd_dos_calls --slot-words FILE.inc
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "tests/dos/call_list.h"
#include "tools/output/file_output.h"
#include "tools/script/script.h"

namespace {

constexpr const char* kUsage =
    "usage: wd_dos_calls SCRIPT -o CALLS.BIN\n"
    "       wd_dos_calls --slot-words FILE.inc\n";

int Write(const std::string& path, std::string_view text) {
  try {
    wd::tools::WriteFileAtomic(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  } catch (const wd::tools::OutputError& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--slot-words")
    return Write(args[1], wd::dos::SlotWordsNasm());
  if (args.size() != 3 || args[1] != "-o") {
    std::cerr << kUsage;
    return 2;
  }
  wd::tools::ScriptError openError;
  const std::unique_ptr<wd::tools::ScriptText> script =
      wd::tools::ScriptText::Open(args[0], openError);
  std::vector<wd::tools::ScriptError> errors;
  wd::dos::EncodeResult encoded;
  if (!script) {
    errors.push_back(openError);
  } else if (wd::tools::Check(*script, [&](const wd::tools::ScriptError& e) {
               errors.push_back(e);
             }).ok()) {
    encoded = wd::dos::EncodeCallList(*script);
    errors = encoded.errors;
  }
  for (const wd::tools::ScriptError& e : errors) std::cerr << e.Message() << '\n';
  if (!errors.empty()) return 2;
  const std::vector<uint8_t>& bytes = encoded.list.bytes;
  return Write(args[2], {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}
