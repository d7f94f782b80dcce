/*
 * Builds the help text for call scripts as one string: a fixed explanation of the format, followed
 * by a list of entries generated from the entry catalogue. The public function copies the fixed
 * part, adds the list's heading and walks the catalogue once, turning argument and result kinds
 * into words through two switches. A change to the catalogue therefore reaches the list by itself,
 * while the fixed part must be edited by hand when the format changes. No state is kept between
 * calls.
 */
#include "tools/format_help.h"

#include "host/entry_catalog.h"

namespace wd::tools {
namespace {

// A raw string, so backslashes and quotes print as typed; a closing parenthesis directly followed
// by a double quote would end it early. The figures for planes depend on each other: 128 bytes a
// row times 768 rows gives the 98304 bytes, and the pixel x=10, y=2 lies in byte 128*2 + 1 = 257,
// at bit 5.
constexpr const char* kFormat = R"(CALL SCRIPTS
  One entry call or directive a line. `#` starts a comment (but not inside "text");
  blank lines are ignored.

  ENTRY ARG ...       an entry's name as in the entry table, then its arguments in the
                      order the entry declares them:  Line 10 20 300 400

ARGUMENTS
  A word              decimal or 0x hexadecimal, -32768 to 65535:  12  -5  0x3FF
  A far pointer is one token of:
    "text"            placed as a counted string or a C string, whichever the entry reads.
                      Escapes \\  \"  \xNN; a byte below 20h or from 7Fh up is written as
                      \xNN. The bytes reach the driver unchanged.
    bytes(0F A0 ..)   raw bytes in hex
    words(1 -2 0x30)  16-bit little-endian words
    @name             zeroed memory for an out-argument (a word, a byte or a CaptureInfo),
                      printed after the call as name=value
    SEG:OFF           a raw far pointer in hex, as A000:0000

OUTPUT
  A call with a result prints `EntryName -> value`: words and bytes in decimal, a far
  pointer as SEG:OFF in hex. Its out-arguments follow, one a line, as `name=value`; a
  CaptureInfo prints as SEG:OFF,BYTESPERROW, as in info=9BFF:0000,128. Text the driver
  prints through DOS appears where it is printed.

DIRECTIVES
  .handshake MAGIC    runs the load handshake with this HostMagic and prints
                      `.handshake -> RESIDENTSIZE`. Before the first call that finds no
                      handshake run yet, the handshake runs with A55Ah.
  .png FILE           a PNG of the screen as it is at this point: rows 0-767, 16 colours
                      with the standard EGA/VGA palette, a pixel's palette index being
                      its four plane bits (plane 0 is bit 0)
  .dump KIND FILE     KIND is one of
                        planes     the plane bytes of rows 0-767: plane 0, 1, 2, then 3,
                                   98304 bytes each (byte 128*y + x/8, bit 7 leftmost)
                        offscreen  the display memory past row 767, plane 0 to 3 likewise
                        capture    the 16384 bytes of the capture buffer
                        trace      the adapter's port writes so far, one a line
                                   ("out8 3C4 02", "out16 3CE 0F05"), each call's writes
                                   after a comment line naming it
  .pause [NOTE]       a stop for `wd1024 view`, which runs on to the next .png or .pause
                      when Enter is pressed and shows the NOTE (one word or "text");
                      render and trace pass over it
  A file name is relative to the current folder; write it as "text" if it has spaces.
  A PNG's name ends in .png, unless it names a device, a FIFO or - (standard output).

FILES
  The script `-` is standard input. A line holds at most 1 MiB, a script 1 GiB.
  Every file a run writes (-o, .png, .dump, --frames) waits until the whole script ran
  and every write succeeded; then all take their places together. After an error, or
  when the run is interrupted (SIGINT, SIGTERM), none is written and nothing of the
  user's changed. A regular file is written to a temporary file beside it and renamed
  into place, keeping its mode; a symbolic link is followed and stays a link; a file
  with other hard links is rewritten in place; a device, a FIFO, - and /dev/stdout are
  written straight through and never replaced. With -o - what the calls print goes to
  stderr.

ERRORS
  Every line is checked before anything runs. An unknown entry, a wrong argument count
  or a bad number or token prints `FILE:LINE: reason` on stderr, one line per mistake,
  and ends with exit status 2, as does a step that fails while running; an unreadable
  script prints `FILE: reason`. A file that cannot be written, a write error on
  standard output and running out of memory end with exit status 1. Success is exit
  status 0.
)";

// Returns views of string literals, which stay valid for the whole run. The switch has no default,
// so a compiler that warns about unhandled enumerators can point out a new kind that lacks a word
// here.
std::string_view KindWord(host::ArgKind k) {
  switch (k) {
    case host::ArgKind::Word:
      return "word";
    case host::ArgKind::Int:
      return "int";
    case host::ArgKind::CountedString:
      return "counted-string";
    case host::ArgKind::CString:
      return "c-string";
    // The @ repeats the script's own @name token, marking the arguments through which an entry
    // writes a result.
    case host::ArgKind::OutWord:
      return "@out-word";
    case host::ArgKind::OutByte:
      return "@out-byte";
    case host::ArgKind::OutCaptureInfo:
      return "@out-captureinfo";
    case host::ArgKind::Points:
      return "points";
    case host::ArgKind::Bitmap:
      return "bitmap";
  }
  // Reached only by a value that no case handles; without this return, running off the end would
  // be undefined behaviour.
  return "?";
}

// The leading blanks and the arrow are part of the result, so the caller can append it without
// testing whether the entry returns anything.
std::string_view ResultWord(host::ResultKind k) {
  switch (k) {
    case host::ResultKind::Word:
      return "  -> word";
    case host::ResultKind::Byte:
      return "  -> byte";
    case host::ResultKind::FarPointer:
      return "  -> far pointer";
    // Falls to the empty string, leaving the entry's line to end after its last argument.
    case host::ResultKind::None:
      break;
  }
  return "";
}

}  // namespace

// An entry with two Word arguments and a Byte result is listed as its name followed by " word word
// -> byte".
std::string ScriptFormatHelp() {
  std::string text = kFormat;
  // The fixed text already ends in a newline, so the one at the start here makes the blank line
  // before the heading.
  text +=
      "\nENTRIES\n"
      "  Arguments in declaration order. word and int take a number; every other kind a far\n"
      "  pointer token, @name where an entry writes a result through it.\n";
  for (const host::EntryInfo& e : host::kEntryCatalog) {
    std::string line = "  " + std::string(e.name);
    // Only the first argCount elements of args are read; with a count of 0 the name stands alone.
    // The conversion to std::string is there because KindWord returns a string_view, which
    // operator+ does not join to a literal.
    for (uint8_t i = 0; i < e.argCount; ++i) line += " " + std::string(KindWord(e.args[i]));
    line += ResultWord(e.result);
    text += line + "\n";
  }
  return text;
}

}  // namespace wd::tools
