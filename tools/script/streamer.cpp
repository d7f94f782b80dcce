// The text of a call script, read in pieces: from a file, which is read again for the second
// pass and checked to be unchanged, or from a pipe, kept in a temporary file for the second pass.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/output/temp_file.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

// Pieces a file is read in; the buffer holds the longest line and one piece.
constexpr size_t kReadPiece = 256 * 1024;
constexpr size_t kBufferBytes = kMaxLineBytes + kReadPiece;

}  // namespace

// --- The text of a script ---

ScriptText::~ScriptText() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (spoolFd_ >= 0 && spoolFd_ != fd_) ::close(spoolFd_);
}

std::unique_ptr<ScriptText> ScriptText::FromMemory(std::string_view text, std::string name) {
  std::unique_ptr<ScriptText> t(new ScriptText());
  t->name_ = std::move(name);
  t->memoryCopy_ = std::string(text);
  t->memory_ = t->memoryCopy_;
  return t;
}

std::unique_ptr<ScriptText> ScriptText::Open(const std::string& path, ScriptError& error) {
  std::unique_ptr<ScriptText> t(new ScriptText());
  const bool standardInput = path == "-";
  t->name_ = standardInput ? "<stdin>" : path;
  error = {t->name_, 0, ""};
  if (path.empty()) {
    error.reason = "cannot read: a script needs a name";
    return nullptr;
  }
  if (standardInput) {
    t->fd_ = STDIN_FILENO;
  } else {
    t->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (t->fd_ < 0) {
      error.reason = std::string("cannot read: ") + std::strerror(errno);
      return nullptr;
    }
    t->ownsFd_ = true;
  }
  struct stat st {};
  if (::fstat(t->fd_, &st) != 0) {
    error.reason = std::string("cannot read: ") + std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    error.reason = "cannot read: it is a directory";
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(t->fd_, 0, SEEK_CUR);
    t->startOffset_ = at < 0 ? 0 : at;
    t->checkFile_ = true;
    t->device_ = st.st_dev;
    t->inode_ = st.st_ino;
    t->size_ = st.st_size;
    t->mtimeNs_ = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    t->ctimeNs_ = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  } else {
    // A pipe, a FIFO or a device reads only once: keep what is read for the second pass.
    std::string reason;
    t->spoolFd_ = OpenAnonymousTemp(reason);
    if (t->spoolFd_ < 0) {
      error.reason = "cannot keep a copy of the script: " + reason;
      return nullptr;
    }
  }
  error.reason.clear();
  return t;
}

bool ScriptText::SameFile(ScriptError& error) const {
  if (!checkFile_) return true;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_ &&
      st.st_size == size_ && st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == mtimeNs_ &&
      st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec == ctimeNs_)
    return true;
  error = {name_, 0, "the script changed while it was read; nothing was written"};
  return false;
}

bool ScriptText::Fill(ScriptError& error) {
  // Not cleared: read() fills it, and a cleared 1.3 MB buffer would touch every page of it
  // (about 320 page faults) for a script of a few kilobytes.
  if (!buffer_) buffer_.reset(new char[kBufferBytes]);
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + end_, kBufferBytes - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = {name_, 0, std::string("cannot read: ") + std::strerror(errno)};
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return SameFile(error);
    }
    if (firstPass_ && spoolFd_ >= 0) {
      std::string reason;
      if (!WriteAll(
              spoolFd_,
              {reinterpret_cast<const uint8_t*>(buffer_.get() + end_), static_cast<size_t>(n)},
              reason)) {
        error = {name_, 0, "cannot keep a copy of the script: " + reason};
        return false;
      }
    }
    end_ += static_cast<size_t>(n);
    bytesRead_ += static_cast<uint64_t>(n);
    if (bytesRead_ > kMaxScriptBytes) {
      error = {name_, lineNo_ + 1,
               "the script is larger than " + std::to_string(kMaxScriptBytes) +
                   " bytes, the most a script may hold"};
      return false;
    }
    return true;
  }
}

bool ScriptText::NextLine(std::string_view& line, int& lineNo, ScriptError& error) {
  started_ = true;
  std::string_view rest;
  size_t lineEnd = 0;  // where the line's text ends, before '\n'
  size_t next = 0;     // where the next line begins
  if (fd_ < 0) {
    // Text in memory.
    rest = memory_.substr(begin_);
    if (rest.empty()) return false;
    const size_t nl = rest.find('\n');
    lineEnd = nl == std::string_view::npos ? rest.size() : nl;
    next = nl == std::string_view::npos ? rest.size() : nl + 1;
    line = rest.substr(0, lineEnd);
    begin_ += next;
  } else {
    for (;;) {
      const char* from = buffer_.get() + begin_;
      const size_t have = end_ - begin_;
      const void* nl = have ? std::memchr(from, '\n', have) : nullptr;
      if (nl != nullptr) {
        lineEnd = static_cast<size_t>(static_cast<const char*>(nl) - from);
        next = lineEnd + 1;
        break;
      }
      if (have > kMaxLineBytes + 1) {
        error = {name_, lineNo_ + 1,
                 "the line is longer than " + std::to_string(kMaxLineBytes) +
                     " bytes, the most a line may hold"};
        return false;
      }
      if (eof_) {
        if (have == 0) return false;
        lineEnd = next = have;
        break;
      }
      if (!Fill(error)) return false;
    }
    line = std::string_view(buffer_.get() + begin_, lineEnd);
    begin_ += next;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxLineBytes) {
    error = {name_, lineNo_ + 1,
             "the line is longer than " + std::to_string(kMaxLineBytes) +
                 " bytes, the most a line may hold"};
    return false;
  }
  // An editor's UTF-8 byte order mark is not part of the first line.
  if (!bomChecked_) {
    bomChecked_ = true;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  lineNo = ++lineNo_;
  return true;
}

bool ScriptText::Rewind(ScriptError& error) {
  if (!started_) return true;
  started_ = false;
  lineNo_ = 0;
  bomChecked_ = false;
  if (fd_ < 0) {
    begin_ = 0;
    return true;
  }
  if (firstPass_ && spoolFd_ >= 0) {
    // The copy must hold all of standard input before it stands in for it.
    while (!eof_) {
      begin_ = end_;
      if (!Fill(error)) return false;
    }
    if (ownsFd_) ::close(fd_);
    fd_ = spoolFd_;
    ownsFd_ = true;
  } else if (!SameFile(error)) {
    return false;
  }
  firstPass_ = false;
  if (::lseek(fd_, spoolFd_ >= 0 ? 0 : startOffset_, SEEK_SET) < 0) {
    error = {name_, 0, std::string("cannot read it again: ") + std::strerror(errno)};
    return false;
  }
  begin_ = end_ = 0;
  eof_ = false;
  bytesRead_ = 0;
  return true;
}

}  // namespace wd::tools
