/*
 * Forwards each operation to one system call through a replaceable object, with no retry or error
 * handling, so callers reach the system through Ops() and deal with errno themselves.
 */
#include "tools/output/file_ops.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace wd::tools {

int FileOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// May write fewer bytes than asked, as may Pwrite; the caller has to continue with the rest.
ssize_t FileOps::Write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }
ssize_t FileOps::Pwrite(int fd, const void* bytes, size_t size, off_t at) {
  return ::pwrite(fd, bytes, size, at);
}
ssize_t FileOps::Pread(int fd, void* bytes, size_t size, off_t at) {
  return ::pread(fd, bytes, size, at);
}
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Syncfs(int fd) { return ::syncfs(fd); }
int FileOps::Ftruncate(int fd, off_t size) { return ::ftruncate(fd, size); }
// The system call rejects a length of 0 with EINVAL, which would make Commit fail for an empty
// output rewritten in place; nothing needs reserving then, so 0 reports success.
int FileOps::Fallocate(int fd, off_t size) {
  return size == 0 ? 0 : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
}
int FileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return std::rename(from, to); }
// Fails with EEXIST when `to` is taken, where Rename would replace it; Commit relies on this to
// try the next backup name.
int FileOps::Link(const char* from, const char* to) { return ::link(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }
int FileOps::Mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileOps::Rmdir(const char* path) { return ::rmdir(path); }

namespace {
FileOps gSystemOps;
// Never null, and not owned: an object put here must outlive its use.
FileOps* gOps = &gSystemOps;
}  // namespace

FileOps& Ops() { return *gOps; }
void SetFileOps(FileOps* ops) { gOps = ops != nullptr ? ops : &gSystemOps; }

}  // namespace wd::tools
