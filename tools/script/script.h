// Call scripts: one entry call or directive a line, checked against the entry catalog and run
// through the host harness.
//
//   # comment
//   OpenGraphics @cap 1 @status     # entry name, then its arguments in declaration order
//   SetColor 0x0C
//   Text "R1\x80" 10 20
//   .png build/step.png
//
// A script is read twice: once to check every line (Check, which keeps only a summary), and
// once more to run it, a step at a time (StepReader). Nothing of a step outlives the next one,
// so memory does not grow with the script's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/interface_record.h"
#include "host/entry_catalog.h"
#include "host/harness.h"
#include "tools/machine/machine_settings.h"
#include "tools/output/picture.h"

namespace wd::tools {

// The limits a script is held to. A longer line or a larger script is refused before anything
// runs.
inline constexpr size_t kMaxLineBytes = size_t{1} << 20;        // 1 MiB
inline constexpr uint64_t kMaxScriptBytes = uint64_t{1} << 30;  // 1 GiB

// How an argument was written, which also says how the replayer supplies it.
enum class ArgForm : uint8_t {
  Number,  // a word, pushed as it is
  Text,    // "text": placed as the counted string or C string the entry reads
  Bytes,   // bytes(..): placed as given
  Words,   // words(..): placed as little-endian words
  Out,     // @name: zeroed memory the entry writes, printed after the call
  Raw,     // SEG:OFF: a far pointer passed through untouched
};

// One argument of a call. Views point into the reader's buffers and last until the next step
// is read.
struct Arg {
  ArgForm form = ArgForm::Number;
  host::ArgKind kind = host::ArgKind::Word;  // what the entry expects here
  uint16_t word = 0;                         // Number
  std::span<const uint8_t> memory;           // what is placed in host memory (not Number, Raw)
  std::string_view name;                     // Out
  host::FarAddr far{};                       // Raw
};

// The arguments of one call: at most the eight an entry takes, kept in place.
class ArgList {
 public:
  static constexpr size_t kCapacity = 8;
  void clear() { size_ = 0; }
  void push_back(const Arg& a) { args_[size_++] = a; }
  // A new argument, filled in place.
  Arg& emplace_back() {
    Arg& a = args_[size_++];
    // Field by field: a whole Arg built aside and copied in stalls on its own stores.
    a.form = ArgForm::Number;
    a.kind = host::ArgKind::Word;
    a.word = 0;
    a.memory = {};
    a.name = {};
    a.far = {};
    return a;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Arg& operator[](size_t i) const { return args_[i]; }
  Arg& operator[](size_t i) { return args_[i]; }
  const Arg* begin() const { return args_.data(); }
  const Arg* end() const { return args_.data() + size_; }

 private:
  std::array<Arg, kCapacity> args_{};
  size_t size_ = 0;
};

struct Call {
  int slot = 0;
  ArgList args;
};

enum class DumpKind : uint8_t { Planes, Offscreen, Capture, Trace };

// `.handshake MAGIC`: runs the load handshake with that HostMagic.
struct HandshakeDirective {
  uint16_t magic = kDefaultHostMagic;
};
// `.png FILE [offscreen]`: the screen, or the display memory past it, as it is at this point.
struct PngDirective {
  std::string_view path;
  PictureRows rows = PictureRows::Screen;
};
// `.dump planes|offscreen|capture|trace FILE`.
struct DumpDirective {
  DumpKind kind = DumpKind::Planes;
  std::string_view path;
};
// `.pause [NOTE]`: a place where the viewer stops when it runs on; the command line passes it.
struct PauseDirective {
  std::string_view note;
};

// `.machine KEY=VALUE ...`: conditions of the stand-in PC, before the first call; the replayer
// builds its PC with them (Script::machine holds them all).
struct MachineDirective {
  MachineSettings settings;
};

using Action = std::variant<Call, HandshakeDirective, PngDirective, DumpDirective, PauseDirective,
                            MachineDirective>;

// One step of a script, as the reader hands it out: valid until the reader reads the next.
struct Step {
  int line = 0;
  std::string_view text;  // the line without its comment, trimmed
  Action action;
};

struct ScriptError {
  std::string file;
  int line = 0;  // 0: the error concerns the whole file
  std::string reason;

  std::string Message() const;  // "FILE:LINE: reason", or "FILE: reason" for line 0
};

// What the check of a whole script found.
struct ScriptSummary {
  std::string file;
  size_t steps = 0;
  size_t calls = 0;
  bool usesTrace = false;   // some `.dump trace` asks for the port-write trace
  size_t errors = 0;        // lines that did not read, and errors of the file itself
  MachineSettings machine;  // of every `.machine` line, the later over the earlier
  // The first line of a `.png` or `.dump` that writes to standard output ("-", /dev/stdout),
  // 0 for none: what the calls print must go elsewhere then.
  int stdoutLine = 0;

  bool ok() const { return errors == 0; }
  bool HasCalls() const { return calls != 0; }
  bool UsesTrace() const { return usesTrace; }
};

// The text of a script, handed out a line at a time, from the start again as often as asked:
// a file (read in pieces, never whole), standard input for "-" (kept in an unnamed temporary
// file as it is read, so that it can be read again), or text in memory.
class ScriptText {
 public:
  // Opens `path`; "-" is standard input. On failure `error` tells why (line 0).
  static std::unique_ptr<ScriptText> Open(const std::string& path, ScriptError& error);
  static std::unique_ptr<ScriptText> FromMemory(std::string_view text, std::string name);
  ~ScriptText();
  ScriptText(const ScriptText&) = delete;
  ScriptText& operator=(const ScriptText&) = delete;

  // The name messages give the script: its path, or "<stdin>".
  const std::string& Name() const { return name_; }

  // The next line, without its line end, and its number. False at the end, and false with
  // `error` set when the text cannot be read on (a read error, a line longer than
  // kMaxLineBytes, a script larger than kMaxScriptBytes, a file that changed since the last
  // pass). The line stays valid until the next call.
  bool NextLine(std::string_view& line, int& lineNo, ScriptError& error);
  // Starts again at the first line. False with `error` set if the file changed meanwhile.
  bool Rewind(ScriptError& error);

 private:
  ScriptText() = default;
  bool Fill(ScriptError& error);
  bool SameFile(ScriptError& error) const;

  std::string name_;
  int fd_ = -1;  // the file read, or the temporary copy of standard input
  bool ownsFd_ = false;
  int spoolFd_ = -1;  // standard input is copied here during the first pass
  bool firstPass_ = true;
  int64_t startOffset_ = 0;
  // What the file was when first read: the second pass runs only the text the first checked.
  uint64_t device_ = 0, inode_ = 0;
  int64_t size_ = 0, mtimeNs_ = 0, ctimeNs_ = 0;
  bool checkFile_ = false;
  bool started_ = false;  // a line has been read since the last rewind

  std::string_view memory_;  // FromMemory
  std::string memoryCopy_;
  std::unique_ptr<char[]> buffer_;  // kBufferBytes once the first read is made
  size_t begin_ = 0, end_ = 0;      // unread bytes of buffer_
  bool eof_ = false;
  uint64_t bytesRead_ = 0;
  int lineNo_ = 0;
  bool bomChecked_ = false;
};

// Turns lines into steps. One reader can read any number of lines; each result lasts until the
// next line is read.
class LineReader {
 public:
  LineReader();
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  enum class Result { kEmpty, kStep, kBad };
  // Reads one line. kEmpty: a blank or comment line; kStep: `step` holds it; kBad: `reason`
  // says what is wrong.
  Result Read(std::string_view line, int lineNo, Step& step, std::string& reason);

  struct Impl;  // the tokens and decoded bytes of the last line (parser.cpp)

 private:
  std::unique_ptr<Impl> impl_;
};

// Checks every line of `text` from its start, reporting each bad line to `onError` as it is
// found, and returns what it found. Leaves `text` at its end.
ScriptSummary Check(ScriptText& text, const std::function<void(const ScriptError&)>& onError);

// Opens `path` ("-": standard input) and checks every line, telling each error to `onError`;
// the text, or nullptr when it cannot be opened or a line does not read. `summary` tells what
// the check found.
std::unique_ptr<ScriptText> OpenChecked(const std::string& path, ScriptSummary& summary,
                                        const std::function<void(const ScriptError&)>& onError);

// Reads the steps of a checked script, to run them. Rewinds the text first.
class StepReader {
 public:
  // With `skipBadLines` lines that do not read are passed over; otherwise such a line (the
  // script changed since it was checked) ends the reading with an error.
  explicit StepReader(ScriptText& text, bool skipBadLines = false);

  // The next step, or nullptr at the end or on an error (then Error() is set). The step lasts
  // until the next call.
  const Step* Next();
  const ScriptError* Error() const { return error_.reason.empty() ? nullptr : &error_; }
  // The next step without moving past it: Next() then returns it again.
  const Step* Peek();

 private:
  ScriptText& text_;
  LineReader reader_;
  Step step_;
  bool skipBadLines_;
  bool peeked_ = false;
  const Step* peekedStep_ = nullptr;
  ScriptError error_;
};

// The whole check of a script in memory, with its errors, for tests and the fuzzers.
struct ReadResult {
  ScriptSummary script;
  std::vector<ScriptError> errors;
  bool ok() const { return errors.empty(); }
};
ReadResult ParseScript(std::string_view text, const std::string& file);
// The check of a file; an unreadable file is one error with line 0.
ReadResult ReadScriptFile(const std::string& path);

// Name of a dump kind as the directive spells it.
std::string_view DumpKindName(DumpKind kind);
// The directives' names as a script spells them (".handshake", ".png", ...), as the reader
// knows them.
std::vector<std::string_view> DirectiveNames();

// A token or a name as a message shows it: between backticks, control bytes and bytes from 7Fh
// up as \xNN, and cut after 60 characters with "...".
std::string QuoteForMessage(std::string_view s);
// Control bytes and bytes from 7Fh up as \xNN; cut after `cut` characters with "..." if given.
std::string EscapeForMessage(std::string_view s, size_t cut = std::string_view::npos);
// What the driver printed through DOS, for standard output: its line ends (CR LF) as they
// stand, every other byte as EscapeForMessage has it, so that no control byte reaches a terminal.
std::string EscapePrinted(std::string_view s);

// The HostMagic of the automatic handshake.
using wd::kDefaultHostMagic;

}  // namespace wd::tools
