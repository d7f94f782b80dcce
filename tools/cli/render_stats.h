// `wd1024 render --stats`: what each entry cost over a whole script, as a table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/entry_catalog.h"
#include "machine/adapter.h"

namespace wd::tools {

class EntryStats {
 public:
  // Counts one call of `slot` with the adapter work it did.
  void Add(int slot, const machine::AdapterCounters& cost);
  // One row per entry called, in slot order, and a total row; columns are calls, window reads,
  // window writes, port writes and port reads.
  std::string Table() const;

 private:
  struct Row {
    uint64_t calls = 0;
    machine::AdapterCounters cost;
  };
  std::array<Row, host::kSlotCount> rows_{};
};

}  // namespace wd::tools
