// wd_script_gen KIND CALLS [SEED]: writes a call script of CALLS entry calls to standard output,
// for timing `wd1024 render` and `wd1024 trace` by hand (see bench/README.md).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/script_gen.h"

int main(int argc, char** argv) {
  wd::bench::ScriptKind kind;
  if (argc < 3 || argc > 4 || !wd::bench::ScriptKindByName(argv[1], kind)) {
    std::fprintf(stderr, "usage: wd_script_gen mixed|lines CALLS [SEED] > FILE.calls\n");
    return 2;
  }
  const size_t calls = std::strtoull(argv[2], nullptr, 10);
  const uint32_t seed = argc == 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
  if (!wd::bench::WriteScript(stdout, kind, calls, seed)) {
    std::perror("wd_script_gen: standard output");
    return 1;
  }
  return 0;
}
