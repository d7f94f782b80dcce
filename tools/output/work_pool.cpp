#include "tools/output/work_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace wd::tools {
namespace {

// One call's pieces, shared with the threads that take some of them.
struct Job {
  std::function<void(size_t)> piece;
  size_t count = 0;
  // Kept threads that may still join in: the pool may hold more threads than this job asked for.
  std::atomic<size_t> helpers{0};
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr error;

  // Whether one more kept thread may work on this job.
  bool Join() {
    for (size_t h = helpers.load(); h > 0;)
      if (helpers.compare_exchange_weak(h, h - 1)) return true;
    return false;
  }

  // Takes and runs pieces until none is left.
  void Work() {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        piece(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
      }
      if (done.fetch_add(1) + 1 == count) {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.notify_all();
      }
    }
  }
};

class Pool {
 public:
  // The threads live as long as the program; they sleep while there is no job.
  static Pool& Get() {
    static Pool* pool = new Pool();
    return *pool;
  }

  void Run(const std::shared_ptr<Job>& job, size_t helpers) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The threads start with every signal blocked, so that a signal is always taken by the
      // program's own thread: its handlers (the removal of staged outputs) rely on the signals
      // being blocked there while it changes what they read.
      sigset_t all, old;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &old);
      while (started_ < helpers) {
        try {
          std::thread(&Pool::Loop, this).detach();
        } catch (const std::system_error&) {
          break;  // fewer threads: the caller does more of the pieces
        }
        ++started_;
      }
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      current_ = job;
      ++generation_;
    }
    wake_.notify_all();
    job->Work();
    std::unique_lock<std::mutex> lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done.load() == job->count; });
  }

 private:
  void Loop() {
    uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        job = current_;
      }
      if (job && job->Join()) job->Work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Job> current_;
  uint64_t generation_ = 0;
  size_t started_ = 0;
};

}  // namespace

unsigned UsableProcessors() {
  // The set may be larger than a fixed cpu_set_t on a machine of many processors: grow it until
  // the call takes it.
  for (size_t cpus = CPU_SETSIZE; cpus <= (size_t{1} << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      const int count = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void RunPieces(size_t count, unsigned threads, const std::function<void(size_t)>& piece) {
  const size_t use = std::min<size_t>(count, threads == 0 ? UsableProcessors() : threads);
  if (use <= 1) {
    for (size_t i = 0; i < count; ++i) piece(i);
    return;
  }
  auto job = std::make_shared<Job>();
  job->piece = piece;
  job->count = count;
  job->helpers = use - 1;
  Pool::Get().Run(job, use - 1);
  // Only one job runs at a time on the pool (Run holds it through `current_`): the next
  // call's job takes its place.
  if (job->error) std::rethrow_exception(job->error);
}

}  // namespace wd::tools
