/*
 * Hands out temporary descriptors and moves bytes through them with plain system calls, reporting
 * failure as a return value plus a text in `reason`; CopyFile does its writing through WriteAll.
 */
#include "tools/output/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wd::tools {

int OpenAnonymousTemp(std::string& reason) {
  const char* env = std::getenv("TMPDIR");
  const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
#ifdef O_TMPFILE
  // O_TMPFILE takes the folder, not a file name; any failure here falls through to the named way.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // A file system without unnamed files: make one with a name and remove the name at once.
  std::string name = dir + "/wd1024-XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, terminated copy.
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const int named = ::mkostemp(buf.data(), O_CLOEXEC);
  if (named < 0) {
    reason = dir + ": " + std::strerror(errno);
    return -1;
  }
  ::unlink(buf.data());
  return named;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, std::string& reason) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno; it counts as EIO, or the loop could spin forever.
    if (n <= 0) {
      reason = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CopyFile(int from, int to, std::string& reason, bool* readFailed) {
  std::vector<uint8_t> buf(256 * 1024);
  off_t at = 0;
  for (;;) {
    // Reading at `at` leaves the file position of `from` alone, wherever earlier writes put it.
    const ssize_t n = ::pread(from, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      if (readFailed) *readFailed = true;
      return false;
    }
    if (n == 0) return true;
    // `readFailed` stays untouched here, so the caller must set it false beforehand.
    if (!WriteAll(to, {buf.data(), static_cast<size_t>(n)}, reason)) return false;
    at += n;
  }
}

}  // namespace wd::tools
