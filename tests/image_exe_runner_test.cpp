// WD1024.EXE run by the harness on the x86 processor: a processor fault inside an entry, a
// runaway entry and a return that breaks the host's expectations (the direction flag, SI, DI,
// BP) each end the call with a
// HostError that says what happened, and the image started as a program prints its notice as
// the native driver does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/entry_table.h"
#include "driver/image_layout.h"
#include "host/cpu_runner.h"
#include "host/host_error.h"
#include "machine/pc.h"

namespace wd::host {
namespace {

// The entry stub of a slot: what a far call through the entry table reaches.
uint32_t StubLinear(const Harness& h, Slot slot) {
  return machine::Linear(h.CodeSeg(), 0) + WD_STUB_BASE +
         static_cast<uint32_t>(slot) * WD_STUB_STRIDE;
}

TEST(ImageRunner, FaultsInsideAnEntryBecomeHostErrors) {
  const struct {
    const char* name;
    std::vector<uint8_t> code;  // laid over NopEntry18's stub
    const char* says;
  } cases[] = {
      {"invalid opcode", {0x0F, 0x0B}, "invalid opcode"},
      {"runaway", {0xEB, 0xFE}, "budget"},
      {"direction flag left set", {0xFD, 0xCA, 0x06, 0x00}, "direction flag"},  // std; retf 6
      {"another interrupt", {0xCD, 0x16}, "int 16h"},
      {"SI changed", {0x46, 0xCA, 0x06, 0x00}, "SI changed"},        // inc si; retf 6
      {"BP changed", {0x31, 0xED, 0xCA, 0x06, 0x00}, "BP changed"},  // xor bp, bp; retf 6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine::Pc pc;
    std::unique_ptr<Harness> h = MakeHarness(pc, DriverKind::kImage);
    h->Handshake();
    std::copy(c.code.begin(), c.code.end(), pc.memory.Ram() + StubLinear(*h, Slot::NopEntry18));
    machine::X86Cpu* cpu = ImageProcessor(*h);
    ASSERT_NE(cpu, nullptr);
    cpu->CodeChanged();
    cpu->SetBudget(100000);
    try {
      h->Invoke(Slot::NopEntry18, 1, 2, 3);
      ADD_FAILURE() << "the call returned";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // The harness goes on: the next call runs the image as loaded.
    EXPECT_EQ(h->Invoke(Slot::GetScale).ax, 1);
  }
}

TEST(ImageRunner, StartedAsAProgramItPrintsTheNoticeAsTheNativeDriverDoes) {
  machine::Pc native, image;
  std::unique_ptr<Harness> n = MakeHarness(native, DriverKind::kNative);
  std::unique_ptr<Harness> i = MakeHarness(image, DriverKind::kImage);
  n->RunStandalone();
  i->RunStandalone();
  EXPECT_FALSE(image.dos.Console().empty());
  EXPECT_EQ(image.dos.Console(), native.dos.Console());
  EXPECT_TRUE(image.dos.Terminated());
  EXPECT_EQ(image.dos.Terminated(), native.dos.Terminated());
  EXPECT_EQ(image.dos.ExitCode(), native.dos.ExitCode());
}

}  // namespace
}  // namespace wd::host
