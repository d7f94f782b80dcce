/*
 * Decides how an output name is to be written, from its text and from what stands on disk. Resolve
 * follows symbolic links one at a time and settles on a kind, a target and a key: device and inode
 * where a file exists, the absolute path where none does, "-" for standard output. OpenThrough
 * then opens the target of such a result for writing.
 */
#include "tools/output/output_target.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tools/output/file_output.h"
#include "tools/output/file_steps.h"
#include "tools/script/script.h"

namespace wd::tools::staging {

namespace fs = std::filesystem;

std::string KeyOf(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string Absolute(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) a = p;
  // Normalised by text alone, so "/work/a/../b/" becomes "/work/b" without the disk being asked; a
  // lone "/" keeps its slash.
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
      // Nothing there yet, perhaps at the end of a dangling link: the new file is then made where
      // the link points. With no inode to go by, the path serves as the key.
      if (errno != ENOENT)
        throw OutputError(EscapeForMessage(path) + ": cannot write: " + Reason(errno));
      r.kind = Kind::kRename;
      r.target = p;
      r.key = Absolute(p);
      return r;
    }
    if (S_ISLNK(st.st_mode)) {
      // Forty links are followed; a forty-first, as in a loop of links, fails with the system's
      // own ELOOP text.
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
      // A relative link counts from the link's own folder: "../b/x" read from /a/out gives
      // /a/../b/x.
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
      // A rename would give only this name the new contents and leave the other hard links on the
      // old file.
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
  // Without O_CREAT, a name that has vanished since Resolve fails here instead of becoming a new
  // file.
  const int flags = O_WRONLY | O_CLOEXEC | (S_ISREG(r.st.st_mode) ? O_TRUNC : 0);
  const int fd = OpenFile(r.target, flags);
  if (fd < 0) throw OutputError(EscapeForMessage(given) + ": cannot write: " + Reason(errno));
  return fd;
}

}  // namespace wd::tools::staging
