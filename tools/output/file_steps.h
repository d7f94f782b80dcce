// The file operations the staged outputs are made with, each through Ops() and each going on
// after an interrupted call or a short write.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/output/file_ops.h"

namespace wd::tools::staging {

inline std::string Reason(int err) { return std::strerror(err); }

// Calls `call` again for as long as it fails with EINTR.
template <typename Call>
auto Retry(Call call) {
  for (;;) {
    const auto r = call();
    if (!(r < 0 && errno == EINTR)) return r;
  }
}

int OpenFile(const std::string& path, int flags, mode_t mode = 0);
int CloseFile(int fd);
int SyncFile(int fd);
bool WriteBytes(int fd, const uint8_t* bytes, size_t size, off_t at, std::string& reason);
bool CopyBytes(int from, int to, off_t at, std::string& reason, bool* readFailed = nullptr);
int SyncFolder(const std::string& dir);
int OpenUnnamed(std::string& reason);
bool WritableByMode(const struct stat& st);

}  // namespace wd::tools::staging
