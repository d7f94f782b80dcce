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

#include "tools/output/cleanup_signals.h"
#include "tools/output/file_ops.h"
#include "tools/output/file_steps.h"
#include "tools/output/output_target.h"
#include "tools/output/staged_names.h"
#include "tools/output/temp_file.h"
#include "tools/script/script.h"

namespace wd::tools {

using namespace staging;

namespace {

namespace fs = std::filesystem;

bool gReplaceReadOnly = false;
bool gInterruptsHeld = false;  // a commit kept the cleanup signals blocked to the end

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
