#include "tools/output/file_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tools/output/temp_file.h"

namespace wd::tools::staging {

int OpenFile(const std::string& path, int flags, mode_t mode) {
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
bool CopyBytes(int from, int to, off_t at, std::string& reason, bool* readFailed) {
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

}  // namespace wd::tools::staging
