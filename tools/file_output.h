// Output files of the command line. Each file is written to a temporary file in its own folder
// and renamed into place, so a failure never leaves a half-written file behind; a staged set
// of files is written only once a whole run has succeeded.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace wd::tools {

// A file that could not be written; the message names it and says why.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `bytes` to `path` through a temporary file beside it. Throws OutputError; on failure
// `path` is untouched and the temporary file is removed.
void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes);

// Where a replay sends the files its directives produce.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(const std::string& path, std::vector<uint8_t> bytes) = 0;
};

// Writes each file at once.
class ImmediateOutput : public OutputSink {
 public:
  void Write(const std::string& path, std::vector<uint8_t> bytes) override {
    WriteFileAtomic(path, bytes);
  }
};

// Keeps files in memory until Commit; a file written twice keeps its last contents. Dropping
// the object without Commit writes nothing.
class StagedOutput : public OutputSink {
 public:
  void Write(const std::string& path, std::vector<uint8_t> bytes) override;
  // Writes every staged file, in the order first staged. Throws OutputError at the first
  // failure; files written before it stay.
  void Commit();
  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Files() const { return files_; }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files_;
};

}  // namespace wd::tools
