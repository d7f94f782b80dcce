#include "tools/file_output.h"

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
#include <optional>

#include "tools/script.h"
#include "tools/temp_file.h"

namespace wd::tools {
namespace {

namespace fs = std::filesystem;

std::string Reason(int err) { return std::strerror(err); }

// --- What the signal handler removes ---

// Staged files and folders not yet in place. The lists change only with the cleanup signals
// blocked, so the handler always finds them whole.
std::list<std::string> gTempFiles;
std::list<std::string> gTempFolders;
using TempId = std::list<std::string>::iterator;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

class BlockCleanupSignals {
 public:
  BlockCleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kCleanupSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockCleanupSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockCleanupSignals(const BlockCleanupSignals&) = delete;
  BlockCleanupSignals& operator=(const BlockCleanupSignals&) = delete;

 private:
  sigset_t old_;
};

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
  const int fd = ::open(r.target.c_str(), flags);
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
  std::string staging;  // the hidden folder that takes its name at Commit
  std::optional<TempId> id;
};

struct StagedOutput::File {
  std::string given;
  Resolved where;
  int fd = -1;
  std::string temp;  // kRename: the temporary file, or the file in a staged folder
  std::optional<TempId> id;
  Folder* folder = nullptr;
};

StagedOutput::StagedOutput() = default;

StagedOutput::~StagedOutput() {
  for (const std::unique_ptr<File>& f : files_) Drop(*f);
  for (const std::unique_ptr<Folder>& d : folders_) {
    if (!d->id) continue;
    ::rmdir(d->staging.c_str());
    Forget(gTempFolders, *d->id);
  }
}

void StagedOutput::Drop(File& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  if (f.id) {
    ::unlink(f.temp.c_str());
    Forget(gTempFiles, *f.id);
    f.id.reset();
  }
}

void StagedOutput::AddFolder(const std::string& dir) {
  if (dir.empty()) throw OutputError("a folder of outputs needs a name; '' names none");
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: it is a file");
    return;  // its files are staged in it, each under a temporary name
  }
  if (errno != ENOENT)
    throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: " + Reason(errno));
  // A link that leads nowhere would refuse the folder only at the end, when the run's other
  // files may have taken their places.
  if (::lstat(dir.c_str(), &st) == 0)
    throw OutputError(EscapeForMessage(dir) + ": cannot make the folder: it is a link to nothing");
  auto folder = std::make_unique<Folder>();
  folder->given = dir;
  folder->path = Absolute(dir);
  const std::string base = fs::path(folder->path).filename().string();
  for (int attempt = 0; attempt < 100 && !folder->id; ++attempt) {
    const std::string name =
        "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const std::string staging = (fs::path(ParentOf(folder->path)) / name).string();
    BlockCleanupSignals block;
    if (::mkdir(staging.c_str(), 0777) == 0) {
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

  // A file staged twice keeps what it was given last.
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if ((*it)->where.key == r.key) {
      Drop(**it);
      files_.erase(it);
      break;
    }
  }

  if (r.kind != Kind::kRename) {
    std::string reason;
    file->fd = OpenAnonymousTemp(reason);
    if (file->fd < 0)
      throw OutputError(EscapeForMessage(path) + ": cannot stage the output: " + reason);
  } else {
    const std::string folderPath = Absolute(ParentOf(r.target));
    for (const std::unique_ptr<Folder>& d : folders_) {
      if (d->path == folderPath) file->folder = d.get();
      // The folder and the file could not both take the name at the end.
      if (d->path == Absolute(r.target))
        throw OutputError(EscapeForMessage(path) + ": cannot write: " + EscapeForMessage(d->given) +
                          " is made as a folder of outputs");
    }
    const std::string base = fs::path(r.target).filename().string();
    if (base.empty() || base == "." || base == "..")
      throw OutputError(EscapeForMessage(path) + ": cannot write: not a file name");
    // O_EXCL keeps two writers apart. A new file's mode follows the umask; a replaced file's
    // mode, and as root its owner, carry over.
    for (int attempt = 0; attempt < 100 && file->fd < 0; ++attempt) {
      const std::string temp =
          file->folder != nullptr
              ? (fs::path(file->folder->staging) / base).string()
              : (fs::path(ParentOf(r.target)) /
                 ("." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt)))
                    .string();
      BlockCleanupSignals block;
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
      if (::fchmod(file->fd, r.st.st_mode & 0777) != 0) {
        const int err = errno;
        Drop(*file);
        throw OutputError(EscapeForMessage(path) + ": cannot keep the file's mode: " + Reason(err));
      }
      if (::geteuid() == 0) (void)!::fchown(file->fd, r.st.st_uid, r.st.st_gid);
    }
  }
  files_.push_back(std::move(file));
  current_ = files_.back().get();
}

void StagedOutput::Append(std::span<const uint8_t> bytes) {
  if (current_ == nullptr) throw std::logic_error("StagedOutput: Append without Begin");
  std::string reason;
  if (!WriteAll(current_->fd, bytes, reason))
    throw OutputError(EscapeForMessage(current_->given) + ": cannot write: " + reason);
}

void StagedOutput::Finish() {
  if (current_ == nullptr) return;
  File& f = *current_;
  current_ = nullptr;
  if (f.where.kind == Kind::kRename) {
    // Thousands of frames may be staged: keep no descriptor open past its file.
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0)
      throw OutputError(EscapeForMessage(f.given) + ": cannot write: " + Reason(errno));
  }
}

std::vector<std::string> StagedOutput::Paths() const {
  std::vector<std::string> paths;
  for (const std::unique_ptr<File>& f : files_) paths.push_back(f->given);
  return paths;
}

void StagedOutput::Commit() {
  Finish();
  // Written straight through first: these can fail half way (a full device, a closed pipe),
  // and then no file of the user's has been replaced yet.
  for (const std::unique_ptr<File>& f : files_) {
    if (f->where.kind != Kind::kStdout && f->where.kind != Kind::kSpecial) continue;
    const int to = f->where.kind == Kind::kStdout ? STDOUT_FILENO : OpenThrough(f->where, f->given);
    std::string reason;
    bool readFailed = false;
    const bool ok = CopyFile(f->fd, to, reason, &readFailed);
    if (to != STDOUT_FILENO && ::close(to) != 0 && ok) reason = Reason(errno);
    if (!ok || !reason.empty())
      throw OutputError(EscapeForMessage(f->given) + ": " +
                        (readFailed ? "cannot read the staged copy: " : "cannot write: ") + reason);
    Drop(*f);
  }
  // The renames and in-place copies cannot block; an interrupt waits until all are done, so
  // that the run's files change together. A rename can still be refused (a file that may not
  // be replaced): then the ones already made are undone, a replaced file from a link to it
  // kept beside it until every file is in place.
  BlockCleanupSignals block;
  struct Placed {
    std::string target;
    std::string backup;  // empty: the name was free, or no link to the old file could be made
    bool existed = false;
  };
  std::vector<Placed> placed;
  std::vector<Folder*> placedFolders;
  auto fail = [&](const std::string& message) {
    for (auto it = placedFolders.rbegin(); it != placedFolders.rend(); ++it)
      (void)std::rename((*it)->path.c_str(), (*it)->staging.c_str());
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (!it->backup.empty())
        (void)std::rename(it->backup.c_str(), it->target.c_str());
      else if (!it->existed)
        ::unlink(it->target.c_str());
    }
    throw OutputError(message);
  };
  for (const std::unique_ptr<File>& f : files_) {
    if (f->where.kind != Kind::kRename || f->folder != nullptr || !f->id) continue;
    Placed p;
    p.target = f->where.target;
    struct stat st {};
    p.existed = ::lstat(p.target.c_str(), &st) == 0;
    if (p.existed) {
      const std::string base = fs::path(p.target).filename().string();
      for (int attempt = 0; attempt < 100 && p.backup.empty(); ++attempt) {
        const std::string backup =
            (fs::path(ParentOf(p.target)) /
             ("." + base + ".old" + std::to_string(::getpid()) + "-" + std::to_string(attempt)))
                .string();
        if (::link(p.target.c_str(), backup.c_str()) == 0)
          p.backup = backup;
        else if (errno != EEXIST)
          break;
      }
    }
    if (std::rename(f->temp.c_str(), p.target.c_str()) != 0) {
      const int err = errno;
      if (!p.backup.empty()) ::unlink(p.backup.c_str());
      fail(EscapeForMessage(f->given) + ": cannot write: " + Reason(err));
    }
    placed.push_back(std::move(p));
  }
  for (const std::unique_ptr<Folder>& d : folders_) {
    if (!d->id) continue;
    if (std::rename(d->staging.c_str(), d->path.c_str()) != 0)
      fail(EscapeForMessage(d->given) + ": cannot make the folder: " + Reason(errno));
    placedFolders.push_back(d.get());
  }
  // In place last: a file that cannot be opened leaves the others undone as well.
  for (const std::unique_ptr<File>& f : files_) {
    if (f->where.kind != Kind::kInPlace) continue;
    const int to = ::open(f->where.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (to < 0) fail(EscapeForMessage(f->given) + ": cannot write: " + Reason(errno));
    std::string reason;
    const bool ok = CopyFile(f->fd, to, reason);
    if (::close(to) != 0 && ok) reason = Reason(errno);
    if (!ok || !reason.empty()) fail(EscapeForMessage(f->given) + ": cannot write: " + reason);
    Drop(*f);
  }
  for (const Placed& p : placed)
    if (!p.backup.empty()) ::unlink(p.backup.c_str());
  for (const std::unique_ptr<File>& f : files_) {
    if (!f->id) continue;
    Forget(gTempFiles, *f->id);
    f->id.reset();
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
  if (r.kind != Kind::kRename) return;
  // The folder must take a new file: make one and remove it again.
  StagedOutput probe;
  probe.Begin(path);
}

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

void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes) {
  StagedOutput out;
  out.Write(path, bytes);
  out.Commit();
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

}  // namespace wd::tools
