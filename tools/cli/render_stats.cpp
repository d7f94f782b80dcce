/*
 * Adds up the adapter accesses of each entry and formats them as a table. Add() accumulates into
 * one row per slot as calls are made; Table() prints the rows that have calls and sums them into a
 * last row. Table() changes no counts, so it can be called at any point.
 */
#include "tools/cli/render_stats.h"

#include <cstdio>

namespace wd::tools {
namespace {

std::string FormatRow(std::string_view name, uint64_t calls, const machine::AdapterCounters& c) {
  char buf[160];
  // A string_view need not end in a zero byte, so its length is passed as the precision. The
  // column widths must stay equal to those of the heading in Table().
  std::snprintf(buf, sizeof buf, "%-18.*s %7llu %14llu %14llu %12llu %11llu\n",
                static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(c.windowReads),
                static_cast<unsigned long long>(c.windowWrites),
                static_cast<unsigned long long>(c.portWrites),
                static_cast<unsigned long long>(c.portReads));
  return buf;
}

}  // namespace

void EntryStats::Add(int slot, const machine::AdapterCounters& cost) {
  // A slot outside the table is dropped entirely, so its cost is missing from the total too.
  if (slot < 0 || slot >= host::kSlotCount) return;
  Row& r = rows_[slot];
  ++r.calls;
  r.cost.windowReads += cost.windowReads;
  r.cost.windowWrites += cost.windowWrites;
  r.cost.portWrites += cost.portWrites;
  r.cost.portReads += cost.portReads;
}

std::string EntryStats::Table() const {
  char head[160];
  std::snprintf(head, sizeof head, "%-18s %7s %14s %14s %12s %11s\n", "entry", "calls",
                "window reads", "window writes", "port writes", "port reads");
  std::string text = head;
  Row total;
  for (int slot = 0; slot < host::kSlotCount; ++slot) {
    const Row& r = rows_[slot];
    // The test is on calls, not cost: an entry that was called but made no access still gets its
    // row.
    if (r.calls == 0) continue;
    text += FormatRow(host::kEntryCatalog[slot].name, r.calls, r.cost);
    total.calls += r.calls;
    total.cost.windowReads += r.cost.windowReads;
    total.cost.windowWrites += r.cost.windowWrites;
    total.cost.portWrites += r.cost.portWrites;
    total.cost.portReads += r.cost.portReads;
  }
  text += FormatRow("total", total.calls, total.cost);
  return text;
}

}  // namespace wd::tools
