#include "driver/entry/handshake.h"

#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/image.h"
#include "driver/interface_record.h"
#include "driver/platform.h"

namespace wd {
namespace {

void PrintNotice() {
  platform::Regs r;
  r.ax = 0x0900;
  r.ds = platform::SegCS();
  r.dx = kHeadNoticeOffset;
  platform::Int21(r);
}

// DOS starts the image as a program on the stack its header names, the driver's own stack in
// its data segment; a host calls the handshake on a stack of its own.
bool StartedByDos() { return platform::SegSS() == platform::SegData(); }

}  // namespace

uint16_t Handshake(FarPtr record) {
  const uint16_t magic = record.Word(kRecordHostMagic);
  if (magic == kHostMagicQuiet || magic == kHostMagicAnnounced)
    record.SetWordAt(kRecordColorCount, kColorCount);
  const uint16_t resident = kResidentSize;
  if (magic != kHostMagicQuiet) {
    platform::Regs r;
    r.ax = 0x4A00;
    r.es = platform::SegCS();
    r.bx = resident;
    platform::Int21(r);  // DOS's answer is not examined
    PrintNotice();
  }
  record.SetWordAt(kRecordDriverCode, kDriverCode);
  record.SetWordAt(kRecordEntryTableOff, kEntryTableOffset);
  record.SetWordAt(kRecordEntryTableSeg, platform::SegCS());
  return resident;
}

void ImageStart() {
  if (StartedByDos()) {
    // No host and no record: tell the user what this is and return to DOS.
    PrintNotice();
    platform::Regs r;
    r.ax = 0x4C00;
    platform::Int21(r);
    return;
  }
  EntryThunk<Handshake>();
}

}  // namespace wd
