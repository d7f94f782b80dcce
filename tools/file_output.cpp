#include "tools/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace wd::tools {
namespace {

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty()) throw OutputError("an output file needs a name");
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path();
  const std::string base = target.filename().string();
  if (base.empty() || base == "." || base == "..")
    throw OutputError(path + ": cannot write: not a file name");

  // A hidden name in the same folder, so the rename never crosses file systems. O_EXCL keeps
  // two writers apart; the mode follows the umask like any new file.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const std::string name =
        "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    temp = (folder / name).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) throw OutputError(path + ": cannot write: " + Reason(errno));
  }
  if (fd < 0) throw OutputError(path + ": cannot write: no free temporary name");

  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      throw OutputError(path + ": cannot write: " + Reason(err));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw OutputError(path + ": cannot write: " + Reason(err));
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw OutputError(path + ": cannot write: " + Reason(err));
  }
}

void StagedOutput::Write(const std::string& path, std::vector<uint8_t> bytes) {
  for (auto& f : files_) {
    if (f.first == path) {
      f.second = std::move(bytes);
      return;
    }
  }
  files_.emplace_back(path, std::move(bytes));
}

void StagedOutput::Commit() {
  for (const auto& [path, bytes] : files_) WriteFileAtomic(path, bytes);
}

}  // namespace wd::tools
