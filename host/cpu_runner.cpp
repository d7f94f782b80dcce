/*
 * Runs the driver image on an emulated x86 processor and lets a caller choose between that and the
 * native build. Each run first binds the hosted view of the driver's variables to the segment
 * being entered, then starts the processor and turns its faults into HostError; a far call is also
 * checked for the state its caller relies on. The remaining functions locate and read the image
 * file and build a harness with the matching runner.
 */
#include "host/cpu_runner.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "driver/image.h"
#include "driver/platform.h"
#include "host/host_error.h"
#include "host/load_module.h"

namespace wd::host {
namespace {
constexpr uint16_t kDirectionFlag = 0x0400;
}

void CpuRunner::Bind(machine::Pc& pc, uint16_t seg) {
  // Compared by address: cpu_ was constructed on pc_, so it cannot serve a call meant for another
  // PC.
  if (&pc != &pc_) throw HostError("the image's processor belongs to another PC");
  // As the native runner does: the hosted build's view of the driver's variables (which tests
  // and the command line read between calls) is this image's data segment.
  platform::BindDriver(pc, static_cast<uint16_t>(seg + kCodeSegParagraphs));
}

void CpuRunner::FarCall(machine::Pc& pc, uint16_t seg, uint16_t off, uint16_t retSeg,
                        uint16_t retOff) {
  Bind(pc, seg);
  // What a far-pascal callee keeps, set to values of this call's own, to see them kept.
  using Reg = machine::X86Cpu::Reg;
  static constexpr struct {
    Reg reg;
    const char* name;
  } kKept[] = {{Reg::kSi, "SI"}, {Reg::kDi, "DI"}, {Reg::kBp, "BP"}};
  ++calls_;
  // Call 1 sets SI, DI and BP to 3, 4 and 5, call 2 to 6, 7 and 8, so a value left from the
  // previous call or swapped between registers shows up. The check below must use the same formula
  // and the same cut to 16 bits.
  for (size_t i = 0; i < std::size(kKept); ++i)
    cpu_.SetRegister(kKept[i].reg, static_cast<uint16_t>(calls_ * 3 + i));
  try {
    cpu_.FarCall(seg, off, retSeg, retOff);
  } catch (const machine::CpuFault& f) {
    throw HostError(std::string("the image stopped the processor: ") + f.what());
  }
  // The host's compiled code counts on string instructions running upwards after a call, and
  // on its SI, DI and BP.
  if (pc.cpu.flags & kDirectionFlag)
    throw HostError("the image returned with the direction flag set");
  for (size_t i = 0; i < std::size(kKept); ++i)
    if (cpu_.Register(kKept[i].reg) != static_cast<uint16_t>(calls_ * 3 + i))
      throw HostError(std::string("the image returned with ") + kKept[i].name + " changed");
}

// No register checks follow, since a program ends by exiting and has no caller to return to.
void CpuRunner::RunProgram(machine::Pc& pc, uint16_t seg, uint16_t off) {
  Bind(pc, seg);
  try {
    cpu_.RunProgram(seg, off);
  } catch (const machine::CpuFault& f) {
    throw HostError(std::string("the image stopped the processor: ") + f.what());
  }
}

const char* DriverName(DriverKind kind) { return kind == DriverKind::kImage ? "image" : "native"; }

// On an unknown name `kind` keeps its earlier value.
bool ParseDriverName(const std::string& name, DriverKind& kind) {
  if (name == "native") {
    kind = DriverKind::kNative;
  } else if (name == "image") {
    kind = DriverKind::kImage;
  } else {
    return false;
  }
  return true;
}

std::string ImagePath() {
  // An empty variable counts as unset. A path given here is returned unchecked, so a wrong one
  // fails in ReadImage instead of falling back to another file.
  if (const char* path = std::getenv("WD1024_IMAGE"); path != nullptr && *path != '\0') return path;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed = self.parent_path() / WD_IMAGE_INSTALLED;
    // The error-code overload makes a failed lookup read as "not there", which leads to the
    // build's path, where the other overload would throw.
    if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal();
  }
  return WD_IMAGE_PATH;
}

LoadModule ReadImage() {
  const std::string path = ImagePath();
  if (!std::filesystem::exists(path))
    throw HostError("no driver image at " + path + " (make image builds it)");
  try {
    return ReadExe(path);
  } catch (const HostError& e) {
    throw HostError("the driver image " + path + ": " + e.what());
  }
}

std::unique_ptr<Harness> MakeHarness(machine::Pc& pc, DriverKind kind, const LoadModule* image) {
  if (kind == DriverKind::kNative) {
    if (image == nullptr) return std::make_unique<Harness>(pc);
    return std::make_unique<Harness>(pc, *image, MakeNativeRunner());
  }
  if (image == nullptr)
    return std::make_unique<Harness>(pc, ReadImage(), std::make_unique<CpuRunner>(pc));
  return std::make_unique<Harness>(pc, *image, std::make_unique<CpuRunner>(pc));
}

machine::X86Cpu* ImageProcessor(Harness& harness) {
  // The cast yields null for any other runner. The processor belongs to the runner the harness
  // owns, so the pointer must not outlive the harness.
  auto* runner = dynamic_cast<CpuRunner*>(&harness.Runner());
  return runner ? &runner->cpu() : nullptr;
}

}  // namespace wd::host
