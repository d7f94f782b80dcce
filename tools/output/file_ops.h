// The file operations the output files are made with, all in one place, so that a test can make
// any one of them fail (a full disk, an I/O error, an interrupted call, a short write) and see
// that the user's files are still as they were, or all new.
//
// Each returns what the system call of its name returns and sets errno the same way.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace wd::tools {

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* bytes, size_t size);
  virtual ssize_t Pwrite(int fd, const void* bytes, size_t size, off_t at);
  virtual ssize_t Pread(int fd, void* bytes, size_t size, off_t at);
  virtual int Fsync(int fd);
  // Flushes the whole file system `fd` is on.
  virtual int Syncfs(int fd);
  virtual int Ftruncate(int fd, off_t size);
  // Reserves `size` bytes of blocks without changing the file's size.
  virtual int Fallocate(int fd, off_t size);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Link(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Mkdir(const char* path, mode_t mode);
  virtual int Rmdir(const char* path);
};

// The operations in use: the system's own unless a test put others in place.
FileOps& Ops();
// Puts `ops` in place (nullptr: the system's own again). For tests.
void SetFileOps(FileOps* ops);

}  // namespace wd::tools
