// Output files of the command line. A run's files are staged as they are made and take their
// places together only when the whole run has succeeded, so that a failure, or an interrupt,
// leaves every file the user had as it was.
//
// How a name is written:
//   - a regular file, or a name that does not exist yet: through a temporary file in the same
//     folder as the file the name leads to (symbolic links followed), renamed into place at the
//     end; the new file keeps the old one's mode;
//   - a regular file with other hard links: its contents are replaced in place at the end, so
//     that every name of it sees the new contents (its old contents copied beside it and the
//     space for the new ones reserved first, so that any failure can put the old ones back);
//   - a device, a FIFO or a socket, "-" and any name of standard output (/dev/stdout): written
//     straight through at the end, never replaced; until then the bytes wait in an unnamed
//     temporary file.
// A regular file the user may not write (its mode denies it) is refused unless
// SetReplaceReadOnly. Staged files carry the process id in their names (.NAME.tmpPID-N, and
// .NAME.oldPID-N for a replaced file's old contents); a run removes those that a process no
// longer running left in the folders it writes to.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wd::tools {

// A file that could not be written; the message names it and says why.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a replay sends the files its directives produce: one file at a time, begun, appended to
// and finished.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Begin(const std::string& path) = 0;
  virtual void Append(std::span<const uint8_t> bytes) = 0;
  virtual void Finish() = 0;
  // A whole file at once.
  void Write(const std::string& path, std::span<const uint8_t> bytes) {
    Begin(path);
    Append(bytes);
    Finish();
  }
};

// Drops every file: the viewer and the tracer only watch.
class DiscardOutput : public OutputSink {
 public:
  void Begin(const std::string&) override {}
  void Append(std::span<const uint8_t>) override {}
  void Finish() override {}
};

// Keeps each file in memory; a file written twice keeps its last contents. For tests.
class MemoryOutput : public OutputSink {
 public:
  void Begin(const std::string& path) override;
  void Append(std::span<const uint8_t> bytes) override {
    current_->insert(current_->end(), bytes.begin(), bytes.end());
  }
  void Finish() override { current_ = nullptr; }
  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Files() const { return files_; }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files_;
  std::vector<uint8_t>* current_ = nullptr;
};

// The files of one run, staged on disk until Commit. Dropping the object without Commit
// removes everything staged and changes nothing.
class StagedOutput : public OutputSink {
 public:
  StagedOutput();
  ~StagedOutput() override;
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Throw OutputError naming the file.
  void Begin(const std::string& path) override;
  void Append(std::span<const uint8_t> bytes) override;
  void Finish() override;

  // A folder files of the run go into (`--frames`). If it does not exist it is made, as a
  // hidden folder beside it, and takes its name at Commit; its parent must exist. If it exists,
  // the files in it that `owns` names (an earlier run's) and this run does not write are
  // removed at Commit, together with the other changes.
  void AddFolder(const std::string& dir, std::function<bool(std::string_view)> owns = {});

  // Puts every staged file in its place: those written straight through first, then, with the
  // interrupts held back, the renames and in-place rewrites, flushed to disk with their folders.
  // Throws OutputError at the first failure, with every file of the user's as it was. An
  // interrupt that came meanwhile also puts every file back, and then ends the program.
  // `lastOfRun`: the run has nothing left to do but end, and interrupts stay held once every
  // file is in place, so that the run then ends with its own status.
  void Commit(bool lastOfRun = false);

  // The staged files, by the names they were given, in the order staged.
  std::vector<std::string> Paths() const;
  size_t Count() const { return files_.size(); }
  // Where notes go (leftovers of earlier runs removed); standard error unless set.
  void SetNotices(std::ostream& notices) { notices_ = &notices; }

  struct File;
  struct Folder;

 private:
  void Drop(File& f);

  std::list<std::unique_ptr<File>> files_;
  // Each file once, by what it leads to (device and inode, or its absolute name).
  std::unordered_map<std::string, std::list<std::unique_ptr<File>>::iterator> byKey_;
  std::vector<std::unique_ptr<Folder>> folders_;
  File* current_ = nullptr;
  std::ostream* notices_;
};

// Checks, before a run, that `path` names something an output can be written to: not empty,
// not a folder, in a folder that exists and can be written. Throws OutputError.
void ProbeOutput(const std::string& path);
// Whether `path` is "-" or names standard output.
bool IsStandardOutput(const std::string& path);
// Whether `path` is written straight through: "-", a device, a FIFO or a socket.
bool IsSpecialOutput(const std::string& path);
// Whether `path` ends in ".png", in any case.
bool HasPngExtension(std::string_view path);

// Writes one file the same way, at once. Throws OutputError; on failure nothing is changed.
// `lastOfRun` as for StagedOutput::Commit.
void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes,
                     bool lastOfRun = false);

// Makes SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT and SIGXFSZ remove every staged file and
// folder before they end the program as they would have.
void InstallOutputCleanup();

// Whether an interrupt came after the last commit of the run had put every file in place (and
// so was held back: the run is complete).
bool InterruptHeldBack();

// Whether a regular file whose mode denies its user writing is replaced (`--force`).
void SetReplaceReadOnly(bool replace);

// Descriptors 0, 1 and 2 closed at start are opened on /dev/null the wrong way round (1 and 2
// for reading, 0 for writing), so that no file the program opens takes their numbers and a use
// of them still fails as on a closed descriptor. False when that cannot be done.
bool ReserveStandardDescriptors();

}  // namespace wd::tools
