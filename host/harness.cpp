/*
 * Loads a driver image into the memory of a PC and plays the host that calls it. Construction
 * allocates the host's block and the image's block, copies and relocates the image, and points the
 * registers at the host. The handshake must come next, because it fetches the entry table through
 * which calls by slot find their offsets. Both go through one raw far call, which builds the stack
 * frame, lets the runner execute the driver and measures how many argument bytes were removed.
 * Strings, words and buffers for the arguments come from scratch memory in the host's block.
 */
#include "host/harness.h"

#include <algorithm>
#include <string>

#include "driver/image.h"
#include "driver/platform.h"

namespace wd::host {

Harness::Harness(machine::Pc& pc) : Harness(pc, NativeImage(), MakeNativeRunner()) {}

Harness::Harness(machine::Pc& pc, const LoadModule& image, std::unique_ptr<DriverRunner> runner)
    : pc_(pc),
      runner_(std::move(runner)),
      startCs_(image.cs),
      startIp_(image.ip),
      startSs_(image.ss),
      startSp_(image.sp) {
  uint16_t err = 0, largest = 0;
  if (!pc_.dos.Allocate(kHostParagraphs, hostSeg_, err, largest))
    throw HostError("no memory for the host's block");
  // Checked in bytes, 16 to a paragraph, before the copy below, which has no bound of its own.
  if (image.bytes.size() > uint32_t{kImageBlockParagraphs} * 16)
    throw HostError("the driver image is larger than its block");
  if (!pc_.dos.Allocate(kImageBlockParagraphs, codeSeg_, err, largest))
    throw HostError("no memory for the driver image");
  // The load module goes to the start of the block, as a host loads it; each fix-up adds the
  // segment it was loaded at.
  uint8_t* ram = pc_.memory.Ram() + machine::Linear(codeSeg_, 0);
  std::copy(image.bytes.begin(), image.bytes.end(), ram);
  // Each fix-up is a byte offset into the image where a segment word lies, low byte first. With
  // codeSeg_ = 0x1234, a stored 0x0010 becomes 0x1244.
  for (const uint32_t fix : image.fixups) {
    const uint16_t relocated = static_cast<uint16_t>((ram[fix] | (ram[fix + 1] << 8)) + codeSeg_);
    ram[fix] = static_cast<uint8_t>(relocated);
    ram[fix + 1] = static_cast<uint8_t>(relocated >> 8);
  }
  pc_.cpu.ss = hostSeg_;
  pc_.cpu.sp = kStackTop;
  pc_.cpu.ds = hostSeg_;
  pc_.cpu.es = hostSeg_;
  pc_.cpu.cs = kHostCodeSeg;
}

uint16_t Harness::DataSeg() const { return static_cast<uint16_t>(codeSeg_ + kCodeSegParagraphs); }

// The record is laid directly over the PC's RAM, so a write through this reference changes what
// the driver reads. It addresses this harness's image whichever driver is currently bound.
DriverVariables& Harness::State() {
  return *reinterpret_cast<DriverVariables*>(pc_.memory.Ram() +
                                             machine::Linear(DataSeg(), kVariablesOffset));
}
const DriverVariables& Harness::State() const {
  return *reinterpret_cast<const DriverVariables*>(pc_.memory.Ram() +
                                                   machine::Linear(DataSeg(), kVariablesOffset));
}

void Harness::MakeCurrent() { platform::BindDriver(pc_, DataSeg()); }

// The end is the first byte after the range: it stops where CStringBuffer starts, 0x60 bytes on,
// and CStringBufferRange continues from there.
LinearRange Harness::VariablesRange() const {
  const uint32_t base = machine::Linear(DataSeg(), 0);
  return {base + kVariablesOffset, base + kCStringBufferOffset};
}
LinearRange Harness::CStringBufferRange() const {
  const uint32_t base = machine::Linear(DataSeg(), 0);
  return {base + kCStringBufferOffset, base + kCStringBufferOffset + kCStringBufferBytes};
}
LinearRange Harness::EntryFrameRange() const {
  const uint32_t code = machine::Linear(codeSeg_, 0);
  return {code + WD_FRAME_HOST_SS, code + WD_FRAME_END};
}
LinearRange Harness::PrivateStackRange() const {
  const uint32_t base = machine::Linear(DataSeg(), 0);
  return {base + kDataSegBytes - kStackBytes, base + kDataSegBytes};
}

void Harness::SetRecordWord(uint16_t byteOffset, uint16_t value) {
  pc_.memory.Write16(hostSeg_, static_cast<uint16_t>(kRecordOffset + byteOffset), value);
}
uint16_t Harness::RecordWord(uint16_t byteOffset) {
  return pc_.memory.Read16(hostSeg_, static_cast<uint16_t>(kRecordOffset + byteOffset));
}

// The driver gets a far pointer to the record in the host's block, segment pushed first so that
// the offset lies below it in memory. It is called at offset 0 of the code segment, and the entry
// table's address is read back from the record afterwards. The returned AX is left for the caller
// to judge.
uint16_t Harness::Handshake(uint16_t magic) {
  SetRecordWord(kRecordHostMagic, magic);
  const uint16_t words[] = {hostSeg_, kRecordOffset};
  CallResult r;
  const uint16_t popped = RawCall(codeSeg_, 0, words, &r);
  if (popped != 4)
    throw HostError("the handshake removed " + std::to_string(popped) + " bytes, not 4");
  entryTable_ = {RecordWord(kRecordEntryTableSeg), RecordWord(kRecordEntryTableOff)};
  return r.ax;
}

// Returns the argument bytes the callee removed. For words {A, B} the frame from SP up is return
// offset, return segment, B, A, with SP at sp0 - 8. A callee that removes both words ends at sp0,
// and sp0 - (sp0 - 8) - 4 gives 4, the return address not being counted. A null result is allowed.
uint16_t Harness::RawCall(uint16_t seg, uint16_t off, std::span<const uint16_t> words,
                          CallResult* result) {
  machine::Cpu& cpu = pc_.cpu;
  const uint16_t sp0 = cpu.sp;
  // The words pushed in order and then the return address, as the frame they leave in memory
  // from the new stack pointer up: stored in one go (the same words at the same addresses as
  // a push at a time).
  constexpr size_t kFrameWords = 32;
  if (words.size() + 2 <= kFrameWords) {
    uint16_t frame[kFrameWords];
    const size_t n = words.size();
    frame[0] = kReturnOffset;
    frame[1] = kHostCodeSeg;
    // Reversed, because the word pushed last has the lowest address.
    for (size_t i = 0; i < n; ++i) frame[2 + i] = words[n - 1 - i];
    cpu.sp = static_cast<uint16_t>(sp0 - 2 * (n + 2));
    pc_.memory.WriteWords(cpu.ss, cpu.sp, std::span<const uint16_t>(frame, n + 2));
  } else {
    auto push = [&](uint16_t w) {
      cpu.sp = static_cast<uint16_t>(cpu.sp - 2);
      pc_.memory.Write16(cpu.ss, cpu.sp, w);
    };
    for (const uint16_t w : words) push(w);
    push(kHostCodeSeg);
    push(kReturnOffset);
  }
  const uint16_t spCall = cpu.sp;
  if (seg != codeSeg_) throw HostError("far call outside the driver's code segment");
  cpu.ds = hostSeg_;
  cpu.es = hostSeg_;
  runner_->FarCall(pc_, seg, off, kHostCodeSeg, kReturnOffset);
  if (cpu.cs != kHostCodeSeg) throw HostError("the callee returned to the wrong segment");
  cpu.ds = hostSeg_;
  const uint16_t popped = static_cast<uint16_t>(cpu.sp - spCall - 4);
  if (result) *result = {cpu.ax, cpu.dx};
  // Leave the stack where the host had it, whatever the callee did.
  cpu.sp = sp0;
  return popped;
}

// The entry table holds one 16-bit offset per slot, so slot 3 is read 6 bytes in. The number of
// words is checked before the call and the number of bytes removed after it, since a callee that
// removes a different amount would unbalance a real host's stack.
CallResult Harness::Call(int slot, std::span<const uint16_t> words) {
  if (slot < 0 || slot >= kSlotCount) throw HostError("no slot " + std::to_string(slot));
  const unsigned argWords = kSlotArgWords[slot];
  if (words.size() != argWords)
    throw HostError(std::string(kEntryCatalog[slot].name) + " takes " + std::to_string(argWords) +
                    " words");
  if (entryTable_.seg == 0) throw HostError("the handshake has not run");
  const uint16_t off =
      pc_.memory.Read16(entryTable_.seg, static_cast<uint16_t>(entryTable_.off + 2 * slot));
  CallResult r;
  const uint16_t popped = RawCall(entryTable_.seg, off, words, &r);
  if (popped != 2 * argWords)
    throw HostError(std::string(kEntryCatalog[slot].name) + " removed " + std::to_string(popped) +
                    " bytes, not " + std::to_string(2 * argWords));
  return r;
}

// The header's CS and SS are relative to the load segment, so codeSeg_ is added to both. The whole
// register set is put back after the program exits, but what it wrote to memory stays.
void Harness::RunStandalone() {
  // DOS loads a program behind its PSP and starts it with DS = ES = PSP, on the stack and at
  // the start its header names.
  const uint16_t psp = static_cast<uint16_t>(codeSeg_ - 0x10);
  machine::Cpu& cpu = pc_.cpu;
  const machine::Cpu host = cpu;
  cpu.ds = psp;
  cpu.es = psp;
  cpu.ss = static_cast<uint16_t>(codeSeg_ + startSs_);
  cpu.sp = startSp_;
  runner_->RunProgram(pc_, static_cast<uint16_t>(codeSeg_ + startCs_), startIp_);
  cpu = host;
}

// Takes the next even offset: with scratch_ at 5 a block starts at 6. The 32-bit sum cannot wrap
// before it is compared with the limit. A request for 0 bytes reserves nothing, so the next block
// can get the same address.
FarAddr Harness::Alloc(uint16_t bytes) {
  const uint32_t start = (scratch_ + 1u) & ~1u;
  if (start + bytes > kScratchEnd) throw HostError("host scratch memory exhausted");
  scratch_ = static_cast<uint16_t>(start + bytes);
  const FarAddr a{hostSeg_, static_cast<uint16_t>(start)};
  for (uint16_t i = 0; i < bytes; ++i)
    pc_.memory.Write8(a.seg, static_cast<uint16_t>(a.off + i), 0);
  return a;
}

FarAddr Harness::PlaceBytes(std::span<const uint8_t> bytes) {
  const FarAddr a = Alloc(static_cast<uint16_t>(bytes.size()));
  WriteBytes(a, bytes);
  return a;
}

// The length byte sets the limit of 255: "AB" is stored as 2, 'A', 'B'.
FarAddr Harness::PlaceCounted(std::string_view text) {
  if (text.size() > 255) throw HostError("a counted string holds at most 255 characters");
  std::vector<uint8_t> b;
  b.push_back(static_cast<uint8_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return PlaceBytes(b);
}

// A zero byte inside the text would end the string early for its reader.
FarAddr Harness::PlaceCString(std::string_view text) {
  std::vector<uint8_t> b(text.begin(), text.end());
  b.push_back(0);
  return PlaceBytes(b);
}

// Low byte first, as the processor reads words: 0x1234 is stored as 0x34, 0x12.
FarAddr Harness::PlaceWords(std::span<const uint16_t> words) {
  std::vector<uint8_t> b;
  for (const uint16_t w : words) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
  }
  return PlaceBytes(b);
}

uint8_t Harness::ReadByte(FarAddr a) { return pc_.memory.Read8(a.seg, a.off); }
uint16_t Harness::ReadWord(FarAddr a, uint16_t byteOffset) {
  return pc_.memory.Read16(a.seg, static_cast<uint16_t>(a.off + byteOffset));
}
// Counts on from the linear address, so a read runs past the end of the segment: the second byte
// from 1234:FFFF is at 0x22340. WriteBytes instead wraps the offset to 0 within the segment.
std::vector<uint8_t> Harness::ReadBytes(FarAddr a, uint32_t count) {
  std::vector<uint8_t> out(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = pc_.memory.Read8(machine::Linear(a.seg, a.off) + i);
  return out;
}
void Harness::WriteBytes(FarAddr a, std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    pc_.memory.Write8(a.seg, static_cast<uint16_t>(a.off + i), bytes[i]);
}

}  // namespace wd::host
