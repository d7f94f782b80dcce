// wd1024: load the driver on the stand-in PC and run the handshake.
#include <cstdio>

#include "host/harness.h"
#include "machine/pc.h"

int main() {
  wd::machine::Pc pc;
  wd::host::Harness host(pc);
  host.SetRecordWord(8, 0);
  const uint16_t resident = host.Handshake(0xA55B);
  std::printf("%s", pc.dos.Console().c_str());
  std::printf("DriverCode=%u EntryTable=%04X:%04X ColorCount=%u ResidentSize=%u\n", host.RecordWord(0),
              host.EntryTable().seg, host.EntryTable().off, host.RecordWord(8), resident);
  return 0;
}
