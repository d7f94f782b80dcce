// What a run removes when a signal ends it, and the blocking of those signals while the lists
// of staged files change or while the commit runs.
#pragma once

#include <signal.h>

#include <list>
#include <string>

namespace wd::tools::staging {

// Staged files and folders not yet in place. The lists change only with the cleanup signals
// blocked, so the handler always finds them whole.
extern std::list<std::string> gTempFiles;
extern std::list<std::string> gTempFolders;
using TempId = std::list<std::string>::iterator;

// The signals that end a run after its staged files are removed.
sigset_t CleanupSignalSet();

// Blocks the cleanup signals for as long as it lives.
class BlockCleanupSignals {
 public:
  BlockCleanupSignals() {
    const sigset_t set = CleanupSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockCleanupSignals() {
    if (!keep_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  // The signals stay blocked for the rest of the program.
  void Keep() { keep_ = true; }
  BlockCleanupSignals(const BlockCleanupSignals&) = delete;
  BlockCleanupSignals& operator=(const BlockCleanupSignals&) = delete;

 private:
  sigset_t old_;
  bool keep_ = false;
};
// Whether a cleanup signal came while they were blocked.
bool CleanupSignalPending();

// Adds a staged file or folder to the handler's list, and takes it off again.
TempId Register(std::list<std::string>& list, std::string path);
void Forget(std::list<std::string>& list, TempId id);

}  // namespace wd::tools::staging
