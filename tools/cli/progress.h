// The progress line of a long run: on standard error, when that is a terminal, once a run has
// taken more than 2 s, `wd1024 render: 120000 of 1000000 calls (12%), 41000 calls/s`, redrawn in
// place a few times a second and erased at the end. Never in a pipe or a file. Whatever else
// the run writes to standard error goes through Errors(), which erases the line first, so that
// a warning or an error stands on a line of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace wd::tools {

// Whether `err` is the program's standard error and that is a terminal, so that a progress
// line may go there. The environment variable WD1024_PROGRESS_DELAY_MS sets how long a run goes
// before the line shows (2000 ms when not set), for tests that cannot wait that long.
bool ProgressWanted(const std::ostream& err);

class Progress {
 public:
  // Nothing is ever written when `enabled` is false.
  Progress(std::ostream& err, bool enabled, std::string command);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Standard error for everything else the run writes there.
  std::ostream& Errors() { return wrapped_ ? *wrapped_ : err_; }
  void SetTotal(size_t totalCalls) { total_ = totalCalls; }
  // A stream the run writes to the terminal besides standard error (standard output): flushed
  // before the line is drawn, so that what was written to it stands above the line.
  void SetOtherOutput(std::ostream& out) { other_ = &out; }
  // After each call, with the calls done so far.
  void Tick(size_t callsDone) {
    if (enabled_) Update(callsDone);
  }
  // Erases the line, if it shows, before the run writes to the same terminal through another
  // stream (standard output); the next tick draws it again.
  void Hide();
  bool Shown() const { return shown_; }

 private:
  class Buffer;
  void Update(size_t callsDone);

  std::ostream& err_;
  std::ostream* other_ = nullptr;
  bool enabled_;
  std::string command_;
  size_t total_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::chrono::milliseconds delay_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> wrapped_;
};

}  // namespace wd::tools
