#include "machine/x86_cpu.h"

#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "machine/pc.h"

namespace wd::machine {
namespace {

// The guest's linear address space: the 1 MB, and the 64 KB above it that FFFF:0010 to
// FFFF:FFFF reach, which alias 0000:0000 to 0000:FFEF as on a PC with the A20 line off.
constexpr uint64_t kWrapBytes = 0x10000;
constexpr uint64_t kGuestBytes = kMemoryBytes + kWrapBytes;
constexpr uint64_t kPage = 0x1000;
// The page below the window. Its reads take the slow path too (see OnReadTrap), so that a
// word or dword read straddling 9FFFFh/A0000h is seen whole.
constexpr uint64_t kBelowWindow = kWindowLinear - kPage;

constexpr uint32_t kFlagCarry = 0x0001;
constexpr uint32_t kCr0ProtectionEnable = 0x0001;
constexpr uint8_t kOpcodeInt = 0xCD;
constexpr uint8_t kOpcodeHlt = 0xF4;

std::string Hex(uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::string At(uint16_t cs, uint16_t ip) { return Hex(cs, 4) + ":" + Hex(ip, 4); }

// The registers the stand-in's services take and give, as Unicorn names them.
constexpr int kServiceRegs[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX,
                                UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI,
                                UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_FLAGS};
constexpr int kServiceRegCount = sizeof kServiceRegs / sizeof kServiceRegs[0];
// The registers a far call takes from and gives back to the PC, in the order of Run's lists.
constexpr int kCallRegs[] = {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS,
                             UC_X86_REG_SP, UC_X86_REG_AX, UC_X86_REG_DX, UC_X86_REG_FLAGS};
constexpr int kCallRegCount = sizeof kCallRegs / sizeof kCallRegs[0];

// Unicorn, loaded when the first processor is made rather than linked: only the image driver
// needs it, and binding its symbols at every start of the program took milliseconds of each
// run that never uses it.
struct Unicorn {
  decltype(&::uc_open) open;
  decltype(&::uc_close) close;
  decltype(&::uc_mem_map_ptr) mem_map_ptr;
  decltype(&::uc_mmio_map) mmio_map;
  decltype(&::uc_mem_protect) mem_protect;
  decltype(&::uc_hook_add) hook_add;
  decltype(&::uc_hook_del) hook_del;
  decltype(&::uc_reg_read) reg_read;
  decltype(&::uc_reg_write) reg_write;
  decltype(&::uc_reg_read_batch) reg_read_batch;
  decltype(&::uc_reg_write_batch) reg_write_batch;
  decltype(&::uc_emu_start) emu_start;
  decltype(&::uc_emu_stop) emu_stop;
  decltype(&::uc_strerror) strerror;
  decltype(&::uc_ctl) ctl;
};

// The library of the API this file is built against (libunicorn.so.2).
#define WD_STRINGIFY2(x) #x
#define WD_STRINGIFY(x) WD_STRINGIFY2(x)
constexpr const char* kUnicornLibrary = "libunicorn.so." WD_STRINGIFY(UC_API_MAJOR);

Unicorn LoadUnicorn() {
  void* lib = dlopen(kUnicornLibrary, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr)
    throw std::runtime_error(std::string("x86 processor: cannot load ") + kUnicornLibrary + ": " +
                             dlerror());
  Unicorn u{};
  const auto bind = [lib](auto& fn, const char* name) {
    void* sym = dlsym(lib, name);
    if (sym == nullptr)
      throw std::runtime_error(std::string("x86 processor: ") + kUnicornLibrary + " lacks " + name);
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
  };
  bind(u.open, "uc_open");
  bind(u.close, "uc_close");
  bind(u.mem_map_ptr, "uc_mem_map_ptr");
  bind(u.mmio_map, "uc_mmio_map");
  bind(u.mem_protect, "uc_mem_protect");
  bind(u.hook_add, "uc_hook_add");
  bind(u.hook_del, "uc_hook_del");
  bind(u.reg_read, "uc_reg_read");
  bind(u.reg_write, "uc_reg_write");
  bind(u.reg_read_batch, "uc_reg_read_batch");
  bind(u.reg_write_batch, "uc_reg_write_batch");
  bind(u.emu_start, "uc_emu_start");
  bind(u.emu_stop, "uc_emu_stop");
  bind(u.strerror, "uc_strerror");
  bind(u.ctl, "uc_ctl");
  return u;  // the library stays loaded for the program's life
}

// Loaded once, on first use, for every processor of the program.
const Unicorn& Uc() {
  static const Unicorn unicorn = LoadUnicorn();
  return unicorn;
}

}  // namespace

const char* CpuStopName(CpuStop stop) {
  switch (stop) {
    case CpuStop::kBudget:
      return "instruction budget exhausted";
    case CpuStop::kInvalidOpcode:
      return "invalid opcode";
    case CpuStop::kInterrupt:
      return "unprovided interrupt";
    case CpuStop::kUnmapped:
      return "unmapped access";
    case CpuStop::kProtectedMode:
      return "protected mode";
    case CpuStop::kHalt:
      return "halt";
    case CpuStop::kPortWidth:
      return "32-bit port access";
    case CpuStop::kWrongReturn:
      return "wrong return";
    case CpuStop::kExit:
      return "program exit";
    case CpuStop::kEngine:
      return "emulator error";
  }
  return "?";
}

struct X86Cpu::Engine {
  X86Cpu& cpu;
  Pc& pc;
  uc_engine* uc = nullptr;

  // The run in progress.
  uint64_t instructions = 0;
  bool stopped = false;  // by a hook, for `stop` and `why`
  CpuStop stop = CpuStop::kEngine;
  std::string why;
  bool exitAllowed = false;  // a program run ends at int 21h function 4Ch
  bool exited = false;
  uc_mem_type unmappedType = UC_MEM_READ_UNMAPPED;
  uint64_t unmappedAddress = 0;

  // Where a far call returns to, linear (kNoStop in a program run), and the code hook that
  // stops the run there. Unicorn's own end address is not used for it: Unicorn drops the code
  // translated at that address after every run, so each call would translate it again and the
  // translation buffer would grow with the number of calls. The hook covers that one address;
  // it stays while the calls return to the same place.
  static constexpr uint64_t kNoStop = ~uint64_t{0};
  uint64_t stopAt = kNoStop;
  uint64_t hookedAt = kNoStop;
  uc_hook stopHook = 0;

  // Per linear address: the size and instruction count of the translated block starting there
  // (bit 31 set once known), so that counting costs an array look-up per block.
  // Zeroed by calloc, which takes fresh pages for a block this large: only the pages of the
  // addresses where code runs are ever touched (the whole table is 4.4 MB).
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t[], Free> blocks{
      static_cast<uint32_t*>(std::calloc(kGuestBytes, sizeof(uint32_t)))};

  // The guest read of the window in progress. Unicorn does an unaligned read of I/O memory as
  // the two aligned reads of the same size around it; the read trap sees the guest's own access
  // first and then each of those pieces, and only the guest's bytes reach the adapter.
  struct WindowRead {
    uint64_t begin = 0, end = 0;  // the guest's bytes, linear
    uint64_t nextPiece = 0;       // where the next aligned piece starts
    int piecesLeft = 0;
    int pieceSize = 0;
  } read;

  Engine(X86Cpu& c, Pc& p) : cpu(c), pc(p) {}
  ~Engine() {
    if (uc) Uc().close(uc);
  }

  void Check(uc_err err, const char* what) {
    if (err != UC_ERR_OK)
      throw std::runtime_error(std::string("x86 processor: ") + what + ": " + Uc().strerror(err));
  }

  void Open();
  // A fresh engine on the same PC: no translated code, no pending exception.
  void Reopen() {
    Uc().close(uc);
    uc = nullptr;
    hookedAt = kNoStop;
    Open();
  }
  // Makes the run stop before the instruction at linear `at`.
  void StopAt(uint64_t at);

  uint16_t Reg16(int id) {
    uint64_t v = 0;
    Uc().reg_read(uc, id, &v);
    return static_cast<uint16_t>(v);
  }
  void SetReg16(int id, uint16_t value) {
    uint64_t v = value;
    Uc().reg_write(uc, id, &v);
  }
  bool InProtectedMode() {
    uint64_t cr0 = 0;
    Uc().reg_read(uc, UC_X86_REG_CR0, &cr0);
    return (cr0 & kCr0ProtectionEnable) != 0;
  }
  uint8_t CodeByte(uint16_t cs, uint16_t ip) { return pc.memory.Ram()[Linear(cs, ip)]; }
  std::string Here() { return At(Reg16(UC_X86_REG_CS), Reg16(UC_X86_REG_IP)); }

  void Fail(CpuStop s, std::string what) {
    if (!stopped) {
      stopped = true;
      stop = s;
      why = std::move(what);
    }
    Uc().emu_stop(uc);
  }

  // Hooks. Each is called from inside the emulator, so none may throw: a fault is recorded and
  // the run stopped, and FarCall reports it once the emulator has returned.
  static void OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* user);
  static void OnStopAddress(uc_engine* uc, uint64_t address, uint32_t size, void* user);
  static void OnInterrupt(uc_engine* uc, uint32_t intno, void* user);
  static uint32_t OnIn(uc_engine* uc, uint32_t port, int size, void* user);
  static void OnOut(uc_engine* uc, uint32_t port, int size, uint32_t value, void* user);
  static bool OnReadTrap(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                         void* user);
  static uint64_t OnWindowRead(uc_engine* uc, uint64_t offset, unsigned size, void* user);
  static void OnWindowWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value,
                            void* user);
  static bool OnWrite(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                      void* user);
  static bool OnUnmapped(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                         void* user);

  void Service(uint32_t intno);
  // Runs from seg:off until the linear address `until`; throws CpuFault for any end but that
  // one or a stop without a fault (HLT, a program's exit), which the caller tells apart.
  void Run(uint16_t seg, uint16_t off, uint64_t until);
  CpuFault Fault(uc_err err);
};

void X86Cpu::Engine::Open() {
  Check(Uc().open(UC_ARCH_X86, UC_MODE_16, &uc), "open");
  uint8_t* ram = pc.memory.Ram();
  // RAM is the address space's buffer itself: what the guest stores, the native side reads.
  Check(Uc().mem_map_ptr(uc, 0, kBelowWindow, UC_PROT_ALL, ram), "map RAM");
  Check(Uc().mem_map_ptr(uc, kBelowWindow, kPage, UC_PROT_WRITE | UC_PROT_EXEC, ram + kBelowWindow),
        "map RAM below the window");
  Check(Uc().mmio_map(uc, kWindowLinear, 0x10000, OnWindowRead, this, OnWindowWrite, this),
        "map the window");
  // Reads of the window trap first (OnReadTrap), then reach OnWindowRead.
  Check(Uc().mem_protect(uc, kWindowLinear, 0x10000, UC_PROT_WRITE), "protect the window");
  const uint64_t above = kWindowLinear + 0x10000;
  Check(Uc().mem_map_ptr(uc, above, kMemoryBytes - above, UC_PROT_ALL, ram + above), "map RAM");
  Check(Uc().mem_map_ptr(uc, kMemoryBytes, kWrapBytes, UC_PROT_ALL, ram), "map the wrap");

  uc_hook h;
  Check(Uc().hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), this, 1, 0),
        "block hook");
  Check(Uc().hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), this, 1, 0),
        "interrupt hook");
  Check(
      Uc().hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN),
      "IN hook");
  Check(Uc().hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0,
                      UC_X86_INS_OUT),
        "OUT hook");
  Check(Uc().hook_add(uc, &h, UC_HOOK_MEM_READ_PROT, reinterpret_cast<void*>(OnReadTrap), this,
                      kBelowWindow, kWindowLinear + 0xFFFF),
        "window read hook");
  // Stores into RAM bypass the address space; this tells it which pages they changed.
  if (cpu.trackWrites_)
    Check(Uc().hook_add(uc, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(OnWrite), this, 1, 0),
          "write hook");
  Check(
      Uc().hook_add(uc, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(OnUnmapped), this, 1, 0),
      "unmapped hook");
}

void X86Cpu::Engine::StopAt(uint64_t at) {
  stopAt = at;
  if (at == hookedAt) return;
  if (hookedAt != kNoStop) Check(Uc().hook_del(uc, stopHook), "remove the return hook");
  hookedAt = kNoStop;
  Check(Uc().hook_add(uc, &stopHook, UC_HOOK_CODE, reinterpret_cast<void*>(OnStopAddress), this, at,
                      at),
        "return hook");
  hookedAt = at;
  // Code already translated over that address was translated without the hook.
  Check(Uc().ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), at, at + 1),
        "drop the code at the return address");
}

// Called before the instruction at the hooked address, which then does not run: Unicorn checks
// for a stop right after a code hook.
void X86Cpu::Engine::OnStopAddress(uc_engine* uc, uint64_t address, uint32_t, void* user) {
  Engine& e = *static_cast<Engine*>(user);
  if (address == e.stopAt) Uc().emu_stop(uc);
}

void X86Cpu::Engine::OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
  Engine& e = *static_cast<Engine*>(user);
  // A block at the return address ends the call before it runs: none of it counts.
  if (address == e.stopAt) return;
  uint32_t count = 1;
  if (address < kGuestBytes) {
    uint32_t& info = e.blocks[address];
    const uint32_t key = 0x80000000u | (size << 16);
    if ((info & 0xFFFF0000u) != key) {
      uc_tb tb{};
      const uint32_t n =
          Uc().ctl(uc, UC_CTL_READ_WRITE(UC_CTL_TB_REQUEST_CACHE, 2), address, &tb) == UC_ERR_OK
              ? tb.icount
              : 1;
      info = key | (n & 0xFFFF);
    }
    count = info & 0xFFFF;
  }
  e.instructions += count;
  if (e.instructions > e.cpu.budget_)
    e.Fail(CpuStop::kBudget, "the call's budget of " + std::to_string(e.cpu.budget_) +
                                 " instructions ran out at " + e.Here());
}

void X86Cpu::Engine::OnInterrupt(uc_engine*, uint32_t intno, void* user) {
  Engine& e = *static_cast<Engine*>(user);
  const uint16_t cs = e.Reg16(UC_X86_REG_CS);
  const uint16_t ip = e.Reg16(UC_X86_REG_IP);
  if (e.InProtectedMode()) {
    e.Fail(CpuStop::kProtectedMode,
           "the guest switched to protected mode (seen at " + At(cs, ip) + ")");
    return;
  }
  // An INT n instruction leaves IP past its two bytes; an exception has no such bytes behind it.
  const uint16_t at = static_cast<uint16_t>(ip - 2);
  const bool instruction =
      e.CodeByte(cs, at) == kOpcodeInt && e.CodeByte(cs, static_cast<uint16_t>(ip - 1)) == intno;
  if (instruction && (intno == 0x21 || intno == 0x10)) {
    e.Service(intno);
    return;
  }
  e.Fail(CpuStop::kInterrupt,
         instruction ? "int " + Hex(intno, 2) + "h at " + At(cs, at) + " is not provided"
                     : "processor exception " + std::to_string(intno) + " at " + At(cs, ip));
}

void X86Cpu::Engine::Service(uint32_t intno) {
  uint64_t values[kServiceRegCount] = {};
  void* ptrs[kServiceRegCount];
  for (int i = 0; i < kServiceRegCount; ++i) ptrs[i] = &values[i];
  Uc().reg_read_batch(uc, const_cast<int*>(kServiceRegs), ptrs, kServiceRegCount);
  auto w = [&](int i) { return static_cast<uint16_t>(values[i]); };
  Regs r;
  r.ax = w(0), r.bx = w(1), r.cx = w(2), r.dx = w(3), r.si = w(4), r.di = w(5);
  r.ds = w(6), r.es = w(7);
  r.carry = (values[8] & kFlagCarry) != 0;
  const uint8_t function = r.ah();
  if (intno == 0x21)
    pc.dos.Int21(r);
  else
    pc.bios.Int10(r);
  const uint16_t out[kServiceRegCount] = {
      r.ax,
      r.bx,
      r.cx,
      r.dx,
      r.si,
      r.di,
      r.ds,
      r.es,
      static_cast<uint16_t>(r.carry ? (values[8] | kFlagCarry) : (values[8] & ~kFlagCarry))};
  for (int i = 0; i < kServiceRegCount; ++i) values[i] = out[i];
  Uc().reg_write_batch(uc, const_cast<int*>(kServiceRegs), ptrs, kServiceRegCount);
  if (intno == 0x21 && function == 0x4C) {
    if (exitAllowed) {
      exited = true;
      Uc().emu_stop(uc);
    } else {
      Fail(CpuStop::kExit, "the guest ended the program (int 21h function 4Ch) at " + Here());
    }
  }
}

uint32_t X86Cpu::Engine::OnIn(uc_engine*, uint32_t port, int size, void* user) {
  Engine& e = *static_cast<Engine*>(user);
  Adapter& a = e.pc.adapter;
  const uint16_t p = static_cast<uint16_t>(port);
  switch (size) {
    case 1:
      return a.In8(p);
    case 2: {
      const uint8_t lo = a.In8(p);
      const uint8_t hi = a.In8(static_cast<uint16_t>(p + 1));
      return static_cast<uint32_t>(lo | (hi << 8));
    }
    default:
      e.Fail(CpuStop::kPortWidth, "a 32-bit IN from port " + Hex(port, 4) + "h at " + e.Here());
      return 0xFFFFFFFFu;
  }
}

void X86Cpu::Engine::OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
  Engine& e = *static_cast<Engine*>(user);
  Adapter& a = e.pc.adapter;
  const uint16_t p = static_cast<uint16_t>(port);
  switch (size) {
    case 1:
      a.Out8(p, static_cast<uint8_t>(value));
      break;
    case 2:
      a.Out16(p, static_cast<uint16_t>(value));
      break;
    default:
      e.Fail(CpuStop::kPortWidth, "a 32-bit OUT to port " + Hex(port, 4) + "h at " + e.Here());
      break;
  }
}

bool X86Cpu::Engine::OnReadTrap(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t,
                                void* user) {
  Engine& e = *static_cast<Engine*>(user);
  WindowRead& r = e.read;
  if (r.piecesLeft > 0 && address == r.nextPiece && size == r.pieceSize) {
    --r.piecesLeft;
    r.nextPiece += static_cast<uint64_t>(size);
    return true;  // a piece of the guest's access; OnWindowRead keeps to the guest's bytes
  }
  // The guest's own access. The page below the window is plain RAM, read as such once this
  // returns; it traps only so that an access from it into the window is known here.
  r.begin = address;
  r.end = address + static_cast<uint64_t>(size);
  const uint64_t mask = static_cast<uint64_t>(size) - 1;
  if ((address & mask) != 0) {
    r.nextPiece = address & ~mask;
    r.piecesLeft = 2;
    r.pieceSize = size;
  } else {
    r.piecesLeft = 0;
  }
  return true;
}

uint64_t X86Cpu::Engine::OnWindowRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
  Engine& e = *static_cast<Engine*>(user);
  const WindowRead& r = e.read;
  uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    const uint64_t linear = kWindowLinear + offset + i;
    uint8_t b = 0xFF;  // a byte of an aligned piece that the guest did not ask for
    if (linear >= r.begin && linear < r.end)
      b = e.pc.adapter.WindowRead(static_cast<uint16_t>(offset + i));
    value |= uint64_t{b} << (8 * i);
  }
  return value;
}

void X86Cpu::Engine::OnWindowWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                                   void* user) {
  Engine& e = *static_cast<Engine*>(user);
  for (unsigned i = 0; i < size; ++i)
    e.pc.adapter.WindowWrite(static_cast<uint16_t>(offset + i),
                             static_cast<uint8_t>(value >> (8 * i)));
}

bool X86Cpu::Engine::OnWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t,
                             void* user) {
  if ((address & 0xF0000) != kWindowLinear)
    static_cast<Engine*>(user)->pc.memory.MarkWritten(static_cast<uint32_t>(address),
                                                      static_cast<uint32_t>(size));
  return true;
}

bool X86Cpu::Engine::OnUnmapped(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t,
                                void* user) {
  Engine& e = *static_cast<Engine*>(user);
  e.unmappedType = type;
  e.unmappedAddress = address;
  return false;
}

void X86Cpu::Engine::Run(uint16_t seg, uint16_t off, uint64_t until) {
  instructions = 0;
  stopped = false;
  exited = false;
  why.clear();
  read = {};
  Cpu& c = pc.cpu;
  uint64_t values[kCallRegCount] = {seg, c.ds, c.es, c.ss, c.sp, c.ax, c.dx, c.flags};
  void* ptrs[kCallRegCount];
  for (int i = 0; i < kCallRegCount; ++i) ptrs[i] = &values[i];
  Uc().reg_write_batch(uc, const_cast<int*>(kCallRegs), ptrs, kCallRegCount);
  if (until < kGuestBytes) {
    StopAt(until);
  } else {
    stopAt = kNoStop;
  }
  // In 16-bit mode Unicorn takes the start as a linear address and sets IP from it and CS. Its
  // end address is past the address space: only the hook above, a fault or a stop ends the run.
  const uint64_t begin = (uint64_t{seg} << 4) + off;
  const uc_err err = Uc().emu_start(uc, begin, kGuestBytes, 0, 0);
  for (uint64_t& v : values) v = 0;
  Uc().reg_read_batch(uc, const_cast<int*>(kCallRegs), ptrs, kCallRegCount);
  uint16_t* out[kCallRegCount] = {&c.cs, &c.ds, &c.es, &c.ss, &c.sp, &c.ax, &c.dx, &c.flags};
  for (int i = 0; i < kCallRegCount; ++i) *out[i] = static_cast<uint16_t>(values[i]);
  cpu.lastCall_ = instructions;
  cpu.total_ += instructions;
  if (!stopped && err == UC_ERR_OK && !InProtectedMode()) return;
  const CpuFault fault = Fault(err);
  // Unicorn can keep an exception pending after a fault and deliver it at the next start: a
  // fresh engine starts the next call clean. The blocks' instruction counts stay valid.
  Reopen();
  throw fault;
}

CpuFault X86Cpu::Engine::Fault(uc_err err) {
  const std::string here = Here();
  if (InProtectedMode())
    return CpuFault(CpuStop::kProtectedMode,
                    "the guest switched to protected mode (at " + here + ")");
  if (stopped) return CpuFault(stop, why);
  switch (err) {
    case UC_ERR_INSN_INVALID:
      return CpuFault(CpuStop::kInvalidOpcode, "invalid opcode at " + here);
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED: {
      const char* what = err == UC_ERR_READ_UNMAPPED    ? "read from"
                         : err == UC_ERR_WRITE_UNMAPPED ? "write to"
                                                        : "code fetched from";
      return CpuFault(CpuStop::kUnmapped, std::string(what) + " linear " + Hex(unmappedAddress, 6) +
                                              "h, outside the address space, at " + here);
    }
    case UC_ERR_FETCH_PROT:
      return CpuFault(CpuStop::kUnmapped, "code fetched from the display window at " + here);
    default:
      return CpuFault(CpuStop::kEngine,
                      std::string("the emulator stopped: ") + Uc().strerror(err) + " at " + here);
  }
}

X86Cpu::X86Cpu(Pc& pc, bool trackWrites)
    : pc_(pc), trackWrites_(trackWrites), engine_(std::make_unique<Engine>(*this, pc)) {
  if (!engine_->blocks) throw std::bad_alloc();
  engine_->Open();
}

X86Cpu::~X86Cpu() = default;

bool X86Cpu::FarCall(uint16_t seg, uint16_t off, uint16_t retSeg, uint16_t retOff, bool exitEnds) {
  Engine& e = *engine_;
  const uint64_t until = (uint64_t{retSeg} << 4) + retOff;
  e.exitAllowed = exitEnds;
  e.Run(seg, off, until);
  if (e.exited) return true;
  const Cpu& c = pc_.cpu;
  const uint16_t ip = e.Reg16(UC_X86_REG_IP);
  if (c.cs == retSeg && ip == retOff) return false;
  if ((uint64_t{c.cs} << 4) + ip == until)
    throw CpuFault(CpuStop::kWrongReturn,
                   "the call returned to " + At(c.cs, ip) + ", not to " + At(retSeg, retOff));
  Stopped();
}

void X86Cpu::RunProgram(uint16_t seg, uint16_t off) {
  Engine& e = *engine_;
  e.exitAllowed = true;
  // No return address: past the address space, so that only the exit ends the run.
  e.Run(seg, off, kGuestBytes);
  if (!e.exited) Stopped();
}

void X86Cpu::Stopped() {
  // The run ended without a fault the emulator or a hook saw: HLT, or an end of its own.
  const uint16_t cs = pc_.cpu.cs;
  const uint16_t ip = engine_->Reg16(UC_X86_REG_IP);
  const uint16_t before = static_cast<uint16_t>(ip - 1);
  if (engine_->CodeByte(cs, before) == kOpcodeHlt)
    throw CpuFault(CpuStop::kHalt, "HLT at " + At(cs, before));
  throw CpuFault(CpuStop::kEngine, "the emulator stopped at " + At(cs, ip));
}

namespace {
int UnicornReg(X86Cpu::Reg reg) {
  switch (reg) {
    case X86Cpu::Reg::kBx:
      return UC_X86_REG_BX;
    case X86Cpu::Reg::kCx:
      return UC_X86_REG_CX;
    case X86Cpu::Reg::kSi:
      return UC_X86_REG_SI;
    case X86Cpu::Reg::kDi:
      return UC_X86_REG_DI;
    case X86Cpu::Reg::kBp:
      return UC_X86_REG_BP;
  }
  return UC_X86_REG_BX;
}
}  // namespace

uint16_t X86Cpu::Register(Reg reg) const { return engine_->Reg16(UnicornReg(reg)); }
void X86Cpu::SetRegister(Reg reg, uint16_t value) { engine_->SetReg16(UnicornReg(reg), value); }

void X86Cpu::CodeChanged() {
  // A fresh engine rather than Unicorn's flush of translated code, which clears the whole code
  // buffer and takes seconds.
  engine_->Reopen();
  std::fill_n(engine_->blocks.get(), kGuestBytes, 0);
}

}  // namespace wd::machine
