// DOS and BIOS calls in words, as both trace formats show them.
#include "tools/trace/trace_words.h"

namespace wd::tools::trace_words {
namespace {

// Each name starts with its own space because it is glued straight onto the error number. An
// unknown code adds nothing, so the line still shows the number.
std::string DosErrorName(uint16_t error) {
  switch (error) {
    case machine::DosError::kMcbDestroyed:
      return " (memory control blocks destroyed)";
    case machine::DosError::kInsufficientMemory:
      return " (insufficient memory)";
    case machine::DosError::kInvalidBlock:
      return " (invalid block)";
    default:
      return "";
  }
}

}  // namespace

// The error text is built up front for every call, although after a successful 48h ax holds a
// segment; so only failure branches may use it.
std::string DescribeDos(const machine::DosCall& c) {
  const std::string fn = "dos " + Hex(c.function, 2) + "h ";
  const std::string error = "error " + std::to_string(c.ax) + DosErrorName(c.ax);
  switch (c.function) {
    case 0x09:
      return fn + "print string";
    case 0x48:
      if (!c.failed)
        return fn + "allocate " + Hex(c.bx, 4) + "h paragraphs -> segment " + Hex(c.ax, 4) + "h";
      return fn + "allocate " + Hex(c.bx, 4) + "h paragraphs -> " + error +
             ", largest free block " + Hex(c.bxOut, 4) + "h";
    case 0x49:
      return fn + "free segment " + Hex(c.es, 4) + "h -> " + (c.failed ? error : "done");
    case 0x4A:
      if (!c.failed)
        return fn + "resize segment " + Hex(c.es, 4) + "h to " + Hex(c.bx, 4) +
               "h paragraphs -> done";
      // The size hint follows insufficient memory alone, because DOS reports the largest possible
      // size in BX just for that error.
      return fn + "resize segment " + Hex(c.es, 4) + "h to " + Hex(c.bx, 4) + "h paragraphs -> " +
             error +
             (c.ax == machine::DosError::kInsufficientMemory
                  ? ", largest possible " + Hex(c.bxOut, 4) + "h"
                  : "");
    case 0x4C:
      return fn + "terminate";
    default:
      return fn + "(not a DOS service of the stand-in) -> " + error;
  }
}

std::string DescribeBios(const machine::BiosCall& c) {
  const std::string fn = "bios " + Hex(c.function, 2) + "h ";
  switch (c.function) {
    case 0x00:
      // Bit 7 of AL asks the BIOS to leave display memory uncleared and is no part of the mode
      // number: ax 0092h reads "set mode 12h, keep memory".
      return fn + "set mode " + Hex(c.ax & 0x7F, 2) + "h" + ((c.ax & 0x80) ? ", keep memory" : "");
    case 0x02:
      // BH is the page, DH the row and DL the column, so dx 0A05h gives row 10, column 5.
      return fn + "set cursor of page " + std::to_string(c.bx >> 8) + " to row " +
             std::to_string(c.dx >> 8) + ", column " + std::to_string(c.dx & 0xFF);
    case 0x05:
      return fn + "select page " + std::to_string(c.ax & 0xFF);
    case 0x0F:
      // This service answers in registers, hence the Out fields: axOut 5012h gives mode 12h and 80
      // columns.
      return fn + "get mode -> mode " + Hex(c.axOut & 0xFF, 2) + "h, " +
             std::to_string(c.axOut >> 8) + " columns, page " + std::to_string(c.bxOut >> 8);
    default:
      return fn + "(not a BIOS service of the stand-in)";
  }
}

}  // namespace wd::tools::trace_words
