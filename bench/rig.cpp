/*
 * Brings a driver up to an open graphics mode through its harness, and reads drawn figures back
 * from the adapter's cells as inclusive pixel runs, blanking the cells as it goes so that the next
 * figure is read alone.
 */
#include "bench/rig.h"

#include <vector>

namespace wd::bench {

DriverRig::DriverRig(host::DriverKind driver, const machine::PcConfig& config)
    : pc_(config), host_(host::MakeHarness(pc_, driver)) {
  host_->Handshake();
  const FarAddr capSeg = host_->Alloc(2);
  const FarAddr status = host_->Alloc(1);
  host_->Invoke(Slot::OpenGraphics, capSeg, 1, status);
  if (host_->ReadByte(status) != 0) throw host::HostError("OpenGraphics failed");
  host_->Invoke(Slot::SetClipWindow, 0, 0, 1023, 767);
  host_->Invoke(Slot::SetOrigin, 0, 0);
  host_->Invoke(Slot::SetColor, 15);
  // Last, so that the counts leave out the setup calls above.
  pc_.adapter.ResetCounters();
}

std::vector<RowSpan> TakeInkSpans(machine::Adapter& adapter) {
  std::vector<RowSpan> spans;
  constexpr uint32_t kRowBytes = machine::Adapter::kRowBytes;
  for (int y = 0; y < machine::Adapter::kHeight; ++y) {
    int start = -1;
    auto close = [&](int end) {
      if (start >= 0)
        spans.push_back(
            {static_cast<int16_t>(y), static_cast<int16_t>(start), static_cast<int16_t>(end)});
      start = -1;
    };
    for (uint32_t c = 0; c < kRowBytes; ++c) {
      const uint32_t addr = static_cast<uint32_t>(y) * kRowBytes + c;
      const uint32_t cell = adapter.Cell(addr);
      // A pixel is lit if any of the cell's four bytes has its bit: 0x00180000 gives 0x18, which
      // at c = 2 lights x 19 and 20, and x = 21 closes the run.
      const uint8_t any = static_cast<uint8_t>(cell | cell >> 8 | cell >> 16 | cell >> 24);
      for (int b = 0; b < 8; ++b) {
        const int x = static_cast<int>(c) * 8 + b;
        if (any & (0x80 >> b)) {
          if (start < 0) start = x;
        } else {
          close(x - 1);
        }
      }
      if (cell != 0) adapter.SetCell(addr, 0);
    }
    // A run reaching the right edge meets no dark pixel to close it.
    close(machine::Adapter::kWidth - 1);
  }
  return spans;
}

}  // namespace wd::bench
