// Call scripts: one entry call or directive a line, read into a list of steps that a replayer
// runs through the host harness. The reader checks every line against the entry catalog, so a
// script that reads without errors can be replayed without argument mistakes.
//
//   # comment
//   OpenGraphics @cap 1 @status     # entry name, then its arguments in declaration order
//   SetColor 0x0C
//   Text "R1\x80" 10 20
//   .png build/step.png
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/entry_catalog.h"
#include "host/harness.h"
#include "tools/machine_settings.h"
#include "tools/picture.h"

namespace wd::tools {

// How an argument was written, which also says how the replayer supplies it.
enum class ArgForm : uint8_t {
  Number,  // a word, pushed as it is
  Text,    // "text": placed as the counted string or C string the entry reads
  Bytes,   // bytes(..): placed as given
  Words,   // words(..): placed as little-endian words
  Out,     // @name: zeroed memory the entry writes, printed after the call
  Raw,     // SEG:OFF: a far pointer passed through untouched
};

struct Arg {
  ArgForm form = ArgForm::Number;
  host::ArgKind kind = host::ArgKind::Word;  // what the entry expects here
  uint16_t word = 0;                         // Number
  std::vector<uint8_t> memory;               // what is placed in host memory (not Number, Raw)
  std::string name;                          // Out
  host::FarAddr far{};                       // Raw
};

struct Call {
  int slot = 0;
  std::vector<Arg> args;
};

enum class DumpKind : uint8_t { Planes, Offscreen, Capture, Trace };

// `.handshake MAGIC`: runs the load handshake with that HostMagic.
struct HandshakeDirective {
  uint16_t magic = 0xA55A;
};
// `.png FILE [offscreen]`: the screen, or the display memory past it, as it is at this point.
struct PngDirective {
  std::string path;
  PictureRows rows = PictureRows::Screen;
};
// `.dump planes|offscreen|capture|trace FILE`.
struct DumpDirective {
  DumpKind kind = DumpKind::Planes;
  std::string path;
};

// `.pause [NOTE]`: a place where the viewer stops when it runs on; the command line passes it.
struct PauseDirective {
  std::string note;
};

// `.machine KEY=VALUE ...`: conditions of the stand-in PC, before the first call; the replayer
// builds its PC with them (Script::machine holds them all).
struct MachineDirective {
  MachineSettings settings;
};

using Action = std::variant<Call, HandshakeDirective, PngDirective, DumpDirective, PauseDirective,
                            MachineDirective>;

struct Step {
  int line = 0;
  std::string text;  // the line without its comment, trimmed
  Action action;
};

struct Script {
  std::string file;
  std::vector<Step> steps;
  MachineSettings machine;  // of every `.machine` line

  bool HasCalls() const;
  bool UsesTrace() const;  // some `.dump trace` asks for the port-write trace
};

struct ScriptError {
  std::string file;
  int line = 0;  // 0: the error concerns the whole file
  std::string reason;

  std::string Message() const;  // "FILE:LINE: reason", or "FILE: reason" for line 0
};

struct ReadResult {
  Script script;
  std::vector<ScriptError> errors;
  bool ok() const { return errors.empty(); }
};

// Reads a script from text; `file` names it in the steps and error messages.
ReadResult ParseScript(std::string_view text, const std::string& file);
// Reads a script from a file. An unreadable file is one error with line 0.
ReadResult ReadScriptFile(const std::string& path);

// Name of a dump kind as the directive spells it.
std::string_view DumpKindName(DumpKind kind);

// The default HostMagic of the automatic handshake.
inline constexpr uint16_t kDefaultHostMagic = 0xA55A;

}  // namespace wd::tools
