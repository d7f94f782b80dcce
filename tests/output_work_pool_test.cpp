// The work pool of the PNG writer: every piece runs once, on no more threads than asked for
// even when the pool keeps more from an earlier call, and a piece's exception reaches the
// caller after the other pieces ran. With no count asked for, it uses the processors the
// thread's CPU affinity allows, not every processor of the machine.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/output/work_pool.h"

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

// Under an affinity of two processors (as `taskset -c 3,5` sets it) the pool counts two and
// runs an unsized job on at most two threads.
TEST(WorkPool, AnUnsizedJobUsesTheProcessorsOfTheAffinity) {
  std::thread([] {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&mine)));
    cpu_set_t two;
    CPU_ZERO(&two);
    int kept = 0;
    for (int c = 0; c < CPU_SETSIZE && kept < 2; ++c)
      if (CPU_ISSET(c, &mine)) CPU_SET(c, &two), ++kept;
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(kept));

    std::mutex mutex;
    std::set<std::thread::id> workers;
    RunPieces(200, 0, [&](size_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const std::lock_guard<std::mutex> lock(mutex);
      workers.insert(std::this_thread::get_id());
    });
    EXPECT_LE(workers.size(), static_cast<size_t>(kept));
  }).join();
}

}  // namespace
}  // namespace wd::tools
