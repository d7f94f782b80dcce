// The differential fuzzer: every input is decoded as the entry fuzzer decodes it (see
// entry_decoder.h) and each call goes to the native driver and to WD1024.EXE on the x86
// processor, which must give the same results, memory, display memory and port writes after
// every call (tests/support/parity.h says what may differ); the image's calls run under the
// guard as well, with all of memory compared after each.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/entry_decoder.h"
#include "tests/fuzz/parity_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static wd::fuzz::ParityHost& host =
      *new wd::fuzz::ParityHost(wd::fuzz::ParityHost::OnDifference::kReport, true);
  wd::fuzz::RunEntryInput(host, data, size);
  return 0;
}
