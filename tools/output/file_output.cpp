#include "tools/output/file_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "tools/output/file_ops.h"
#include "tools/output/temp_file.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

namespace fs = std::filesystem;

std::string Reason(int err) { return std::strerror(err); }

bool gReplaceReadOnly = false;
bool gInterruptsHeld = false;  // a commit kept the cleanup signals blocked to the end

// --- The file operations, through Ops(), going on after interrupted calls ---

template <typename Call>
auto Retry(Call call) {
  for (;;) {
    const auto r = call();
    if (!(r < 0 && errno == EINTR)) return r;
  }
}

int OpenFile(const std::string& path, int flags, mode_t mode = 0) {
  return Retry([&] { return Ops().Open(path.c_str(), flags | O_CLOEXEC, mode); });
}

// A close that was interrupted has closed the descriptor all the same.
int CloseFile(int fd) {
  const int r = Ops().Close(fd);
  return r < 0 && errno == EINTR ? 0 : r;
}

int SyncFile(int fd) {
  return Retry([&] { return Ops().Fsync(fd); });
}

// Writes all of `bytes` at `at` (or, at -1, where the file stands), going on after short writes.
bool WriteBytes(int fd, const uint8_t* bytes, size_t size, off_t at, std::string& reason) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = Retry([&] {
      return at < 0 ? Ops().Write(fd, bytes + done, size - done)
                    : Ops().Pwrite(fd, bytes + done, size - done, at + static_cast<off_t>(done));
    });
    if (n <= 0) {
      reason = Reason(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Copies everything in `from`, from its start, to `to` (from its start, or at -1 where it
// stands). A failed read sets `readFailed`.
bool CopyBytes(int from, int to, off_t at, std::string& reason, bool* readFailed = nullptr) {
  std::vector<uint8_t> buf(256 * 1024);
  off_t done = 0;
  for (;;) {
    const ssize_t n = Retry([&] { return Ops().Pread(from, buf.data(), buf.size(), done); });
    if (n < 0) {
      reason = Reason(errno);
      if (readFailed) *readFailed = true;
      return false;
    }
    if (n == 0) return true;
    if (!WriteBytes(to, buf.data(), static_cast<size_t>(n), at < 0 ? -1 : at + done, reason))
      return false;
    done += n;
  }
}

// Flushes a folder's entries to disk.
int SyncFolder(const std::string& dir) {
  const int fd = OpenFile(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -1;
  const int r = SyncFile(fd);
  const int err = errno;
  if (CloseFile(fd) != 0 && r == 0) return -1;
  errno = err;
  return r;
}

// An unnamed read-write file in $TMPDIR (or /tmp), gone when closed.
int OpenUnnamed(std::string& reason) {
#ifdef O_TMPFILE
  const char* env = std::getenv("TMPDIR");
  const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
  const int fd = OpenFile(dir, O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    reason = dir + ": " + Reason(errno);
    return -1;
  }
#endif
  return OpenAnonymousTemp(reason);
}

// Whether the file's mode lets its user write it, as for a user without privileges: a file
// made read-only is not replaced unless the run is told to.
bool WritableByMode(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) != 0;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<size_t>(i)] == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// --- What the signal handler removes ---

// Staged files and folders not yet in place. The lists change only with the cleanup signals
// blocked, so the handler always finds them whole.
std::list<std::string> gTempFiles;
std::list<std::string> gTempFolders;
using TempId = std::list<std::string>::iterator;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ};

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kCleanupSignals) sigaddset(&set, s);
  return set;
}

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

// --- Names that carry the process id ---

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

// --- Where a name leads ---

enum class Kind : uint8_t {
  kRename,   // a temporary file beside the target, renamed onto it
  kInPlace,  // a regular file with other names: its contents replaced
  kStdout,   // the program's standard output
  kSpecial,  // opened by its name and written through
};

struct Resolved {
  Kind kind = Kind::kRename;
  std::string target;  // kRename, kInPlace: the file itself; kSpecial: the name to open
  std::string key;     // the same file has the same key
  bool exists = false;
  struct stat st {};
};

std::string KeyOf(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string Absolute(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) a = p;
  std::string s = a.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ParentOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

bool SameAsStandardOutput(const struct stat& st) {
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

Resolved Resolve(const std::string& path) {
  if (path.empty()) throw OutputError("an output needs a file name; '' names none");
  Resolved r;
  if (path == "-") {
    r.kind = Kind::kStdout;
    r.key = "-";
    return r;
  }
  // Follow symbolic links by their text, so that the new file is made beside the file the name
  // leads to. A link in /proc (/dev/stdout, /dev/fd/N) names an open file, not a path: such a
  // name is written through.
  std::string p = path;
  bool magic = false;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT)
        throw OutputError(EscapeForMessage(path) + ": cannot write: " + Reason(errno));
      r.kind = Kind::kRename;
      r.target = p;
      r.key = Absolute(p);
      return r;
    }
    if (S_ISLNK(st.st_mode)) {
      if (links >= 40)
        throw OutputError(EscapeForMessage(path) + ": cannot write: " + Reason(ELOOP));
      struct statfs fsInfo {};
      if (::statfs(ParentOf(p).c_str(), &fsInfo) == 0 && fsInfo.f_type == PROC_SUPER_MAGIC) {
        magic = true;
        break;
      }
      std::vector<char> buf(4096);
      const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
      if (n < 0) throw OutputError(EscapeForMessage(path) + ": cannot write: " + Reason(errno));
      const std::string to(buf.data(), static_cast<size_t>(n));
      p = to.starts_with("/") ? to : (fs::path(ParentOf(p)) / to).string();
      continue;
    }
    r.exists = true;
    r.st = st;
    r.key = KeyOf(st);
    if (S_ISDIR(st.st_mode))
      throw OutputError(EscapeForMessage(path) + ": cannot write: it is a folder");
    if (S_ISREG(st.st_mode) && SameAsStandardOutput(st)) {
      r.kind = Kind::kStdout;
      r.key = "-";
    } else if (S_ISREG(st.st_mode)) {
      r.kind = st.st_nlink > 1 ? Kind::kInPlace : Kind::kRename;
      r.target = p;
    } else {
      r.kind = Kind::kSpecial;
      r.target = path;
    }
    return r;
  }
  // Through /proc: what the open file is decides.
  (void)magic;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw OutputError(EscapeForMessage(path) + ": cannot write: " + Reason(errno));
  if (S_ISDIR(st.st_mode))
    throw OutputError(EscapeForMessage(path) + ": cannot write: it is a folder");
  r.exists = true;
  r.st = st;
  if (SameAsStandardOutput(st)) {
    r.kind = Kind::kStdout;
    r.key = "-";
  } else {
    r.kind = Kind::kSpecial;
    r.target = path;
    r.key = KeyOf(st);
  }
  return r;
}

int OpenThrough(const Resolved& r, const std::string& given) {
  const int flags = O_WRONLY | O_CLOEXEC | (S_ISREG(r.st.st_mode) ? O_TRUNC : 0);
  const int fd = OpenFile(r.target, flags);
  if (fd < 0) throw OutputError(EscapeForMessage(given) + ": cannot write: " + Reason(errno));
  return fd;
}

}  // namespace

// --- Memory ---

void MemoryOutput::Begin(const std::string& path) {
  for (auto& f : files_) {
    if (f.first == path) {
      f.second.clear();
      current_ = &f.second;
      return;
    }
  }
  files_.emplace_back(path, std::vector<uint8_t>());
  current_ = &files_.back().second;
}

// --- Staged files ---

struct StagedOutput::Folder {
  std::string path;  // absolute, as the files' folders are compared
  std::string given;
  std::string staging;  // a new folder: the hidden folder that takes its name at Commit
  std::optional<TempId> id;
  // An existing folder: which of its names an earlier run may have written there.
  std::function<bool(std::string_view)> owns;
};

struct StagedOutput::File {
  std::string given;
  Resolved where;
  int fd = -1;
  std::string temp;  // kRename: the temporary file, or the file in a staged folder
  std::optional<TempId> id;
  Folder* folder = nullptr;
};

StagedOutput::StagedOutput() : notices_(&std::cerr) {}

StagedOutput::~StagedOutput() {
  for (const std::unique_ptr<File>& f : files_) Drop(*f);
  for (const std::unique_ptr<Folder>& d : folders_) {
    if (!d->id) continue;
    (void)Retry([&] { return Ops().Rmdir(d->staging.c_str()); });
    Forget(gTempFolders, *d->id);
  }
}

void StagedOutput::Drop(File& f) {
  if (f.fd >= 0) (void)CloseFile(f.fd);
  f.fd = -1;
  if (f.id) {
    (void)Retry([&] { return Ops().Unlink(f.temp.c_str()); });
    Forget(gTempFiles, *f.id);
    f.id.reset();
  }
}

void StagedOutput::AddFolder(const std::string& dir, std::function<bool(std::string_view)> owns) {
  if (dir.empty()) throw OutputError("a folder of outputs needs a name; '' names none");
  auto folder = std::make_unique<Folder>();
  folder->given = dir;
  folder->path = Absolute(dir);
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: it is a file");
    // Its files are staged in it, each under a temporary name.
    folder->owns = std::move(owns);
    folders_.push_back(std::move(folder));
    return;
  }
  if (errno != ENOENT)
    throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: " + Reason(errno));
  // A link that leads nowhere would refuse the folder only at the end, when the run's other
  // files may have taken their places.
  if (::lstat(dir.c_str(), &st) == 0)
    throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: it is a link to nothing");
  const std::string parent = ParentOf(folder->path);
  RemoveLeftovers(parent, *notices_);
  const std::string base = fs::path(folder->path).filename().string();
  for (int attempt = 0; attempt < 100 && !folder->id; ++attempt) {
    const std::string staging = (fs::path(parent) / StagedName(base, "tmp", attempt)).string();
    BlockCleanupSignals block;
    if (Retry([&] { return Ops().Mkdir(staging.c_str(), 0777); }) == 0) {
      folder->staging = staging;
      folder->id = Register(gTempFolders, staging);
    } else if (errno != EEXIST) {
      throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: " + Reason(errno));
    }
  }
  if (!folder->id)
    throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: no free temporary name");
  folders_.push_back(std::move(folder));
}

void StagedOutput::Begin(const std::string& path) {
  if (current_ != nullptr) Finish();
  auto file = std::make_unique<File>();
  file->given = path;
  file->where = Resolve(path);
  Resolved& r = file->where;
  // As cp refuses a file its user may not write.
  if (r.exists && S_ISREG(r.st.st_mode) && r.kind != Kind::kStdout && !gReplaceReadOnly &&
      !WritableByMode(r.st))
    throw OutputError(EscapeForMessage(path) +
                      ": cannot write: the file is read-only (--force replaces it)");

  // A file staged twice keeps what it was given last.
  if (const auto it = byKey_.find(r.key); it != byKey_.end()) {
    Drop(**it->second);
    files_.erase(it->second);
    byKey_.erase(it);
  }

  if (r.kind != Kind::kRename) {
    std::string reason;
    file->fd = OpenUnnamed(reason);
    if (file->fd < 0)
      throw OutputError(EscapeForMessage(path) + ": cannot stage the output: " + reason);
  } else {
    const std::string folderPath = Absolute(ParentOf(r.target));
    for (const std::unique_ptr<Folder>& d : folders_) {
      if (d->path == folderPath && d->id) file->folder = d.get();
      // The folder and the file could not both take the name at the end.
      if (d->path == Absolute(r.target))
        throw OutputError(EscapeForMessage(path) + ": cannot write: " + EscapeForMessage(d->given) +
                          " is made as a folder of outputs");
    }
    const std::string base = fs::path(r.target).filename().string();
    if (base.empty() || base == "." || base == "..")
      throw OutputError(EscapeForMessage(path) + ": cannot write: not a file name");
    if (file->folder == nullptr) RemoveLeftovers(ParentOf(r.target), *notices_);
    // O_EXCL keeps two writers apart. A new file's mode follows the umask; a replaced file's
    // mode, and as root its owner, carry over.
    for (int attempt = 0; attempt < 100 && file->fd < 0; ++attempt) {
      const std::string temp =
          file->folder != nullptr
              ? (fs::path(file->folder->staging) / base).string()
              : (fs::path(ParentOf(r.target)) / StagedName(base, "tmp", attempt)).string();
      BlockCleanupSignals block;
      const int fd = OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) {
        file->fd = fd;
        file->temp = temp;
        file->id = Register(gTempFiles, temp);
      } else if (errno != EEXIST || file->folder != nullptr) {
        throw OutputError(EscapeForMessage(path) + ": cannot write: " + Reason(errno));
      }
    }
    if (file->fd < 0)
      throw OutputError(EscapeForMessage(path) + ": cannot write: no free temporary name");
    if (r.exists) {
      if (Retry([&] { return Ops().Fchmod(file->fd, r.st.st_mode & 0777); }) != 0) {
        const int err = errno;
        Drop(*file);
        throw OutputError(EscapeForMessage(path) + ": cannot keep the file's mode: " + Reason(err));
      }
      if (::geteuid() == 0) (void)!::fchown(file->fd, r.st.st_uid, r.st.st_gid);
    }
  }
  files_.push_back(std::move(file));
  byKey_[files_.back()->where.key] = std::prev(files_.end());
  current_ = files_.back().get();
}

void StagedOutput::Append(std::span<const uint8_t> bytes) {
  if (current_ == nullptr) throw std::logic_error("StagedOutput: Append without Begin");
  std::string reason;
  if (!WriteBytes(current_->fd, bytes.data(), bytes.size(), -1, reason))
    throw OutputError(EscapeForMessage(current_->given) + ": cannot write: " + reason);
}

void StagedOutput::Finish() {
  if (current_ == nullptr) return;
  File& f = *current_;
  current_ = nullptr;
  if (f.where.kind == Kind::kRename) {
    // Thousands of frames may be staged: keep no descriptor open past its file. Commit flushes
    // them to disk all at once.
    const int fd = f.fd;
    f.fd = -1;
    if (CloseFile(fd) != 0)
      throw OutputError(EscapeForMessage(f.given) + ": cannot write: " + Reason(errno));
  }
}

std::vector<std::string> StagedOutput::Paths() const {
  std::vector<std::string> paths;
  for (const std::unique_ptr<File>& f : files_) paths.push_back(f->given);
  return paths;
}

void StagedOutput::Commit(bool lastOfRun) {
  Finish();
  // Written straight through first: these can fail half way (a full device, a closed pipe),
  // and then no file of the user's has been replaced yet. An interrupt here still ends the run
  // at once: a pipe nobody reads must not hold it.
  for (const std::unique_ptr<File>& f : files_) {
    if (f->where.kind != Kind::kStdout && f->where.kind != Kind::kSpecial) continue;
    const int to = f->where.kind == Kind::kStdout ? STDOUT_FILENO : OpenThrough(f->where, f->given);
    std::string reason;
    bool readFailed = false;
    const bool ok = CopyBytes(f->fd, to, -1, reason, &readFailed);
    if (to != STDOUT_FILENO && CloseFile(to) != 0 && ok) reason = Reason(errno);
    if (!ok || !reason.empty())
      throw OutputError(EscapeForMessage(f->given) + ": " +
                        (readFailed ? "cannot read the staged copy: " : "cannot write: ") + reason);
    Drop(*f);
  }

  // From here on the run's files change together or not at all. Interrupts wait: when one came
  // meanwhile, every file is put back as it was and the run then ends as interrupted. Every
  // replaced file is kept under a second name until all are in place, so that any failure can
  // put it back.
  BlockCleanupSignals block;
  struct Placed {
    std::string target;
    std::string backup;  // the old file under a second name; empty: the name was free
    bool existed = false;
  };
  // A file with other names is rewritten in place: its old contents are copied beside it and
  // its blocks for the new contents are reserved before any file changes.
  struct Rewritten {
    File* file = nullptr;
    int to = -1;
    int copyFd = -1;
    std::string copy;
    std::optional<TempId> id;
    off_t oldSize = 0;
    off_t newSize = 0;
    bool written = false;
  };
  std::vector<Placed> placed;
  std::vector<Folder*> placedFolders;
  std::vector<Rewritten> rewritten;
  // Each folder whose names changed, with a file of the user's in it for messages.
  std::unordered_map<std::string, std::string> changedFolders;

  const auto release = [&] {
    for (Rewritten& w : rewritten) {
      if (w.to >= 0) (void)CloseFile(w.to);
      if (w.copyFd >= 0) (void)CloseFile(w.copyFd);
      w.to = w.copyFd = -1;
      if (w.id) {
        (void)Retry([&] { return Ops().Unlink(w.copy.c_str()); });
        Forget(gTempFiles, *w.id);
        w.id.reset();
      }
    }
  };
  const auto undo = [&] {
    for (auto it = rewritten.rbegin(); it != rewritten.rend(); ++it) {
      if (!it->written) continue;
      std::string reason;
      (void)CopyBytes(it->copyFd, it->to, 0, reason);
      (void)Retry([&] { return Ops().Ftruncate(it->to, it->oldSize); });
      (void)SyncFile(it->to);
    }
    for (auto it = placedFolders.rbegin(); it != placedFolders.rend(); ++it)
      (void)Retry([&] { return Ops().Rename((*it)->path.c_str(), (*it)->staging.c_str()); });
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (!it->backup.empty())
        (void)Retry([&] { return Ops().Rename(it->backup.c_str(), it->target.c_str()); });
      else if (!it->existed)
        (void)Retry([&] { return Ops().Unlink(it->target.c_str()); });
    }
    for (const auto& [dir, given] : changedFolders) (void)SyncFolder(dir);
    release();
  };
  const auto fail = [&](const std::string& message) {
    undo();
    throw OutputError(message);
  };
  // A free second name beside `target` for its old contents, made by `make`; empty when none.
  const auto besides = [&](const std::string& target, const auto& make) {
    const std::string base = fs::path(target).filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name =
          (fs::path(ParentOf(target)) / StagedName(base, "old", attempt)).string();
      if (make(name)) return name;
      if (errno != EEXIST) return std::string();
    }
    errno = EEXIST;
    return std::string();
  };

  // Before any file changes: the old contents of files rewritten in place, and their space.
  for (const std::unique_ptr<File>& f : files_) {
    if (f->where.kind != Kind::kInPlace) continue;
    const std::string what = EscapeForMessage(f->given) + ": cannot write: ";
    Rewritten& w = rewritten.emplace_back();
    w.file = f.get();
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) fail(what + Reason(errno));
    w.newSize = st.st_size;
    w.to = OpenFile(f->where.target, O_RDWR);
    if (w.to < 0 || ::fstat(w.to, &st) != 0) fail(what + Reason(errno));
    w.oldSize = st.st_size;
    {
      BlockCleanupSignals alsoInHandler;
      w.copy = besides(f->where.target, [&](const std::string& name) {
        w.copyFd = OpenFile(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        return w.copyFd >= 0;
      });
      if (w.copyFd >= 0) w.id = Register(gTempFiles, w.copy);
    }
    if (w.copyFd < 0) fail(what + Reason(errno));
    std::string reason;
    if (!CopyBytes(w.to, w.copyFd, 0, reason) || SyncFile(w.copyFd) != 0)
      fail(what + (reason.empty() ? Reason(errno) : reason));
    if (Retry([&] { return Ops().Fallocate(w.to, w.newSize); }) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
      fail(what + Reason(errno));
  }
  // Before any file changes: the files of an earlier run in an existing folder that this run
  // does not write again, which go when the new ones come.
  std::vector<std::pair<std::string, const Folder*>> stale;
  for (const std::unique_ptr<Folder>& d : folders_) {
    if (d->id || !d->owns) continue;
    std::unordered_set<std::string> written;
    for (const std::unique_ptr<File>& f : files_)
      if (f->where.kind == Kind::kRename && f->id && Absolute(ParentOf(f->where.target)) == d->path)
        written.insert(fs::path(f->where.target).filename().string());
    std::error_code ec;
    for (fs::directory_iterator it(d->path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (d->owns(name) && !written.contains(name) && !it->is_directory(ec))
        stale.emplace_back(it->path().string(), d.get());
    }
    if (ec)
      throw OutputError(EscapeForMessage(d->given) + ": cannot read the folder: " + ec.message());
  }

  // Before any file changes: every staged file on disk, with one flush of each file system they
  // are on (as fast as a flush of each file, when there are thousands).
  {
    std::unordered_map<dev_t, std::pair<std::string, const File*>> systems;
    for (const std::unique_ptr<File>& f : files_) {
      if (f->where.kind != Kind::kRename || !f->id) continue;
      const std::string dir = ParentOf(f->temp);
      struct stat st {};
      if (::stat(dir.c_str(), &st) == 0) systems.try_emplace(st.st_dev, dir, f.get());
    }
    for (const auto& [dev, where] : systems) {
      const int fd = OpenFile(where.first, O_RDONLY | O_DIRECTORY);
      const bool ok = fd >= 0 && Retry([&] { return Ops().Syncfs(fd); }) == 0;
      const int err = errno;
      if (fd >= 0) (void)CloseFile(fd);
      if (!ok) fail(EscapeForMessage(where.second->given) + ": cannot write: " + Reason(err));
    }
  }

  for (const std::unique_ptr<File>& f : files_) {
    if (f->where.kind != Kind::kRename || f->folder != nullptr || !f->id) continue;
    Placed p;
    p.target = f->where.target;
    struct stat st {};
    p.existed = ::lstat(p.target.c_str(), &st) == 0;
    if (p.existed) {
      p.backup = besides(p.target, [&](const std::string& name) {
        return Retry([&] { return Ops().Link(p.target.c_str(), name.c_str()); }) == 0;
      });
      if (p.backup.empty()) fail(EscapeForMessage(f->given) + ": cannot write: " + Reason(errno));
    }
    if (Retry([&] { return Ops().Rename(f->temp.c_str(), p.target.c_str()); }) != 0) {
      const int err = errno;
      if (!p.backup.empty()) (void)Retry([&] { return Ops().Unlink(p.backup.c_str()); });
      fail(EscapeForMessage(f->given) + ": cannot write: " + Reason(err));
    }
    changedFolders.try_emplace(ParentOf(p.target), f->given);
    placed.push_back(std::move(p));
  }
  for (const auto& [path, folder] : stale) {
    Placed p;
    p.target = path;
    p.existed = true;
    p.backup = besides(path, [&](const std::string& name) {
      struct stat st {};
      if (::lstat(name.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
      }
      return Retry([&] { return Ops().Rename(path.c_str(), name.c_str()); }) == 0;
    });
    if (p.backup.empty())
      fail(EscapeForMessage(folder->given) + ": cannot remove the earlier run's " +
           EscapeForMessage(fs::path(path).filename().string()) + ": " + Reason(errno));
    changedFolders.try_emplace(ParentOf(path), folder->given);
    placed.push_back(std::move(p));
  }
  for (const std::unique_ptr<Folder>& d : folders_) {
    if (!d->id) continue;
    if (SyncFolder(d->staging) != 0 ||
        Retry([&] { return Ops().Rename(d->staging.c_str(), d->path.c_str()); }) != 0)
      fail(EscapeForMessage(d->given) + ": cannot make the folder: " + Reason(errno));
    changedFolders.try_emplace(ParentOf(d->path), d->given);
    placedFolders.push_back(d.get());
  }
  // In place last, into the blocks reserved for it: written over the old contents and then
  // cut to size, so that putting the old contents back needs no new space.
  for (Rewritten& w : rewritten) {
    w.written = true;
    std::string reason;
    if (!CopyBytes(w.file->fd, w.to, 0, reason) ||
        Retry([&] { return Ops().Ftruncate(w.to, w.newSize); }) != 0 || SyncFile(w.to) != 0)
      fail(EscapeForMessage(w.file->given) +
           ": cannot write: " + (reason.empty() ? Reason(errno) : reason));
  }
  for (const auto& [dir, given] : changedFolders)
    if (SyncFolder(dir) != 0) fail(EscapeForMessage(given) + ": cannot write: " + Reason(errno));

  if (CleanupSignalPending()) {
    // Interrupted: everything back as it was; the signal ends the program as the block ends
    // (unless the caller holds it blocked as well: then the run fails).
    undo();
    throw OutputError("wd1024: interrupted: no file is changed");
  }
  // Done: an interrupt from here on comes too late to undo anything, and at the end of a run
  // must not end it as interrupted either.
  if (lastOfRun) {
    block.Keep();
    gInterruptsHeld = true;
  }
  for (const Placed& p : placed)
    if (!p.backup.empty()) (void)Retry([&] { return Ops().Unlink(p.backup.c_str()); });
  release();
  for (const std::unique_ptr<File>& f : files_) {
    if (f->id) {
      // In its place now, under the user's name.
      Forget(gTempFiles, *f->id);
      f->id.reset();
    }
    Drop(*f);
  }
  for (const std::unique_ptr<Folder>& d : folders_) {
    if (!d->id) continue;
    Forget(gTempFolders, *d->id);
    d->id.reset();
  }
}

// --- Names ---

void ProbeOutput(const std::string& path) {
  const Resolved r = Resolve(path);
  if (r.kind == Kind::kInPlace && ::access(r.target.c_str(), W_OK) != 0)
    throw OutputError(EscapeForMessage(path) + ": cannot write: " + Reason(errno));
  if (r.kind != Kind::kRename && r.kind != Kind::kInPlace) return;
  // The folder must take a new file: make one and remove it again.
  StagedOutput probe;
  probe.Begin(path);
}

void SetReplaceReadOnly(bool replace) { gReplaceReadOnly = replace; }

bool InterruptHeldBack() { return gInterruptsHeld && CleanupSignalPending(); }

bool IsStandardOutput(const std::string& path) {
  if (path == "-") return true;
  try {
    return Resolve(path).kind == Kind::kStdout;
  } catch (const OutputError&) {
    return false;
  }
}

bool IsSpecialOutput(const std::string& path) {
  if (path == "-") return true;
  try {
    const Kind k = Resolve(path).kind;
    return k == Kind::kStdout || k == Kind::kSpecial;
  } catch (const OutputError&) {
    return false;
  }
}

bool HasPngExtension(std::string_view path) {
  if (path.size() < 4) return false;
  std::string ext(path.substr(path.size() - 4));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png";
}

void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes, bool lastOfRun) {
  StagedOutput out;
  out.Write(path, bytes);
  out.Commit(lastOfRun);
}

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

bool ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as the ones below it are open.
    const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (got < 0) return false;
    if (got != fd) {
      if (::dup2(got, fd) != fd) return false;
      ::close(got);
    }
  }
  return true;
}

}  // namespace wd::tools
