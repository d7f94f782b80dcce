// What the command line tells about each entry: a one-line summary, each argument's meaning
// and unit, the result, what the call changes, and one example line of a call script. The
// argument names themselves come from the entry catalogue.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "driver/entry_table.h"

namespace wd::tools {

struct EntryHelp {
  Slot slot;
  std::string_view summary;
  std::array<std::string_view, 8> args;  // meaning and unit, in declaration order
  std::string_view result;               // empty for an entry without a result
  std::string_view changes;              // the state the call leaves changed
  std::string_view example;              // one line of a call script
};

// The help of an entry, or nullptr.
const EntryHelp* FindEntryHelp(std::string_view name);

// How an argument is written in a script line: `x0`, `@capSeg`, `"string"`, `points(..)`.
std::string ArgumentSpelling(int slot, int arg);

// `Name arg arg ... -> result`, the entry's line in the listing of every entry.
std::string EntrySynopsis(int slot);

// The page `wd1024 help ENTRY` prints.
std::string EntryHelpPage(int slot);

// " (did you mean `Line`?)" for a name near an entry's, or "".
std::string EntryDidYouMean(std::string_view word);

// `Line takes 4 arguments (x0 y0 x1 y1), got 3`.
std::string ArgumentCountMessage(int slot, size_t given);

}  // namespace wd::tools
