// The entry fuzzer: every input is a machine, a start-up and a sequence of entry calls with
// word arguments and far pointers (see entry_decoder.h), each call checked by the guard.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/entry_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::RunEntryInput(data, size);
  return 0;
}
