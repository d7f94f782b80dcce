// What the runs of window accesses share: the halves of the window, and (machine/write_paths.h)
// a drawing write path as one operation on a cell. Private to the adapter's run files.
#pragma once

#include <cstdint>

#include "machine/adapter.h"
#include "machine/write_paths.h"

namespace wd::machine {

inline constexpr uint32_t kHalfWindow = 0x8000;

// The bookkeeping of window accesses a run does on the cells, rather than through WindowRead and
// WindowWrite, in one scope: each access stands for a read and a write, counted when the scope
// ends; the latches hold the last cell read (Latch); the cells written have their blocks marked
// (Mark, or Marks() for a loop that marks as it writes: a local base, whose byte stores the
// compiler need not take for changes to the adapter). All inline, so that it costs what the
// updates by hand cost.
class Adapter::CellBooks {
 public:
  explicit CellBooks(Adapter& a, uint64_t accesses = 0) : a_(a), accesses_(accesses) {}
  CellBooks(const CellBooks&) = delete;
  CellBooks& operator=(const CellBooks&) = delete;
  ~CellBooks() {
    a_.counters_.windowReads += accesses_;
    a_.counters_.windowWrites += accesses_;
  }
  void Count(uint64_t accesses) { accesses_ += accesses; }
  void Latch(uint32_t cell) { a_.latch_ = AsWord(cell); }
  uint8_t* Marks() const { return a_.written_.data(); }
  // Marks the display bytes first..last (inclusive), or `count` bytes `step` apart from first.
  void Mark(uint32_t first, uint32_t last) { a_.MarkWritten(first, last); }
  void Mark(uint32_t first, uint32_t count, uint32_t step) { a_.MarkWritten(first, count, step); }

 private:
  Adapter& a_;
  uint64_t accesses_;
};

}  // namespace wd::machine
