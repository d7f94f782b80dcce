#include <string>

#include "driver/entry/thunks.h"
#include "driver/image.h"
#include "driver/platform.h"
#include "host/driver_runner.h"
#include "host/host_error.h"

namespace wd::host {
namespace {

// A thunk makes its far return itself, to the address the caller pushed; the program start
// returns from its thunk once DOS has ended it.
class NativeRunner final : public DriverRunner {
 public:
  void FarCall(machine::Pc& pc, uint16_t seg, uint16_t off, uint16_t, uint16_t) override {
    Run(pc, seg, off);
  }
  void RunProgram(machine::Pc& pc, uint16_t seg, uint16_t off) override { Run(pc, seg, off); }

 private:
  static void Run(machine::Pc& pc, uint16_t seg, uint16_t off) {
    const Thunk thunk = ResolveCodeOffset(off);
    if (thunk == nullptr) throw HostError("no routine at code offset " + std::to_string(off));
    platform::BindDriver(pc, static_cast<uint16_t>(seg + kCodeSegParagraphs));
    pc.cpu.cs = seg;
    thunk();
  }
};

}  // namespace

std::unique_ptr<DriverRunner> MakeNativeRunner() { return std::make_unique<NativeRunner>(); }

}  // namespace wd::host
