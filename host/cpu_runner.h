// The 16-bit image run on the stand-in PC's x86 processor: every far call into the loaded
// WD1024.EXE executes its instructions, with the RAM, ports, display window, DOS and video BIOS
// of the same PC the native driver would use.
#pragma once

#include <memory>
#include <string>

#include "host/driver_runner.h"
#include "host/harness.h"
#include "host/load_module.h"
#include "machine/x86_cpu.h"

namespace wd::host {

class CpuRunner final : public DriverRunner {
 public:
  explicit CpuRunner(machine::Pc& pc, bool trackWrites = true) : pc_(pc), cpu_(pc, trackWrites) {}

  // The call or the program on the processor. Whatever stops the processor other than the
  // return (or the program's exit) becomes a HostError saying what and where, and so does a
  // return the host's compiled code does not expect: the direction flag set, or SI, DI or BP
  // changed.
  void FarCall(machine::Pc& pc, uint16_t seg, uint16_t off, uint16_t retSeg,
               uint16_t retOff) override;
  void RunProgram(machine::Pc& pc, uint16_t seg, uint16_t off) override;

  machine::X86Cpu& cpu() { return cpu_; }

 private:
  void Bind(machine::Pc& pc, uint16_t seg);

  machine::Pc& pc_;
  machine::X86Cpu cpu_;
  uint32_t calls_ = 0;
};

// How a harness runs the driver: the hosted build's entries as C++ functions, or the 16-bit
// image on the x86 processor.
enum class DriverKind : uint8_t { kNative, kImage };

// "native" or "image"; and back, false for any other name.
const char* DriverName(DriverKind kind);
bool ParseDriverName(const std::string& name, DriverKind& kind);

// WD1024.EXE: the file the environment variable WD1024_IMAGE names, else the installed one
// beside the program (../share/wd1024/WD1024.EXE from its folder) when there is one, else the
// build's.
std::string ImagePath();
// WD1024.EXE from ImagePath(); a HostError if it is missing or no executable.
LoadModule ReadImage();

// A harness on `pc` running the driver the chosen way, loading `image` when given. Otherwise
// the native driver loads the hosted build's own image (no code) and the image driver reads
// WD1024.EXE from ImagePath(); a file that is missing or no executable is a HostError. The
// native driver loaded from WD1024.EXE holds in memory all the image holds.
std::unique_ptr<Harness> MakeHarness(machine::Pc& pc, DriverKind kind,
                                     const LoadModule* image = nullptr);

// The x86 processor of a harness that runs the image, or nullptr for the native driver.
machine::X86Cpu* ImageProcessor(Harness& harness);

}  // namespace wd::host
