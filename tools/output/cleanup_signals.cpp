#include "tools/output/cleanup_signals.h"

#include <unistd.h>

#include <iterator>

#include "tools/output/file_output.h"

namespace wd::tools::staging {

std::list<std::string> gTempFiles;
std::list<std::string> gTempFolders;

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ};

}  // namespace

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

bool CleanupSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  for (const int s : kCleanupSignals) {
    if (sigismember(&pending, s) != 1) continue;
    // A signal the program ignores is pending while blocked, and dropped when unblocked.
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    return true;
  }
  return false;
}

TempId Register(std::list<std::string>& list, std::string path) {
  BlockCleanupSignals block;
  list.push_back(std::move(path));
  return std::prev(list.end());
}

void Forget(std::list<std::string>& list, TempId id) {
  BlockCleanupSignals block;
  list.erase(id);
}

extern "C" void RemoveStagedAndEnd(int sig) {
  // Every cleanup signal is blocked while the handler runs, so a second interrupt cannot end
  // the program half way through the removal.
  for (const std::string& p : gTempFiles) ::unlink(p.c_str());
  for (auto it = gTempFolders.rbegin(); it != gTempFolders.rend(); ++it) ::rmdir(it->c_str());
  // The handler stays in place until here: were it reset on entry, a second signal that came
  // before the kernel blocked it would end the program at once. Now the signal, pending once it
  // is raised, ends the program with its own status as soon as it is unblocked.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(sig, &byDefault, nullptr);
  ::raise(sig);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
}

}  // namespace wd::tools::staging

namespace wd::tools {

using staging::kCleanupSignals;
using staging::RemoveStagedAndEnd;

void InstallOutputCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveStagedAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;
  for (const int s : kCleanupSignals) {
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace wd::tools
