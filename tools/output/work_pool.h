// A few threads kept for work cut into pieces. The caller takes pieces as the threads do and
// waits only for the pieces already taken, never for a thread that has not been given a
// processor yet: on a busy machine the work is done on fewer threads, not later.
#pragma once

#include <cstddef>
#include <functional>

namespace wd::tools {

// The processors this thread may run on: its CPU affinity (as `taskset` or a container's CPU
// limit sets it), not every processor of the machine; at least 1.
unsigned UsableProcessors();

// Runs piece(i) for every i in [0, count), on the calling thread and up to `threads - 1` kept
// threads (0: UsableProcessors()), and returns when all have run. An exception a
// piece throws is thrown here, after the other pieces ran.
void RunPieces(size_t count, unsigned threads, const std::function<void(size_t)>& piece);

}  // namespace wd::tools
