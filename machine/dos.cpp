/*
 * Serves DOS memory, print and exit calls over a chain of control blocks kept in the emulated RAM
 * itself, where a program can damage it. Int21 unpacks the registers, calls Allocate, Free or
 * Resize, and logs the call with its answer. A walk starts at firstMcb_ and steps size + 1
 * paragraphs at a time until a 'Z' block; a bad signature, or reaching memoryTop_ without a 'Z',
 * means damage. Allocate and Resize merge free neighbours before they choose, so adjoining free
 * space counts as one block.
 */
#include "machine/dos.h"

namespace wd::machine {
namespace {
constexpr uint8_t kSigMiddle = 'M';
constexpr uint8_t kSigLast = 'Z';
// One pass over the offsets of a segment, so a string with no "$" still ends.
constexpr size_t kMaxPrintLength = 65536;
}  // namespace

// The control block takes one paragraph itself: firstMcb 0100h and memoryTop A000h give a free
// block of 9EFFh paragraphs.
Dos::Dos(AddressSpace& mem, uint16_t firstMcb, uint16_t memoryTop)
    : mem_(mem), firstMcb_(firstMcb), memoryTop_(memoryTop) {
  // One free block from the first control block up to the top of conventional memory.
  WriteBlock({firstMcb_, kSigLast, 0, static_cast<uint16_t>(memoryTop_ - firstMcb_ - 1)});
}

Dos::Block Dos::ReadBlock(uint16_t mcb) const {
  const uint8_t* p = mem_.Ram() + Linear(mcb, 0);
  return {mcb, p[0], static_cast<uint16_t>(p[1] | (p[2] << 8)),
          static_cast<uint16_t>(p[3] | (p[4] << 8))};
}

// Only the five header bytes are stored; the rest of the paragraph keeps what it held.
void Dos::WriteBlock(const Block& b) {
  uint8_t* p = mem_.Ram() + Linear(b.mcb, 0);
  p[0] = b.sig;
  p[1] = static_cast<uint8_t>(b.owner);
  p[2] = static_cast<uint8_t>(b.owner >> 8);
  p[3] = static_cast<uint8_t>(b.size);
  p[4] = static_cast<uint8_t>(b.size >> 8);
}

std::vector<McbInfo> Dos::Chain() const {
  std::vector<McbInfo> out;
  // Held in 32 bits so that a step past FFFFh ends the loop instead of wrapping round to low
  // memory.
  uint32_t mcb = firstMcb_;
  while (mcb < memoryTop_) {
    const Block b = ReadBlock(static_cast<uint16_t>(mcb));
    if (b.sig != kSigMiddle && b.sig != kSigLast) break;
    out.push_back({b.mcb, b.owner, b.size, b.sig == kSigLast});
    if (b.sig == kSigLast) break;
    mcb += uint32_t{b.size} + 1;
  }
  return out;
}

bool Dos::ChainIntact() const {
  uint32_t mcb = firstMcb_;
  while (mcb < memoryTop_) {
    const Block b = ReadBlock(static_cast<uint16_t>(mcb));
    // Stricter than Chain: the last block must also end exactly at memoryTop_.
    if (b.sig == kSigLast) return mcb + b.size + 1 == memoryTop_;
    if (b.sig != kSigMiddle) return false;
    mcb += uint32_t{b.size} + 1;
  }
  return false;
}

bool Dos::Coalesce() {
  uint32_t mcb = firstMcb_;
  while (mcb < memoryTop_) {
    Block b = ReadBlock(static_cast<uint16_t>(mcb));
    if (b.sig != kSigMiddle && b.sig != kSigLast) return false;
    if (b.owner == 0) {
      while (b.sig == kSigMiddle) {
        const uint32_t nextMcb = mcb + b.size + 1;
        if (nextMcb >= memoryTop_) return false;
        const Block next = ReadBlock(static_cast<uint16_t>(nextMcb));
        if (next.sig != kSigMiddle && next.sig != kSigLast) return false;
        if (next.owner != 0) break;
        // The swallowed control block's paragraph becomes usable memory, hence the + 1: free
        // blocks of 10h and 20h paragraphs merge into 31h.
        b.size = static_cast<uint16_t>(b.size + next.size + 1);
        // Taking over the signature makes the merged block the last one if it swallowed the last,
        // which also ends this inner loop.
        b.sig = next.sig;
      }
      WriteBlock(b);
    }
    if (b.sig == kSigLast) return true;
    mcb += uint32_t{b.size} + 1;
  }
  return false;
}

// The damaged flag separates a chain that could not be followed from a sound one with no such
// block; callers turn it into different error numbers.
bool Dos::FindBlock(uint16_t segment, Block& out, bool& damaged) const {
  damaged = false;
  uint32_t mcb = firstMcb_;
  while (mcb < memoryTop_) {
    const Block b = ReadBlock(static_cast<uint16_t>(mcb));
    if (b.sig != kSigMiddle && b.sig != kSigLast) {
      damaged = true;
      return false;
    }
    if (mcb + 1 == segment) {
      out = b;
      return true;
    }
    if (b.sig == kSigLast) return false;
    mcb += uint32_t{b.size} + 1;
  }
  damaged = true;
  return false;
}

// Merges neighbours in arithmetic only and leaves the headers alone, so a query does not alter the
// chain.
uint16_t Dos::LargestFree() const {
  uint16_t largest = 0;
  uint32_t run = 0;
  bool inRun = false;
  for (const McbInfo& b : Chain()) {
    if (b.owner == 0) {
      run = inRun ? run + 1 + b.size : b.size;  // neighbours merge into one block
      inRun = true;
      if (run > largest) largest = static_cast<uint16_t>(run > 0xFFFF ? 0xFFFF : run);
    } else {
      inRun = false;
    }
  }
  return largest;
}

bool Dos::Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& error, uint16_t& largest) {
  largest = 0;
  if (!Coalesce()) {
    error = DosError::kMcbDestroyed;
    return false;
  }
  uint32_t mcb = firstMcb_;
  while (mcb < memoryTop_) {
    Block b = ReadBlock(static_cast<uint16_t>(mcb));
    if (b.owner == 0) {
      if (b.size >= paragraphs) {
        // The rest takes b's signature before b becomes 'M', so splitting the last block leaves
        // the rest last. Taking 10h paragraphs from a 9EFFh block at 0100h puts the rest at 0111h
        // with size 9EEEh. A single spare paragraph becomes a free block of size 0, a header
        // alone.
        if (b.size > paragraphs) {
          // Split: the rest becomes a free block behind the new one.
          const Block rest{static_cast<uint16_t>(mcb + paragraphs + 1), b.sig, 0,
                           static_cast<uint16_t>(b.size - paragraphs - 1)};
          WriteBlock(rest);
          b.sig = kSigMiddle;
          b.size = paragraphs;
        }
        b.owner = psp_;
        WriteBlock(b);
        segment = static_cast<uint16_t>(mcb + 1);
        return true;
      }
      if (b.size > largest) largest = b.size;
    }
    if (b.sig == kSigLast) break;
    mcb += uint32_t{b.size} + 1;
  }
  error = DosError::kInsufficientMemory;
  return false;
}

bool Dos::Free(uint16_t segment, uint16_t& error) {
  Block b;
  bool damaged;
  if (!FindBlock(segment, b, damaged)) {
    error = damaged ? DosError::kMcbDestroyed : DosError::kInvalidBlock;
    return false;
  }
  b.owner = 0;
  WriteBlock(b);
  Coalesce();
  return true;
}

// Works in place and does not move the block: it can grow only into a free block directly behind
// it. On failure for lack of room, largest is the size it could reach there.
bool Dos::Resize(uint16_t segment, uint16_t paragraphs, uint16_t& error, uint16_t& largest) {
  largest = 0;
  Block b;
  bool damaged;
  if (!FindBlock(segment, b, damaged) || !Coalesce()) {
    error = damaged ? DosError::kMcbDestroyed : DosError::kInvalidBlock;
    return false;
  }
  // Coalesce may have rewritten headers since the block was found. It has also folded the free
  // space behind into one block, so a single look at the next header is enough.
  b = ReadBlock(b.mcb);
  uint32_t available = b.size;
  uint8_t tailSig = b.sig;
  if (b.sig == kSigMiddle) {
    const Block next = ReadBlock(static_cast<uint16_t>(b.mcb + b.size + 1));
    if (next.owner == 0) {
      available += uint32_t{next.size} + 1;
      tailSig = next.sig;
    }
  }
  if (paragraphs > available) {
    error = DosError::kInsufficientMemory;
    largest = static_cast<uint16_t>(available > 0xFFFF ? 0xFFFF : available);
    return false;
  }
  // A block of 10h with a free 20h behind has 31h available; asking for 18h leaves a free tail of
  // 18h, its header taking the remaining paragraph.
  if (paragraphs < available) {
    WriteBlock({static_cast<uint16_t>(b.mcb + paragraphs + 1), tailSig, 0,
                static_cast<uint16_t>(available - paragraphs - 1)});
    b.sig = kSigMiddle;
  } else {
    // The whole neighbour is absorbed, so its place in the chain, last or not, passes to this
    // block.
    b.sig = tailSig;
  }
  b.size = paragraphs;
  WriteBlock(b);
  Coalesce();
  return true;
}

void Dos::Int21(Regs& r) {
  // Arguments are saved now because the services below overwrite AX and BX with their answers.
  DosCall call{r.ah(), r.bx, r.es, false, 0, 0};
  r.carry = false;
  switch (r.ah()) {
    case 0x09: {  // print string at DS:DX up to "$"
      uint16_t off = r.dx;
      // The 16-bit off wraps to 0 within DS.
      for (size_t n = 0; n < kMaxPrintLength; ++n, ++off) {
        const char c = static_cast<char>(mem_.Read8(r.ds, off));
        if (c == '$') break;
        console_.push_back(c);
      }
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | '$');
      break;
    }
    case 0x48: {  // allocate BX paragraphs
      uint16_t seg = 0, err = 0, largest = 0;
      if (Allocate(r.bx, seg, err, largest)) {
        r.ax = seg;
      } else {
        r.ax = err;
        r.bx = largest;
        r.carry = true;
      }
      break;
    }
    case 0x49: {  // free the block at ES
      uint16_t err = 0;
      if (!Free(r.es, err)) {
        r.ax = err;
        r.carry = true;
      }
      break;
    }
    case 0x4A: {  // resize the block at ES to BX paragraphs
      uint16_t err = 0, largest = 0;
      if (!Resize(r.es, r.bx, err, largest)) {
        r.ax = err;
        if (err == DosError::kInsufficientMemory) r.bx = largest;
        r.carry = true;
      }
      break;
    }
    // Only recorded: Int21 returns as usual, and the caller has to look at Terminated.
    case 0x4C:  // terminate with return code AL
      terminated_ = true;
      exitCode_ = r.al();
      break;
    default:
      r.ax = 1;  // invalid function
      r.carry = true;
      break;
  }
  call.failed = r.carry;
  call.ax = r.ax;
  call.bxOut = r.bx;
  calls_.push_back(call);
}

}  // namespace wd::machine
