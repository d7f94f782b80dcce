#include <string>

#include "driver/entry_table.h"
#include "driver/image.h"
#include "driver/platform.h"
#include "host/driver_runner.h"
#include "host/host_error.h"

namespace wd::host {
namespace {

class NativeRunner final : public DriverRunner {
 public:
  void Run(machine::Pc& pc, uint16_t cs, uint16_t ip) override {
    const Thunk thunk = ResolveCodeOffset(ip);
    if (thunk == nullptr) throw HostError("no routine at code offset " + std::to_string(ip));
    platform::BindDriver(pc, static_cast<uint16_t>(cs + kCodeSegParagraphs));
    pc.cpu.cs = cs;
    thunk();
  }
};

}  // namespace

std::unique_ptr<DriverRunner> MakeNativeRunner() { return std::make_unique<NativeRunner>(); }

}  // namespace wd::host
