/*
 * Draws a progress line on the terminal and erases it before other text appears there. Tick()
 * leads to Update(), which decides by the clock whether to draw. Text sent through Errors() passes
 * Buffer, which calls Hide() before handing the characters to the stream's own buffer. The line
 * itself is written straight to err_, past Buffer, so drawing it does not trigger an erase. Both
 * paths share shown_, which tells whether there is a line to remove.
 */
#include "tools/cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace wd::tools {
namespace {

constexpr std::chrono::milliseconds kDefaultDelay{2000};
constexpr std::chrono::milliseconds kRedrawEvery{250};

std::chrono::milliseconds Delay() {
  const char* text = std::getenv("WD1024_PROGRESS_DELAY_MS");
  if (text == nullptr || *text == '\0') return kDefaultDelay;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  // Trailing text, as in "2s", or a negative number gives the default; 0 is accepted and lets the
  // first tick draw.
  if (*end != '\0' || ms < 0) return kDefaultDelay;
  return std::chrono::milliseconds(ms);
}

}  // namespace

// Passes everything on to standard error's own buffer, erasing the progress line first.
class Progress::Buffer : public std::streambuf {
 public:
  Buffer(Progress& owner, std::streambuf* to) : owner_(owner), to_(to) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    owner_.Hide();
    return to_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    owner_.Hide();
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  Progress& owner_;
  std::streambuf* to_;
};

bool ProgressWanted(const std::ostream& err) {
  // Only the program's own standard error: a stream of a test or of the fuzzer is no terminal.
  return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

Progress::Progress(std::ostream& err, bool enabled, std::string command)
    : err_(err),
      enabled_(enabled),
      command_(std::move(command)),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_),
      delay_(Delay()) {
  if (!enabled_) return;
  buffer_ = std::make_unique<Buffer>(*this, err.rdbuf());
  wrapped_ = std::make_unique<std::ostream>(buffer_.get());
}

Progress::~Progress() {
  Hide();
  if (wrapped_) wrapped_->flush();
}

void Progress::Update(size_t callsDone) {
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < delay_) return;
  // The redraw interval counts only while the line shows, so after Hide() the next tick past the
  // delay draws at once.
  if (shown_ && now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const auto rate = static_cast<unsigned long long>(seconds > 0 ? callsDone / seconds : 0);
  char line[160];
  // The percentage is rounded down, 2 of 3 calls giving 66%, and a total of 0 gives 100% instead
  // of a division by zero. The closing escape clears what a longer earlier line left behind.
  std::snprintf(line, sizeof line, "\r%s: %zu of %zu calls (%zu%%), %llu calls/s\033[K",
                command_.c_str(), callsDone, total_,
                total_ ? callsDone * 100 / total_ : size_t{100}, rate);
  if (other_) other_->flush();
  err_ << line;
  err_.flush();
  shown_ = true;
}

void Progress::Hide() {
  if (!shown_) return;
  shown_ = false;
  err_ << "\r\033[K";
  err_.flush();
}

}  // namespace wd::tools
