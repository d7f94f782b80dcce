/*
 * Builds the help texts that concern scripts as a whole rather than the options of one command.
 * Two of the four are fixed text. The other two share one path: a raw string with a placeholder
 * gets the machine keys spliced in and the list of entries appended, and the help for a directive
 * is then cut out of that finished text. The cut goes by a heading and the first blank line after
 * it, so the code depends on the layout of the raw string. The assembled texts are built anew on
 * each call.
 */
#include "tools/help/format_help.h"

#include <algorithm>
#include <vector>

#include "host/entry_catalog.h"
#include "tools/help/entry_help.h"
#include "tools/machine/machine_settings.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

// The functions below search this text, so parts of its layout are fixed. The line `@MACHINE@`,
// without indent, is replaced as a whole; the heading `DIRECTIVES` must end its line; and that
// section may hold no blank line, since the first one ends the excerpt. As a raw string it keeps
// backslashes as typed, so `\xNN` prints just so, but a closing parenthesis directly followed by a
// double quote would end the literal.
constexpr const char* kFormat = R"(CALL SCRIPTS
  One entry call or directive a line. `#` starts a comment (but not inside "text");
  blank lines are ignored.

  ENTRY ARG ...       an entry's name as in the entry table, then its arguments in the
                      order the entry declares them:  Line 10 20 300 400

ARGUMENTS
  A word              decimal, 0x hexadecimal or hexadecimal ending in h, -32768 to
                      65535:  12  -5  0x3FF  3FFh  (every number of a script, .machine and
                      .handshake included, and the flags take these forms)
  A far pointer is one token of:
    "text"            placed as a counted string or a C string, whichever the entry reads.
                      Escapes \\  \"  \xNN; a byte below 20h or from 7Fh up is written as
                      \xNN. \~ marks the characters up to the next \~ (bit 7 set, drawn
                      with a bar above): "\~RESET\~" is "\xD2\xC5\xD3\xC5\xD4". The
                      bytes reach the driver unchanged.
    bytes(0F A0 ..)   raw bytes in hex
    words(1 -2 0x30)  16-bit little-endian words. A list must hold what the entry reads:
                      PlotPoints count points (a 0 0 pair ends it early), a bitmap rows
                      x rowBytes bytes, a C string its zero, a counted string its length
    @name             zeroed memory for an out-argument (a word, a byte or a CaptureInfo),
                      printed after the call as name=value
    SEG:OFF           a raw far pointer in hex, as A000:0000

OUTPUT
  A call with a result prints `EntryName -> value`: words and bytes in decimal, a far
  pointer as SEG:OFF in hex. Its out-arguments follow, one a line, as `name=value`: a
  segment (capSeg) in hex as capseg=9BFFh, a CaptureInfo as SEG:OFF,BYTESPERROW, as in
  info=9BFF:0000,128, other words and bytes in decimal. Text the driver
  prints through DOS appears where it is printed.

DIRECTIVES
  .handshake MAGIC    runs the load handshake with this HostMagic and prints
                      `.handshake -> RESIDENTSIZE` (paragraphs, in hex: E42h), then the
                      InterfaceRecord's words as the handshake left them: DriverCode=13,
                      EntryTablePtr=SEG:OFF, HostMagic=A55Bh, ColorCount=16. Before the first call that finds
                      no handshake run yet, the handshake runs with A55Ah.
  .png FILE           a PNG of the screen as it is at this point: rows 0-767, 16 colours
                      with the standard EGA/VGA palette, a pixel's palette index being
                      its four plane bits (plane 0 is bit 0)
  .png FILE offscreen the same of the display memory past row 767 (the arrow cursor's
                      save-under and the saved region live there)
  .dump KIND FILE     KIND is one of
                        planes     the plane bytes of rows 0-767: plane 0, 1, 2, then 3,
                                   98304 bytes each (byte 128*y + x/8, bit 7 leftmost)
                        offscreen  the display memory past row 767, plane 0 to 3 likewise
                        capture    the 16384 bytes of the capture buffer
                        trace      the adapter's port writes so far, one a line
                                   ("out8 3C4 02", "out16 3CE 0F05"), each call's writes
                                   after a comment line naming it
  .machine KEY=VALUE ...
                      the stand-in PC the script runs on, before the first call and
                      .handshake; render, trace and view take the same as flags
                      (--planes 96, --no-mode-5d, ...), which win key by key:
@MACHINE@
  .pause [NOTE]       a stop for `wd1024 view`, which runs on to the next .png or .pause
                      when Enter is pressed and shows the NOTE (one word or "text");
                      render and trace pass over it
  A file name is relative to the current folder; write it as "text" if it has spaces.
  A PNG's name ends in .png, unless it names a device, a FIFO or - (standard output).

FILES
  The script `-` is standard input. A line holds at most 1 MiB, a script 1 GiB.
  Every file a run writes (-o, .png, .dump, --frames) waits until the whole script ran
  and every write succeeded; then all take their places together. After an error, or
  when the run is interrupted (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ), none
  is written and nothing of the user's changed. A regular file is written to a temporary
  file beside it and renamed into place, keeping its mode; a symbolic link is followed
  and stays a link; a file with other hard links is rewritten in place; a device, a
  FIFO, - and /dev/stdout are written straight through and never replaced. A read-only
  file is refused unless --force. --frames over an earlier run's folder removes its
  later frames. With -o - what the calls print goes to stderr.

ERRORS
  Every line is checked before anything runs. An unknown entry, a wrong argument count
  or a bad number or token prints `FILE:LINE: reason` on stderr, one line per mistake,
  and ends with exit status 2, as does a step that fails while running; an unreadable
  script prints `FILE: reason`. A file that cannot be written, a write error on
  standard output and running out of memory end with exit status 1. Success is exit
  status 0.
)";

// What a first script gets wrong most often.
constexpr const char* kFirstSteps = R"(FIRST STEPS
  The clip window starts as 0 0 0 0, which holds host point (0, 0) alone: nothing else
  shows until the script calls SetClipWindow (and SetOrigin), as in
      OpenGraphics @capseg 1 @status
      SetClipWindow 0 0 1023 767
      SetOrigin 0 0
  Drawing never replaces a pixel's colour. OpenGraphics leaves the OR mode, in which a
  drawn pixel ORs its colour's planes into the screen (colour 1 over colour 2 gives 3);
  SetXorMode and SetXorMonoMode invert instead, EraseBox makes pixels 0 again.
  Colours are numbers 0-15, shown in the PNG by the EGA/VGA palette: 0 black, 1 blue,
  2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9-14 the light
  colours, 15 white. The driver swaps 7 and 8: SetColor 7 draws dark grey (index 8) and
  SetColor 8 light grey (index 7).
  Screen x runs 0-1023 left to right and y 0-767 top to bottom. Entries take host
  coordinates, which the clip window, origin and Scale map to the screen; SaveRegion and
  CaptureRows take screen pixels.
  Text and TextCStr place y on the bottom row of the 8 x 8 cell (the descender row), not
  the top: capitals stand on the row above it. They draw only at Scale 1; TextCStr draws
  up to maxLen + 1 characters. StrokeText places y on the baseline.
)";

}  // namespace

// Works on a copy of kFormat: the keys are indented and put in place of the marker first, then the
// entries are appended. DirectiveHelp searches the same result, so a change to the headings or
// blank lines here changes what it cuts out.
std::string ScriptFormatHelp() {
  std::string format = kFormat;
  // The machine keys, indented under their directive.
  std::string keys;
  const std::string_view all = MachineKeysHelp();
  // Takes one line a turn. The text has to end in a newline, because the step to the next line
  // starts from the newline just found.
  for (size_t pos = 0; pos < all.size();) {
    const size_t end = all.find('\n', pos);
    // The indent goes before an empty line as well, so the keys can never bring two newlines in a
    // row into the section, which would cut DirectiveHelp's excerpt short.
    keys += "    " + std::string(all.substr(pos, end - pos)) + "\n";
    pos = end + 1;
  }
  // The 10 covers the nine characters of the marker and its newline. Each key line brings its own
  // newline, so `.pause` still starts on a fresh line. Without the marker, find would give npos
  // and replace would throw std::out_of_range.
  format.replace(format.find("@MACHINE@\n"), 10, keys);
  std::string text = format;
  text +=
      "\nENTRIES\n"
      "  Arguments in declaration order: a plain name takes a number, @name an out-argument,\n"
      "  \"name\" a text, name(..) a list as bytes(..) or words(..). `wd1024 help ENTRY` tells\n"
      "  what each argument means, with an example.\n";
  // Goes through the slots from 0 to kSlotCount - 1, so the listing keeps the order of the slots
  // and an entry added to the catalogue needs no change here.
  for (int slot = 0; slot < host::kSlotCount; ++slot) text += "  " + EntrySynopsis(slot) + "\n";
  return text;
}

std::string DirectiveHelp(std::string_view directive) {
  // The directives are told together, each beside the others: the section DIRECTIVES.
  const std::vector<std::string_view> names = DirectiveNames();
  // The name must match exactly, with its case and its leading dot. A stranger gets an empty
  // string, which the caller can tell from help, since the section found below always holds at
  // least its heading.
  if (std::find(names.begin(), names.end(), directive) == names.end()) return "";
  // Cuts from the finished text, not from kFormat, so that the machine keys stand in the excerpt
  // in place of the marker.
  const std::string format = ScriptFormatHelp();
  // With its newline the search finds the heading alone and not the word inside a sentence.
  const size_t begin = format.find("DIRECTIVES\n");
  size_t end = format.find("\n\n", begin);
  // Keeps the first of the two newlines, so the excerpt ends in exactly one: with the heading at
  // 100 and the pair at 900, 901 + 0 - 100 = 801 characters are taken, the last being the newline
  // at 900. Were no blank line to follow, the rest of the text would be taken.
  return format.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

// The view refers to a string literal, so it stays valid for the whole run and nobody has to free
// it.
std::string_view FirstStepsHelp() { return kFirstSteps; }

// The directives are listed by hand here, while DirectiveHelp asks DirectiveNames(), so a new
// directive has to be added to this text separately.
std::string_view HelpTopicsHelp() {
  return "HELP TOPICS\n"
         "  wd1024 help script      the call-script format: arguments, output, directives, files,\n"
         "                          errors and every entry's arguments\n"
         "  wd1024 help ENTRY       one entry: its arguments' meaning, result, changes and an\n"
         "                          example (wd1024 help DrawArc; the case does not matter)\n"
         "  wd1024 help .DIRECTIVE  one directive: .handshake, .png, .dump, .machine, .pause\n"
         "  wd1024 help COMMAND     one command's options, as COMMAND --help\n"
         "  wd1024 help trace-output  what each block of a trace holds, in text and JSON lines\n"
         "  wd1024 help keys        the viewer's keys and what its status lines show\n";
}

}  // namespace wd::tools
