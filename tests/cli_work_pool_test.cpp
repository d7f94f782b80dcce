// The work pool of the PNG writer: every piece runs once, on no more threads than asked for
// even when the pool keeps more from an earlier call, and a piece's exception reaches the
// caller after the other pieces ran.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/work_pool.h"

namespace wd::tools {
namespace {

TEST(WorkPool, EachPieceRunsOnceOnAtMostTheThreadsAskedFor) {
  // The first call leaves seven kept threads; the later ones ask for fewer.
  for (const unsigned threads : {8u, 3u, 1u, 2u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(200);
    std::mutex mutex;
    std::set<std::thread::id> workers;
    RunPieces(runs.size(), threads, [&](size_t i) {
      ++runs[i];
      // Long enough that every woken thread that may join in does.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const std::lock_guard<std::mutex> lock(mutex);
      workers.insert(std::this_thread::get_id());
    });
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
    EXPECT_LE(workers.size(), threads);
    EXPECT_TRUE(workers.count(std::this_thread::get_id()));  // the caller works too
  }
}

TEST(WorkPool, APiecesExceptionReachesTheCallerAfterTheOthersRan) {
  std::atomic<int> ran{0};
  EXPECT_THROW(RunPieces(50, 4,
                         [&](size_t i) {
                           ++ran;
                           if (i == 7) throw std::runtime_error("piece 7");
                         }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace wd::tools
