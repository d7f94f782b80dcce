#include "tools/output/staged_names.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <unordered_set>
#include <vector>

#include "tools/script/script.h"

namespace wd::tools::staging {

namespace fs = std::filesystem;

// ".NAME.tmpPID-N" (a staged file or folder) and ".NAME.oldPID-N" (the old contents of a file
// being replaced).
std::string StagedName(const std::string& base, const char* what, int attempt) {
  return "." + base + "." + what + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

// The process id in a name StagedName makes, or 0.
pid_t StagedNamePid(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i == name.size() || i == 0 || name[i - 1] != '-') return 0;
  const size_t dash = --i;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i == dash || i < 5) return 0;
  const std::string_view what = name.substr(i - 4, 4);
  if (what != ".tmp" && what != ".old") return 0;
  const std::string digits(name.substr(i, dash - i));
  if (digits.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

// Removes from `dir` what runs that no longer live left there (killed before they could remove
// their staged files), once a run per folder, and says so on `notices`.
void RemoveLeftovers(const std::string& dir, std::ostream& notices) {
  static std::unordered_set<std::string> looked;
  if (!looked.insert(dir).second) return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(d)) {
    const pid_t pid = StagedNamePid(e->d_name);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    gone.emplace_back(e->d_name);
  }
  ::closedir(d);
  size_t removed = 0;
  for (const std::string& name : gone) {
    std::error_code ec;
    if (fs::remove_all(fs::path(dir) / name, ec) > 0 && !ec) ++removed;
  }
  if (removed > 0)
    notices << "wd1024: removed " << removed
            << (removed == 1 ? " staged file that runs" : " staged files that runs")
            << " no longer running left in " << EscapeForMessage(dir) << '\n';
}

}  // namespace wd::tools::staging
