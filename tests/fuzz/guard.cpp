#include "tests/fuzz/guard.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "driver/entry_table.h"
#include "driver/image.h"
#include "driver/variables.h"
#include "host/entry_catalog.h"
#include "tests/fuzz/slot_rules.h"

namespace wd::fuzz {
namespace {

constexpr uint32_t kBdaBegin = 0x400;
constexpr uint32_t kBdaEnd = 0x500;
// 400h paragraphs of 16 bytes are the 4000h bytes of kCaptureBytes, so the two constants have to
// change together.
constexpr uint16_t kCaptureParagraphs = 0x400;
constexpr uint32_t kCaptureBytes = 0x4000;
constexpr uint32_t kCaptureRowBytes = 128;
// 128 rows of 128 bytes fill the buffer's 4000h bytes exactly, so a row count capped here can't
// grant a range beyond it.
constexpr uint32_t kCaptureMaxRows = 128;
constexpr uint8_t kGraphicsModeNumber = 0x5D;
constexpr int32_t kScreenRight = 1023;
constexpr int32_t kScreenBottom = 767;
// The banner's cells: 61 characters of 8 pixels from column 0, cell rows 21 to 28.
constexpr int32_t kBannerRight = 61 * 8 - 1;
constexpr int32_t kBannerTop = 21;
constexpr int32_t kBannerBottom = 28;
// Bitmap text puts a character's overbar two rows above its cell, whose top row is the highest
// the clip test lets through.
constexpr int32_t kOverbarRows = 2;

// Pads with zeros to at least `digits`; a wider value is printed whole, so Hex(0x12345) gives
// 12345 and not 2345.
std::string Hex(uint32_t v, int digits = 4) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

uint32_t Paragraphs(uint16_t seg) { return uint32_t{seg} << 4; }

// Segment 0 stands for a block that isn't held and adds nothing. With `bytes` 0 the range is empty
// and permits nothing.
void AddBlock(std::vector<LinearRange>& r, uint16_t seg, uint32_t bytes) {
  if (seg != 0) r.push_back({Paragraphs(seg), Paragraphs(seg) + bytes});
}

// Looks at address bits 16 to 19 only, so each offset of the 64K window segment passes.
bool InWindow(uint32_t linear) { return (linear & 0xF0000) == machine::kWindowLinear; }

// First element in [begin, end) where a and b differ, or end.
template <class T>
uint32_t FirstDifference(const T* a, const T* b, uint32_t begin, uint32_t end) {
  // Callers may pass a begin beyond end, as when permitted ranges overlap; that counts as no
  // difference.
  if (begin >= end) return end;
  // Equal stretches are by far the common case, so the element loop runs only once a difference is
  // known to exist.
  if (std::memcmp(a + begin, b + begin, (end - begin) * sizeof(T)) == 0) return end;
  for (uint32_t i = begin; i < end; ++i)
    if (a[i] != b[i]) return i;
  return end;
}

bool Allocates(int slot) {
  return slot == static_cast<int>(Slot::OpenGraphics) ||
         slot == static_cast<int>(Slot::AllocBuffers);
}

// Where a variable lies in DriverVariables: its offset and size.
struct FieldSpan {
  size_t offset, size;
};
#define WD_AT(expr) \
  FieldSpan { offsetof(DriverVariables, expr), sizeof(std::declval<DriverVariables&>().expr) }

// The driver's variables the guard compares, each with the group a slot's rule names.
struct FieldCheck {
  const char* name;
  uint32_t group;
  int32_t (*get)(const DriverFields&);
  FieldSpan at;
};

#define WD_FIELD(group, expr)                                                                     \
  FieldCheck {                                                                                    \
#expr, group, [](const DriverFields& f) { return static_cast<int32_t>(f.expr); }, WD_AT(expr) \
  }

constexpr FieldCheck kFields[] = {
    WD_FIELD(kFieldCursorPos, draw.CursorX),
    WD_FIELD(kFieldCursorPos, draw.CursorY),
    WD_FIELD(kFieldCursorShown, draw.CursorShown),
    WD_FIELD(kFieldCursorStyle, draw.CursorStyle),
    WD_FIELD(kFieldCursorStyle, draw.CrosshairSize),
    WD_FIELD(kFieldColor, draw.Color),
    WD_FIELD(kFieldColor, display.PlaneMask),
    WD_FIELD(kFieldScale, draw.Scale),
    WD_FIELD(kFieldTableFactor, draw.ScaleTableFactor),
    WD_FIELD(kFieldCurPos, draw.CurX),
    WD_FIELD(kFieldCurPos, draw.CurY),
    WD_FIELD(kFieldClip, draw.ClipLeft),
    WD_FIELD(kFieldClip, draw.ClipTop),
    WD_FIELD(kFieldClip, draw.ClipRight),
    WD_FIELD(kFieldClip, draw.ClipBottom),
    WD_FIELD(kFieldOrigin, draw.OriginX),
    WD_FIELD(kFieldOrigin, draw.OriginY),
    WD_FIELD(kFieldSaved, draw.Saved.Color),
    WD_FIELD(kFieldSaved, draw.Saved.Scale),
    WD_FIELD(kFieldSaved, draw.Saved.CurX),
    WD_FIELD(kFieldSaved, draw.Saved.CurY),
    WD_FIELD(kFieldSaved, draw.Saved.ClipLeft),
    WD_FIELD(kFieldSaved, draw.Saved.ClipTop),
    WD_FIELD(kFieldSaved, draw.Saved.ClipRight),
    WD_FIELD(kFieldSaved, draw.Saved.ClipBottom),
    WD_FIELD(kFieldSaved, draw.Saved.OriginX),
    WD_FIELD(kFieldSaved, draw.Saved.OriginY),
    WD_FIELD(kFieldBlocks, draw.ScaleTableSeg),
    WD_FIELD(kFieldBlocks, draw.ScaleTableParagraphs),
    WD_FIELD(kFieldBlocks, display.CaptureBufferSeg),
    WD_FIELD(kFieldGraphics, draw.GraphicsOpen),
    WD_FIELD(kFieldGraphics, draw.SavedVideoMode),
    WD_FIELD(kFieldGraphics, draw.SavedVideoPage),
    WD_FIELD(kFieldRegion, draw.RegionSaved),
    WD_FIELD(kFieldRegion, cursor.Region.rows),
    WD_FIELD(kFieldRegion, cursor.Region.granule),
    WD_FIELD(kFieldRegion, cursor.Region.offset),
    WD_FIELD(kFieldRegion, cursor.Region.width),
    WD_FIELD(kFieldArrow, cursor.Arrow.rows),
    WD_FIELD(kFieldArrow, cursor.Arrow.granule),
    WD_FIELD(kFieldArrow, cursor.Arrow.offset),
    WD_FIELD(kFieldArrow, cursor.Arrow.width),
    WD_FIELD(kFieldBank, display.BankState),
    WD_FIELD(kFieldGraphics, display.SingleBank),
    WD_FIELD(kFieldRaster, display.RasterOp),
    WD_FIELD(kFieldSymbolSet, text.AlternateSymbolFlag),
};

#undef WD_FIELD

// The variables kFields leaves to other checks: the ColorMap, compared whole by CheckState; the
// CStringBuffer, host memory that the C-string entries may write; and the spare bytes that keep
// the words after them aligned, which the driver neither reads nor writes.
constexpr FieldSpan kComparedOtherwise[] = {WD_AT(display.ColorMap), WD_AT(CStringBuffer),
                                            WD_AT(draw.Spare), WD_AT(draw.Saved.Spare),
                                            WD_AT(text.Spare)};

#undef WD_AT

// Whether the two lists together name every byte of DriverVariables once: sorted by offset,
// each field starts where the one before ends, and the last ends at the record's end. A field
// added to the driver's variables fails the build until it is compared or listed above.
constexpr bool CoversDriverVariables() {
  constexpr size_t kCount = std::size(kFields) + std::size(kComparedOtherwise);
  std::array<FieldSpan, kCount> spans{};
  size_t n = 0;
  for (const FieldCheck& f : kFields) spans[n++] = f.at;
  for (const FieldSpan& f : kComparedOtherwise) spans[n++] = f;
  std::sort(spans.begin(), spans.end(),
            [](const FieldSpan& a, const FieldSpan& b) { return a.offset < b.offset; });
  size_t end = 0;
  for (const FieldSpan& f : spans) {
    if (f.offset != end) return false;
    end = f.offset + f.size;
  }
  return end == sizeof(DriverVariables);
}
static_assert(CoversDriverVariables(),
              "the guard's field list misses a variable of DriverVariables or names one twice");

}  // namespace

// The pixels of screen row `row` that the rectangles hold, as one mask byte per display byte of
// the row (bit 7 the leftmost pixel).
void Guard::RowMask(const std::vector<Rect>& rects, int32_t row, uint8_t (&mask)[kRowBytes]) {
  std::memset(mask, 0, sizeof mask);
  // Rectangles are inclusive on all four edges and may overlap, since their bits are ORed into the
  // same mask.
  for (const Rect& r : rects) {
    if (row < r.top || row > r.bottom) continue;
    // Clamping to the row keeps the byte indexes inside the mask; a rectangle wholly left or right
    // of the row ends up with left > right and is skipped.
    const int32_t left = std::max<int32_t>(r.left, 0);
    const int32_t right = std::min<int32_t>(r.right, kRowBytes * 8 - 1);
    if (left > right) continue;
    // For pixels 10 to 20, left % 8 is 2 and gives 3F in byte 1, and right % 8 is 4 and gives F8
    // in byte 2.
    const uint8_t leftMask = static_cast<uint8_t>(0xFF >> (left % 8));
    const uint8_t rightMask = static_cast<uint8_t>(0xFF << (7 - right % 8));
    const int32_t first = left / 8, last = right / 8;
    // When both edges fall in one byte the masks have to be ANDed: pixels 2 to 5 give 3F & FC =
    // 3C, where ORing them would allow all eight pixels.
    if (first == last) {
      mask[first] |= static_cast<uint8_t>(leftMask & rightMask);
      continue;
    }
    mask[first] |= leftMask;
    for (int32_t b = first + 1; b < last; ++b) mask[b] = 0xFF;
    mask[last] |= rightMask;
  }
}

// A second memory on which CheckDos replays the call's DOS services. The adapter is declared first
// because the address space is constructed from it.
struct Guard::Model {
  machine::Adapter adapter{0x18000};
  machine::AddressSpace memory{adapter};
};

Guard::Guard() : model_(std::make_unique<Model>()) {}
// Defined here, where Model is a complete type, as the unique_ptr needs that to destroy it.
Guard::~Guard() = default;

// Builds the frame from its lowest address up, low byte first: return offset, return segment, then
// the argument words from last to first. The first word, pushed first, ends up highest: words 1
// and 2 give the return address, then 02 00 01 00.
std::vector<uint8_t> Guard::Frame(std::span<const uint16_t> words) {
  std::vector<uint8_t> f;
  auto put = [&f](uint16_t w) {
    f.push_back(static_cast<uint8_t>(w));
    f.push_back(static_cast<uint8_t>(w >> 8));
  };
  put(host::Harness::kReturnOffset);
  put(host::Harness::kHostCodeSeg);
  for (size_t i = words.size(); i-- > 0;) put(words[i]);
  return f;
}

// Has to run before any other method that touches the machine, as it sets the pointers they use;
// pc and host must outlive that use. The written marks are cleared along with the copying, because
// they stand for what changed since the baseline.
void Guard::Rebase(machine::Pc& pc, const host::Harness& host) {
  pc_ = &pc;
  host_ = &host;
  const uint8_t* ram = pc_->memory.Ram();
  ram_.assign(ram, ram + machine::kMemoryBytes);
  display_ = pc_->adapter.Memory();
  pc_->adapter.ClearWrittenBlocks();
  pc_->memory.ClearWrittenPages();
}

// Stores the byte in RAM and in the baseline alike, so that a change made by the host is never
// charged to the entry.
void Guard::HostWrite(uint32_t linear, uint8_t value) {
  // Wraps addresses past the end of memory to its start, which works because kMemoryBytes is a
  // power of two.
  linear &= machine::kMemoryBytes - 1;
  pc_->memory.Ram()[linear] = value;
  ram_[linear] = value;
}

// Takes in the pages written through the address space since the marks were last cleared. It
// belongs before the entry runs: afterwards it would adopt the entry's own writes too, and
// CheckHostMemory would have nothing left to find.
void Guard::AdoptHostWrites() {
  const auto& written = pc_->memory.WrittenPages();
  constexpr uint32_t kPage = machine::AddressSpace::kPageBytes;
  for (uint32_t p = 0; p < written.size(); ++p)
    if (written[p]) std::memcpy(ram_.data() + p * kPage, pc_->memory.Ram() + p * kPage, kPage);
  pc_->memory.ClearWrittenPages();
}

// Expects SS:SP as they are before the host pushes the frame, since it works out the frame's place
// by counting down from SP.
void Guard::BeforeCall(const CallContext& call) {
  slot_ = call.slot;
  words_ = call.words;
  hostWrites_ = call.hostWrites;
  const machine::Cpu& cpu = pc_->cpu;
  // The frame the host pushes, taken into the baseline: the entry must leave it as pushed.
  const std::vector<uint8_t> frame = Frame(words_);
  // Offsets are kept to 16 bits, here and for each byte below, so a frame wraps within the stack
  // segment as the pushes do. Two argument words make 8 bytes, so SP 0100 gives low 00F8.
  const uint16_t low = static_cast<uint16_t>(cpu.sp - frame.size());
  for (size_t i = 0; i < frame.size(); ++i)
    ram_[machine::Linear(cpu.ss, static_cast<uint16_t>(low + i))] = frame[i];
  frameBegin_ = machine::Linear(cpu.ss, low);
  frameEnd_ = frameBegin_ + static_cast<uint32_t>(frame.size());
  // The out-arguments as the slot declares them and the words place them.
  out_.clear();
  const host::EntryInfo& info = host::kEntryCatalog[static_cast<size_t>(slot_)];
  // w counts words and i counts arguments. They drift apart because a far pointer takes two words,
  // its segment first and then its offset.
  size_t w = 0;
  for (uint8_t i = 0; i < info.argCount; ++i) {
    if (!host::IsFarPointer(info.args[i])) {
      ++w;
      continue;
    }
    // Only pointers the entry writes through are recorded. A call given fewer words than the
    // catalog declares simply has no out-bytes for the ones left off.
    if (OutArgumentBytes(info.args[i]) > 0 && w + 1 < words_.size()) {
      const uint16_t seg = words_[w], off = words_[w + 1];
      for (uint16_t k = 0; k < OutArgumentBytes(info.args[i]); ++k) {
        // The offset wraps inside the segment: a word at offset FFFF has its second byte at offset
        // 0 of the same segment.
        const uint16_t o = static_cast<uint16_t>(off + k);
        const uint32_t lin = machine::Linear(seg, o);
        // The display address is worked out now, under the banks in force before the call, because
        // the entry may leave others selected.
        out_.push_back(
            {lin, i, InWindow(lin) ? pc_->adapter.WindowToDisplay(static_cast<uint16_t>(lin)) : 0});
      }
    }
    w += 2;
  }
  // The counters and call records keep growing from call to call, so the values noted here mark
  // where this call's share begins.
  counters_ = pc_->adapter.Counters();
  dosCalls_ = pc_->dos.Calls().size();
  biosCalls_ = pc_->bios.Calls().size();
  before_ = ReadDriverFields(*host_);
  modeBefore_ = DriverMode(before_);
  chain_ = pc_->dos.Chain();
  // These are reset for each call because CheckDos can return before it sets them, and
  // CheckHostMemory reads them regardless.
  modelRan_ = false;
  dosExcused_ = false;
  dosParagraphs_.clear();
}

// The part of the CaptureBuffer this call may use as scratch, derived from the slot's rule and the
// argument words. Only a buffer held before the call counts; one allocated during it gets no
// rights here.
std::vector<LinearRange> Guard::CaptureRights() const {
  std::vector<LinearRange> r;
  const uint16_t cap = before_.display.CaptureBufferSeg;
  if (cap == 0) return r;
  // Words the call did not supply read as 0, which leaves the cases below to be decided without an
  // index check in each.
  const auto word = [this](size_t i) -> uint16_t { return i < words_.size() ? words_[i] : 0; };
  uint32_t bytes = 0;
  switch (RuleFor(slot_).capture) {
    case CaptureUse::kNone:
      break;
    case CaptureUse::kSpanTable:
      bytes = kCaptureBytes;
      break;
    case CaptureUse::kWideFill: {
      // WideLine (x0, y0, x1, y1, w, mode) and WideLineRel (dx, dy, w, mode): only a filled
      // line in a direction other than horizontal, vertical or 45 degrees has a span table.
      const bool rel = slot_ == static_cast<int>(Slot::WideLineRel);
      // The difference is cut to 16 bits before it is read as signed, so x0 = FFFF and x1 = 1 give
      // dx = 2. The relative form has its deltas in the words already.
      const int32_t dx = rel ? static_cast<int16_t>(word(0))
                             : static_cast<int16_t>(static_cast<uint16_t>(word(2) - word(0)));
      const int32_t dy = rel ? static_cast<int16_t>(word(1))
                             : static_cast<int16_t>(static_cast<uint16_t>(word(3) - word(1)));
      const uint8_t mode = static_cast<uint8_t>(word(rel ? 3 : 5));
      // Deltas (6, 4) with a nonzero mode grant the whole buffer; (5, -5), (0, 9) or mode 0 grant
      // nothing.
      if (mode != 0 && dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy)) bytes = kCaptureBytes;
      break;
    }
    case CaptureUse::kOrient: {
      // The orientation is the low byte of the last word, wherever the slot's argument list ends.
      // Values 1 to 7 grant the buffer; 0 and anything above 7 do not.
      const uint8_t orientation =
          static_cast<uint8_t>(word(words_.empty() ? 0 : words_.size() - 1));
      if (orientation >= 1 && orientation <= 7) bytes = kCaptureBytes;
      break;
    }
    case CaptureUse::kRows:
      // The second word is the row count: 20 rows grant 2560 bytes, and 200 rows are capped at 128
      // and grant the full 16384.
      bytes = std::min<uint32_t>(word(1), kCaptureMaxRows) * kCaptureRowBytes;
      break;
  }
  AddBlock(r, cap, bytes);
  return r;
}

// Collects the places in RAM that may differ after the call. It needs the results of CheckDos, and
// it mixes the variables from before the call with those of now, because some rights depend on
// blocks the call allocated. The ranges may overlap.
std::vector<LinearRange> Guard::AllowedHostRanges() const {
  const uint16_t permissions = RuleFor(slot_).permissions;
  const DriverFields now = ReadDriverFields(*host_);
  std::vector<LinearRange> r = hostWrites_;
  for (const OutByte& b : out_) {
    // The buffer's segment is written only when a buffer is held after the call.
    if (Allocates(slot_) && b.arg == 0 && now.display.CaptureBufferSeg == 0) continue;
    // Out-bytes inside the window land in display memory and are judged by CheckDisplayMemory.
    if (!InWindow(b.linear)) r.push_back({b.linear, b.linear + 1});
  }
  // The driver's own variables (the state check judges them field by field), its stack and the
  // entry frame where the image keeps the caller's registers. No entry stores on the host's
  // stack below the call's frame.
  for (const host::LinearRange& own :
       {host_->VariablesRange(), host_->PrivateStackRange(), host_->EntryFrameRange()})
    r.push_back({own.begin, own.end});
  for (const LinearRange& c : CaptureRights()) r.push_back(c);
  if (permissions & kMayWriteScaleTable) {
    // SetScale may rewrite the table that was already held. Other slots with this permission may
    // fill a table only if none was held before the call.
    if (slot_ == static_cast<int>(Slot::SetScale)) {
      AddBlock(r, before_.draw.ScaleTableSeg, before_.draw.ScaleTableParagraphs * 16u);
    } else if (before_.draw.ScaleTableSeg == 0) {
      // A table allocated by this call is filled with its indices.
      AddBlock(r, now.draw.ScaleTableSeg, now.draw.ScaleTableParagraphs * 16u);
    }
  }
  if (permissions & kMayCallBios) r.push_back({kBdaBegin, kBdaEnd});
  if (permissions & kMayWriteCStringBuffer) {
    const host::LinearRange buffer = host_->CStringBufferRange();
    r.push_back({buffer.begin, buffer.end});
  }
  // These ranges stand in for the replayed memory, which CheckHostMemory doesn't use for an
  // excused call.
  if (dosExcused_) {
    // The host pointed an out-argument at memory DOS manages during the call: which control
    // blocks DOS then wrote, and where, depends on when the entry wrote it.
    for (const uint32_t p : dosParagraphs_) r.push_back({p, p + 16});
    // A block's data starts one paragraph after its control block, hence mcb + 1; owner 0 marks it
    // free.
    for (const machine::McbInfo& b : chain_)
      if (b.owner == 0) AddBlock(r, static_cast<uint16_t>(b.mcb + 1), b.size * 16u);
  }
  // A range near the top could reach past the end of memory; cutting it keeps the comparisons and
  // copies within both arrays.
  for (LinearRange& x : r) x.end = std::min(x.end, machine::kMemoryBytes);
  // The walk in CheckHostMemory goes through the ranges once from low to high and relies on this
  // order.
  std::sort(r.begin(), r.end(),
            [](const LinearRange& a, const LinearRange& b) { return a.begin < b.begin; });
  return r;
}

// Names the place of an address for a message, using the blocks and chain as they were before the
// call. Narrower places are tried first: the frame lies inside the host block, and the driver's
// two buffers are also blocks of the chain.
std::string Guard::Describe(uint32_t linear) const {
  const uint32_t host = Paragraphs(host_->HostSeg());
  const uint16_t cap = before_.display.CaptureBufferSeg;
  const uint16_t table = before_.draw.ScaleTableSeg;
  std::string where;
  if (linear >= frameBegin_ && linear < frameEnd_) {
    where = "the call's frame, byte " + std::to_string(linear - frameBegin_);
  } else if (linear >= host && linear < host + 0x10000) {
    where = "host block offset " + Hex(linear - host);
  } else if (linear >= Paragraphs(host_->CodeSeg()) &&
             linear < Paragraphs(host_->CodeSeg()) + host::Harness::kImageBlockParagraphs * 16u) {
    where = "driver image offset " + Hex(linear - Paragraphs(host_->CodeSeg()));
  } else if (cap && linear >= Paragraphs(cap) && linear < Paragraphs(cap) + kCaptureBytes) {
    where = "CaptureBuffer offset " + Hex(linear - Paragraphs(cap));
  } else if (table && linear >= Paragraphs(table) &&
             linear < Paragraphs(table) + before_.draw.ScaleTableParagraphs * 16u) {
    where = "ScaleTable offset " + Hex(linear - Paragraphs(table));
  } else {
    for (const machine::McbInfo& b : chain_) {
      if (linear >= Paragraphs(b.mcb) && linear < Paragraphs(b.mcb) + 16)
        where = "MCB " + Hex(b.mcb);
      if (linear >= Paragraphs(b.mcb) + 16 && linear < Paragraphs(b.mcb) + 16 + b.size * 16u)
        where = (b.owner ? "block owned by " + Hex(b.owner) : std::string("free memory")) + " at " +
                Hex(b.mcb + 1);
    }
    // Only addresses that no block covers get here; below 500h lie the interrupt vectors, up to
    // 3FFh, and the BIOS data area.
    if (where.empty())
      where = linear < 0x500 ? "interrupt table or BIOS data" : "memory outside DOS";
  }
  return where;
}

// True when an out-byte lies in a control block from any of the collected chains, or in memory
// that was free before the call. Free memory counts because an allocation can split a free block
// and write a new control block inside it. Needs dosParagraphs_ filled first.
bool Guard::OutArgTouchesDosMemory() const {
  for (const OutByte& b : out_) {
    for (const uint32_t p : dosParagraphs_)
      if (b.linear >= p && b.linear < p + 16) return true;
    for (const machine::McbInfo& m : chain_)
      if (m.owner == 0 && b.linear >= Paragraphs(m.mcb) + 16 &&
          b.linear < Paragraphs(m.mcb) + 16 + m.size * 16u)
        return true;
  }
  return false;
}

// Judges the call's DOS use in two stages: which services it asked for and on which blocks, then
// whether a replay of the same requests gives the same answers and the same chain. It also leaves
// behind modelRan_, dosExcused_ and dosParagraphs_ for CheckHostMemory.
std::string Guard::CheckDos() {
  const std::vector<machine::DosCall>& all = pc_->dos.Calls();
  if (all.size() == dosCalls_) {
    // Without DOS the chain stays, unless the host pointed an out-argument at a control block.
    if (pc_->dos.Chain() == chain_) return {};
    for (const OutByte& b : out_)
      for (const machine::McbInfo& m : chain_)
        if (b.linear >= Paragraphs(m.mcb) && b.linear < Paragraphs(m.mcb) + 16) return {};
    return "the MCB chain changed without a DOS call";
  }
  const std::span<const machine::DosCall> calls(all.data() + dosCalls_, all.size() - dosCalls_);
  // Only the memory services, and only on the driver's own blocks: those it held before the
  // call and those this call allocated.
  std::vector<uint16_t> own;
  if (before_.display.CaptureBufferSeg) own.push_back(before_.display.CaptureBufferSeg);
  if (before_.draw.ScaleTableSeg) own.push_back(before_.draw.ScaleTableSeg);
  for (const machine::DosCall& c : calls) {
    // 48h allocates, 49h frees and 4Ah resizes a block.
    if (c.function != 0x48 && c.function != 0x49 && c.function != 0x4A)
      return "called DOS function " + Hex(c.function, 2) + "h";
    if (c.function == 0x48) {
      // AX holds the new segment only on success; on failure it is an error code. Adding the
      // segment here lets the entry free or resize the block later in the same call. Failed frees
      // and resizes aren't held to the ownership test, but the replay still compares their
      // answers.
      if (!c.failed) own.push_back(c.ax);
    } else if (!c.failed && std::find(own.begin(), own.end(), c.es) == own.end()) {
      return std::string(c.function == 0x49 ? "freed" : "resized") + " the block at " + Hex(c.es) +
             ", which is not the driver's";
    }
  }
  // The same calls on a DOS of its own over a copy of memory as it was before the call.
  Model& m = *model_;
  // The copy comes from the baseline and not from RAM, which already shows the effects of the
  // call. It therefore includes the pushed frame and the host's own writes.
  std::memcpy(m.memory.Ram(), ram_.data(), machine::kMemoryBytes);
  // The copied memory already holds the chain as it stood before the call, and the replay has to
  // go on from that.
  machine::Dos dos(m.memory, pc_->dos.FirstMcb(), pc_->dos.MemoryTop(), machine::Dos::KeepChain{});
  // DOS records the current PSP as the owner of a new block, so with another one the replayed
  // chain would differ in its owners.
  dos.SetCurrentPsp(pc_->dos.CurrentPsp());
  std::string mismatch;
  for (const machine::DosCall& c : calls) {
    machine::Regs r;
    // The function number goes in AH, so 48h becomes AX = 4800h.
    r.ax = static_cast<uint16_t>(c.function << 8);
    r.bx = c.bx;
    r.es = c.es;
    dos.Int21(r);
    // A successful free or resize leaves AX as the caller had it, which the record lacks.
    const bool axAnswers = c.function == 0x48 || c.failed;
    // Only the first mismatch is kept, but the replay runs to the end so that the model's chain
    // reflects every call. BX is compared too, since a failed allocation or resize reports the
    // largest available size in it.
    if (mismatch.empty() && (r.carry != c.failed || r.bx != c.bxOut || (axAnswers && r.ax != c.ax)))
      mismatch = "DOS function " + Hex(c.function, 2) + "h (BX " + Hex(c.bx) + ", ES " + Hex(c.es) +
                 ") answered " + (c.failed ? "error " : "") + Hex(c.ax) + "/" + Hex(c.bxOut) +
                 " where the memory before the call gives " + (r.carry ? "error " : "") +
                 Hex(r.ax) + "/" + Hex(r.bx) + ": the entry changed DOS's memory between its calls";
  }
  modelRan_ = true;
  // The control blocks are gathered from three chains, before the call, after the replay and now,
  // because a block may exist in only one of them.
  for (const auto* chain : {&chain_})
    for (const machine::McbInfo& b : *chain) dosParagraphs_.push_back(Paragraphs(b.mcb));
  const std::vector<machine::McbInfo> modelChain = dos.Chain();
  const std::vector<machine::McbInfo> after = pc_->dos.Chain();
  for (const machine::McbInfo& b : modelChain) dosParagraphs_.push_back(Paragraphs(b.mcb));
  for (const machine::McbInfo& b : after) dosParagraphs_.push_back(Paragraphs(b.mcb));
  dosExcused_ = OutArgTouchesDosMemory();
  // The excuse comes before the mismatch is reported: an out-argument stored over DOS's memory can
  // change DOS's answers without the entry being at fault.
  if (dosExcused_) return {};
  if (!mismatch.empty()) return mismatch;
  if (modelChain != after || dos.ChainIntact() != pc_->dos.ChainIntact()) {
    std::string v = "the MCB chain is not what the call's DOS calls make of it:";
    for (const auto& b : modelChain)
      v += " model " + Hex(b.mcb) + "/" + Hex(b.owner) + "/" + Hex(b.size);
    for (const auto& b : after) v += " now " + Hex(b.mcb) + "/" + Hex(b.owner) + "/" + Hex(b.size);
    return v;
  }
  return CheckChain();
}

// Runs after the replay has agreed with the real chain, and asks what the replay can't: whether
// blocks of others stayed as they were, and whether the driver's variables name blocks that really
// are held.
std::string Guard::CheckChain() const {
  if (!pc_->dos.ChainIntact()) return {};  // as broken as the host left it: the model agreed
  const DriverFields now = ReadDriverFields(*host_);
  auto isDriver = [](const machine::McbInfo& b, uint16_t cap, uint16_t table) {
    // A control block at 1FFF belongs to segment 2000, the value the driver's variables hold.
    const uint16_t seg = static_cast<uint16_t>(b.mcb + 1);
    return (cap != 0 && seg == cap) || (table != 0 && seg == table);
  };
  // Leaves out free blocks, which split and merge as the driver allocates and frees, and the
  // driver's own blocks. Each chain has to be paired with the variables of its own moment, or a
  // block allocated or freed by this call would count as somebody else's.
  auto others = [&](const std::vector<machine::McbInfo>& chain, const DriverFields& d) {
    std::vector<machine::McbInfo> r;
    for (const machine::McbInfo& b : chain)
      if (b.owner != 0 && !isDriver(b, d.display.CaptureBufferSeg, d.draw.ScaleTableSeg))
        r.push_back(b);
    return r;
  };
  const std::vector<machine::McbInfo> after = pc_->dos.Chain();
  const std::vector<machine::McbInfo> kept = others(after, now);
  const std::vector<machine::McbInfo> before = others(chain_, before_);
  if (kept != before) {
    std::string v = "blocks other than the driver's changed:";
    for (const auto& b : before) v += " was " + Hex(b.mcb) + "/" + Hex(b.size);
    for (const auto& b : kept) v += " now " + Hex(b.mcb) + "/" + Hex(b.size);
    return v;
  }
  // The segment has to be the start of an owned block of exactly this size; one that points into
  // the middle of a block matches nothing and fails.
  auto held = [&](uint16_t seg, uint16_t paragraphs) {
    for (const machine::McbInfo& b : after)
      if (b.mcb + 1 == seg) return b.owner != 0 && b.size == paragraphs;
    return false;
  };
  const uint16_t cap = now.display.CaptureBufferSeg;
  if (cap != 0 && !held(cap, kCaptureParagraphs))
    return "the CaptureBuffer at " + Hex(cap) + " is not a held block of 400h paragraphs";
  if (now.draw.ScaleTableSeg != 0 && !held(now.draw.ScaleTableSeg, now.draw.ScaleTableParagraphs))
    return "the ScaleTable at " + Hex(now.draw.ScaleTableSeg) + " is not a held block of its size";
  return {};
}

// Variables in a group the rule names may take any value; the rest must equal what BeforeCall
// read.
std::string Guard::CheckState() {
  const DriverFields now = ReadDriverFields(*host_);
  const uint32_t allowed = RuleFor(slot_).fields;
  for (const FieldCheck& f : kFields) {
    if (f.group & allowed) continue;
    const int32_t was = f.get(before_), is = f.get(now);
    if (was != is)
      return std::string("changed ") + f.name + " from " + std::to_string(was) + " to " +
             std::to_string(is);
  }
  // The ColorMap has no group of its own and goes with the raster operation's.
  if (!(allowed & kFieldRaster) &&
      std::memcmp(before_.display.ColorMap, now.display.ColorMap, sizeof now.display.ColorMap))
    return "changed the ColorMap";
  return {};
}

// Compares RAM with what it should hold, skipping the permitted ranges, and moves the baseline
// forward if nothing else changed. On a violation it returns early, with the baseline and the page
// marks as they were.
std::string Guard::CheckHostMemory() {
  uint8_t* ram = pc_->memory.Ram();
  // After a replay the model's memory includes the control blocks DOS was expected to write, so
  // those pass without a range of their own. An excused call is compared with the baseline
  // instead.
  const uint8_t* expected = modelRan_ && !dosExcused_ ? model_->memory.Ram() : ram_.data();
  const std::vector<LinearRange> allowed = AllowedHostRanges();
  // What to compare: everything after a DOS or BIOS call, which write memory directly, or in
  // the full mode; otherwise the pages written through the address space.
  const bool servicesCalled =
      pc_->dos.Calls().size() != dosCalls_ || pc_->bios.Calls().size() != biosCalls_;
  std::vector<LinearRange> spans;
  if (servicesCalled || fullCompare_) {
    spans.push_back({0, machine::kMemoryBytes});
  } else {
    const auto& written = pc_->memory.WrittenPages();
    constexpr uint32_t kPage = machine::AddressSpace::kPageBytes;
    for (uint32_t p = 0; p < written.size(); ++p) {
      if (!written[p]) continue;
      // Neighbouring pages are joined, so written pages 3, 4 and 7 give two spans.
      if (!spans.empty() && spans.back().end == p * kPage)
        spans.back().end += kPage;
      else
        spans.push_back({p * kPage, (p + 1) * kPage});
    }
  }
  for (const LinearRange& span : spans) {
    // `at` is the first byte not yet dealt with, and d is the first difference found, with
    // span.end meaning none. For a span 0 to 1000h and a permitted range 100h to 200h, the loop
    // compares 0 to 100h, moves `at` to 200h, and the rest is compared after the loop.
    uint32_t at = span.begin;
    uint32_t d = span.end;
    for (const LinearRange& r : allowed) {
      if (r.end <= at) continue;
      if (r.begin >= span.end) break;
      // With overlapping ranges, stop can lie below `at`; FirstDifference then returns stop, which
      // counts as no difference.
      const uint32_t stop = std::min(r.begin, span.end);
      d = FirstDifference(ram, expected, at, stop);
      if (d < stop) break;
      // A clean stretch leaves d at stop, which would pass for a difference after the loop if it
      // weren't set back.
      d = span.end;
      // The maximum keeps `at` from moving back when a short range lies inside a longer one
      // already passed.
      at = std::max(at, r.end);
    }
    // A permitted range may run past the span's end and carry `at` with it, hence the minimum.
    if (d == span.end) d = FirstDifference(ram, expected, std::min(at, span.end), span.end);
    if (d < span.end)
      return "host memory " + Hex(d, 5) + " (" + Describe(d) + ") changed from " +
             Hex(expected[d], 2) + " to " + Hex(ram[d], 2);
  }
  // Outside the allowed places the compared spans equal what was expected. When that was the
  // baseline itself, only the allowed places can differ from it, and they are taken; after a
  // DOS call the model's memory was expected, and the spans are taken whole.
  if (expected == ram_.data()) {
    for (const LinearRange& span : spans)
      for (const LinearRange& r : allowed) {
        const uint32_t from = std::max(r.begin, span.begin), to = std::min(r.end, span.end);
        if (from < to) std::memcpy(ram_.data() + from, ram + from, to - from);
      }
  } else {
    // The model is the expected memory only after DOS calls, and those make the comparison cover
    // all of RAM, so this copies the whole of it.
    for (const LinearRange& span : spans)
      std::memcpy(ram_.data() + span.begin, ram + span.begin, span.end - span.begin);
  }
  pc_->memory.ClearWrittenPages();
  return {};
}

// Finds the least and greatest of the table's entries 0 to last. It returns false, with lo and hi
// untouched, when no table was held before the call or the table has no entries.
bool Guard::TableRange(uint32_t last, int32_t& lo, int32_t& hi) const {
  const uint16_t seg = before_.draw.ScaleTableSeg;
  if (seg == 0) return false;
  // A paragraph holds 8 words, and 8000h words are as many as a 16-bit byte offset can reach.
  const uint32_t words = std::min<uint32_t>(before_.draw.ScaleTableParagraphs * 8u, 0x8000);
  const uint32_t n = std::min(last + 1, words);
  if (n == 0) return false;
  lo = 0xFFFF;
  hi = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = machine::Linear(seg, static_cast<uint16_t>(2 * i));
    // Entries are unsigned words, low byte first, read from the baseline. During
    // CheckDisplayMemory that baseline already includes the RAM changes CheckHostMemory accepted.
    const int32_t v = ram_[a] | (ram_[(a + 1) & (machine::kMemoryBytes - 1)] << 8);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return true;
}

// Turns the clip window from before the call into an inclusive rectangle of screen pixels; false
// means that it holds none. At scale 1, ClipLeft 100, ClipRight 300 and OriginX 50 give columns 50
// to 250, because positions count from the window's left edge. At scale 2 without a table they
// give 50 to 150.
bool Guard::ScreenWindow(Rect& r) const {
  const DrawState& s = before_.draw;
  // Rejecting a reversed window first keeps the unsigned width and height below from wrapping to
  // huge values.
  if (s.ClipRight < s.ClipLeft || s.ClipBottom < s.ClipTop) return false;
  const uint32_t w = static_cast<uint32_t>(s.ClipRight - s.ClipLeft);
  const uint32_t h = static_cast<uint32_t>(s.ClipBottom - s.ClipTop);
  int32_t x0 = 0, x1 = static_cast<int32_t>(w), y0 = 0, y1 = static_cast<int32_t>(h);
  if (s.Scale > 1) {
    // Points go through the ScaleTable, lengths (the grid's) are divided by the scale: the
    // window reaches as far as either takes it.
    x1 = static_cast<int32_t>(w / s.Scale);
    y1 = static_cast<int32_t>(h / s.Scale);
    int32_t lo, hi;
    if (TableRange(w, lo, hi)) {
      x0 = std::min(x0, lo);
      x1 = std::max(x1, hi);
    }
    if (TableRange(h, lo, hi)) {
      y0 = std::min(y0, lo);
      y1 = std::max(y1, hi);
    }
  }
  r = {std::max(0, x0 + s.OriginX), std::max(0, y0 + s.OriginY),
       std::min(kScreenRight, x1 + s.OriginX), std::min(kScreenBottom, y1 + s.OriginY)};
  return r.left <= r.right && r.top <= r.bottom;
}

// BeforeCall stores the answer for the state before the call, and CheckDisplayMemory asks again
// with the variables read after it. The video mode and chip registers are always the current ones,
// so the first answer can't be worked out later.
bool Guard::DriverMode(const DriverFields& f) const {
  const machine::Adapter& a = pc_->adapter;
  return f.draw.GraphicsOpen != 0 && pc_->bios.Mode() == kGraphicsModeNumber && a.Unlocked() &&
         (a.GcRegister(machine::Gc::kPR1) & machine::kPR1DualBank) != 0;
}

// Works out which pixels and byte areas the rule opens to this call, then compares the visible
// screen pixel by pixel and the memory beyond it cell by cell.
std::string Guard::CheckDisplayMemory() {
  const SlotRule& rule = RuleFor(slot_);
  const uint16_t permissions = rule.permissions;
  const std::vector<uint32_t>& mem = pc_->adapter.Memory();
  const uint32_t size = static_cast<uint32_t>(mem.size());
  const uint64_t windowWrites = pc_->adapter.Counters().windowWrites - counters_.windowWrites;
  // With no window write there is nothing to compare, and the full mode looks anyway.
  if (windowWrites == 0 && !fullCompare_) return {};
  // Display bytes the call's out-arguments in the window reach, under the banks before or after.
  std::vector<uint32_t> outCells;
  for (const OutByte& b : out_) {
    if (!InWindow(b.linear)) continue;
    outCells.push_back(b.displayBefore);
    outCells.push_back(pc_->adapter.WindowToDisplay(static_cast<uint16_t>(b.linear)));
  }
  auto isOutCell = [&](uint32_t a) {
    return std::find(outCells.begin(), outCells.end(), a) != outCells.end();
  };
  // This goes by the number of writes and not by their effect, so storing the value already there
  // is reported as well.
  if (windowWrites > 0 && outCells.empty() &&
      !(permissions & (kMayDraw | kMayUseCursorArea | kMayUseRegionStore)))
    return std::to_string(windowWrites) +
           " writes to display memory from an entry that draws nothing";

  // Where on the screen the call may change pixels. Only in the driver's own mode, before and
  // after the call, does a window offset reach the pixel the driver addressed; with graphics
  // closed or the chip locked the window shows whatever its registers select, and a drawing
  // entry may change any pixel.
  const DriverFields now = ReadDriverFields(*host_);
  const bool mapped = modeBefore_ && DriverMode(now);
  std::vector<Rect> rects;
  std::vector<ByteArea> areas;
  Rect win{};
  const bool hasWindow = rule.draw != DrawRule::kNone && ScreenWindow(win);
  auto arrowArea = [](const ArrowSaveRecord& a) {
    return ByteArea{uint32_t{a.granule} * machine::kGranuleBytes + a.offset, a.rows, a.width};
  };
  switch (mapped || rule.draw == DrawRule::kNone ? rule.draw : DrawRule::kOpen) {
    case DrawRule::kNone:
      break;
    case DrawRule::kClipped:
      if (hasWindow) rects.push_back(win);
      break;
    case DrawRule::kText:
      if (hasWindow) {
        rects.push_back(win);
        // A window whose top is row 100 adds rows 98 and 99. With its top at row 0 the extra rows
        // are negative and match no screen row.
        rects.push_back({win.left, win.top - kOverbarRows, win.right, win.top - 1});
      }
      break;
    case DrawRule::kBanner:
      // The banner has a fixed place on the screen, columns 0 to 487, and the clip window plays no
      // part in it.
      rects.push_back({0, kBannerTop, kBannerRight, kBannerBottom});
      break;
    case DrawRule::kCursor: {
      if (hasWindow) rects.push_back(win);
      // Style 0 is the arrow. If it was showing before the call its old bytes may change, because
      // hiding or moving it puts back what was under it.
      if (before_.draw.CursorShown && before_.draw.CursorStyle == 0)
        areas.push_back(arrowArea(before_.cursor.Arrow));
      if (now.draw.CursorShown && now.draw.CursorStyle == 0) {
        const ByteArea a = arrowArea(now.cursor.Arrow);
        // The arrow is tested against the window's left and top edges only, then the screen.
        const int32_t row = static_cast<int32_t>(a.base / kRowBytes);
        // The rightmost pixel of the arrow's first byte. An arrow starting in byte 5 gives 47 and
        // so passes for a left edge up to 47, even if part of that byte lies outside the window.
        const int32_t lastPixel = static_cast<int32_t>(a.base % kRowBytes) * 8 + 7;
        int32_t lo = 0, hi = 0;
        int32_t left = before_.draw.OriginX, top = before_.draw.OriginY;
        // Asks for the lowest entry of the whole table, so the edge is the furthest left and up
        // that scaling could put it.
        if (before_.draw.Scale != 1 && TableRange(0x7FFF, lo, hi)) {
          left += lo;
          top += lo;
        }
        // Row counts below 1 are rejected before rows - 1 is used further on. The arrow must also
        // not run over the end of its row or past the visible memory.
        if (a.rows < 1 || a.rows > 15 || a.width < 1 || a.width > 2 ||
            a.base % kRowBytes + a.width > kRowBytes ||
            a.base + (a.rows - 1) * kRowBytes + a.width > kVisibleBytes || lastPixel < left ||
            row < top)
          return "drew the arrow at display byte " + Hex(a.base, 5) + ", " +
                 std::to_string(a.rows) + " rows of " + std::to_string(a.width) +
                 " bytes, off the screen or left of or above the clip window";
        areas.push_back(a);
      }
      break;
    }
    case DrawRule::kRegion:
      // The record from before the call says where a saved region lies, as the call itself may
      // clear or replace it.
      if (before_.draw.RegionSaved) {
        const RegionSaveRecord& g = before_.cursor.Region;
        areas.push_back({uint32_t{g.granule} * machine::kGranuleBytes + g.offset, g.rows, g.width});
      }
      break;
    case DrawRule::kOpen:
      // The whole screen is open to change when the driver's mode didn't hold on both sides of the
      // call or graphics was closed before it; otherwise this rule adds nothing.
      if (!mapped || before_.draw.GraphicsOpen == 0)
        rects.push_back({0, 0, kScreenRight, kScreenBottom});
      break;
  }
  auto inArea = [&](uint32_t a) {
    for (const ByteArea& x : areas) {
      if (a < x.base) continue;
      // The distance from the area's first byte splits into a row and a column: kRowBytes + 1 is
      // the second byte of the area's second row.
      const uint32_t d = a - x.base;
      if (d / kRowBytes < x.rows && d % kRowBytes < x.width) return true;
    }
    return false;
  };

  // The visible screen, pixel by pixel: for each row that changed, the pixels the rectangles
  // allow as a mask byte per display byte, then each changed byte against its mask. A row
  // checked is taken into the baseline.
  //
  // The adapter marks every block of display bytes a write reaches, and the marks are cleared
  // whenever the baseline is the display memory as it is (at a rebase and after a check that
  // found nothing): a byte that differs from the baseline lies in a marked block, and only
  // those are compared. The full mode compares every byte.
  const std::span<const uint8_t> marks = pc_->adapter.WrittenBlocks();
  constexpr uint32_t kBlockShift = machine::Adapter::kWrittenBlockShift;
  auto marked = [&](uint32_t begin, uint32_t end) {
    if (fullCompare_) return true;
    // end is exclusive, so the last block to look at is the one holding end - 1.
    for (uint32_t b = begin >> kBlockShift; b <= (end - 1) >> kBlockShift; ++b)
      if (marks[b]) return true;
    return false;
  };
  const uint32_t visible = std::min(kVisibleBytes, size);
  uint8_t allowedBits[kRowBytes];
  for (uint32_t row = 0; row * kRowBytes < visible; ++row) {
    const uint32_t begin = row * kRowBytes;
    if (!marked(begin, begin + kRowBytes) ||
        std::memcmp(mem.data() + begin, display_.data() + begin, kRowBytes * sizeof(uint32_t)) == 0)
      continue;
    RowMask(rects, static_cast<int32_t>(row), allowedBits);
    // A row the rectangles allow whole (a cleared screen, a fill across it) holds no stray bit.
    const bool wholeRow = std::all_of(std::begin(allowedBits), std::end(allowedBits),
                                      [](uint8_t m) { return m == 0xFF; });
    for (uint32_t a = begin; !wholeRow && a < begin + kRowBytes; ++a) {
      const uint32_t x = mem[a] ^ display_[a];
      if (x == 0) continue;
      // A cell holds four bytes, and equal bit positions in them belong to the same pixel. ORing
      // them gives one bit per changed pixel: a difference of 00100001 becomes 11, the fourth and
      // eighth pixels.
      const uint8_t changed = static_cast<uint8_t>(x | x >> 8 | x >> 16 | x >> 24);
      // With 11 changed and F0 allowed, 01 remains, and the eighth pixel is the one reported.
      const uint8_t stray = changed & static_cast<uint8_t>(~allowedBits[a - begin]);
      if (stray == 0 || isOutCell(a) || inArea(a)) continue;
      const int32_t col = static_cast<int32_t>(a % kRowBytes) * 8;
      // Finds the leftmost stray pixel; the loop ends because stray isn't 0 here.
      int bit = 0;
      while (!(stray & (0x80 >> bit))) ++bit;
      std::string v = "pixel (" + std::to_string(col + bit) + ", " + std::to_string(row) +
                      ") changed from " + Hex(display_[a], 8) + " to " + Hex(mem[a], 8) +
                      " outside ";
      if (rule.draw == DrawRule::kNone) return v + "any place the entry may draw";
      if (!hasWindow) return v + "the clip window, which holds no screen pixel";
      return v + "the clip window on the screen (" + std::to_string(win.left) + ", " +
             std::to_string(win.top) + ")-(" + std::to_string(win.right) + ", " +
             std::to_string(win.bottom) + ")";
    }
    std::memcpy(display_.data() + begin, mem.data() + begin, kRowBytes * sizeof(uint32_t));
  }
  // Off the screen: the arrow's save area and the region store, for the entries that use them.
  auto offscreenAllowed = [&](uint32_t a) {
    if (isOutCell(a)) return true;
    if ((permissions & kMayUseCursorArea) && a >= kCursorAreaBegin && a < kCursorAreaEnd)
      return true;
    return (permissions & kMayUseRegionStore) && a >= kRegionStoreBegin && a < kRegionStoreEnd;
  };
  for (uint32_t a = visible; a < size;) {
    if (!marked(a, a + 1)) {
      // Goes to the first cell of the next block, as nothing in this one was written.
      a = ((a >> kBlockShift) + 1) << kBlockShift;
      continue;
    }
    const uint32_t stop =
        fullCompare_ ? size : std::min(size, ((a >> kBlockShift) + 1) << kBlockShift);
    const uint32_t d = FirstDifference(mem.data(), display_.data(), a, stop);
    if (d >= stop) {
      a = stop;
      continue;
    }
    if (!offscreenAllowed(d))
      return "display memory " + Hex(d, 5) + " (off-screen row " + std::to_string(d / kRowBytes) +
             ") changed from " + Hex(display_[d], 8) + " to " + Hex(mem[d], 8);
    // Off-screen cells are taken into the baseline one at a time, and the search goes on behind
    // each.
    display_[d] = mem[d];
    a = d + 1;
  }
  pc_->adapter.ClearWrittenBlocks();
  return {};
}

std::string Guard::CheckAdapterAtRest() const {
  const machine::Adapter& a = pc_->adapter;
  const DriverFields now = ReadDriverFields(*host_);
  // Only in the driver's own mode, with the chip unlocked, are the bank registers the driver's.
  if (now.draw.GraphicsOpen == 0 || pc_->bios.Mode() != kGraphicsModeNumber || !a.Unlocked())
    return {};
  if ((a.GcRegister(machine::Gc::kGraphicsMode) & machine::kGraphicsModeWriteMask) != 0)
    return "left the adapter in write mode " +
           std::to_string(a.GcRegister(machine::Gc::kGraphicsMode) &
                          machine::kGraphicsModeWriteMask);
  const uint8_t bank = now.display.BankState;
  const uint8_t pr0a = a.GcRegister(machine::Gc::kPR0A);
  const uint8_t pr0b = a.GcRegister(machine::Gc::kPR0B);
  if (now.display.SingleBank != 0) {
    // One bank: PR0A alone shows the half, 00h or 08h; PR0B stays 0.
    if (pr0b != 0) return "left PR0B at " + Hex(pr0b, 2) + " with one bank";
    if (bank == kBankLower && pr0a != 0) return "BankState 0 with PR0A " + Hex(pr0a, 2);
    if (bank == kBankUpper && pr0a != 0x08) return "BankState 1 with PR0A " + Hex(pr0a, 2);
    if (bank == kBankUnset && pr0a != 0 && pr0a != 0x08) return "left PR0A at " + Hex(pr0a, 2);
    if (bank > kBankUnset) return "BankState " + std::to_string(bank);
    return {};
  }
  if (pr0a != 0) return "left PR0A at " + Hex(pr0a, 2);
  if (bank == kBankLower && pr0b != 0) return "BankState 0 with PR0B " + Hex(pr0b, 2);
  if (bank == kBankUpper && pr0b != 0x10) return "BankState 1 with PR0B " + Hex(pr0b, 2);
  if (bank > kBankUnset) return "BankState " + std::to_string(bank);
  return {};
}

// The order of the checks matters. CheckDos decides which memory CheckHostMemory expects, and
// CheckHostMemory brings the baseline up to date, from which CheckDisplayMemory then reads the
// ScaleTable. The first violation ends the run, so the later checks don't take their part into the
// baseline.
std::string Guard::AfterCall() {
  const SlotRule& rule = RuleFor(slot_);
  const machine::AdapterCounters& c = pc_->adapter.Counters();
  // The work is the sum of window reads, window writes and port writes since BeforeCall; port
  // reads aren't part of it.
  lastWork_ = (c.windowReads - counters_.windowReads) + (c.windowWrites - counters_.windowWrites) +
              (c.portWrites - counters_.portWrites);
  if (lastWork_ > rule.maxAdapterWork)
    return "ran " + std::to_string(lastWork_) +
           " window accesses and port writes, more than the bound of " +
           std::to_string(rule.maxAdapterWork);
  if (!(rule.permissions & kMayCallDos) && pc_->dos.Calls().size() != dosCalls_)
    return "called DOS";
  if (!(rule.permissions & kMayCallBios) && pc_->bios.Calls().size() != biosCalls_)
    return "called the video BIOS";
  std::string v;
  if ((v = CheckState()).size()) return v;
  if ((v = CheckDos()).size()) return v;
  if ((v = CheckHostMemory()).size()) return v;
  if ((v = CheckDisplayMemory()).size()) return v;
  return CheckAdapterAtRest();
}

// Describes the drawing state as BeforeCall read it, so the text stays the same once the entry has
// changed the variables.
std::string Guard::StateBefore() const {
  const DrawState& d = before_.draw;
  return "clip window (" + std::to_string(d.ClipLeft) + ", " + std::to_string(d.ClipTop) + ")-(" +
         std::to_string(d.ClipRight) + ", " + std::to_string(d.ClipBottom) + "), origin (" +
         std::to_string(d.OriginX) + ", " + std::to_string(d.OriginY) + "), scale " +
         std::to_string(d.Scale) + ", table factor " + std::to_string(d.ScaleTableFactor) +
         ", position (" + std::to_string(d.CurX) + ", " + std::to_string(d.CurY) + ")";
}

// The number of bytes an entry may store through an argument of this kind. 0 means that nothing is
// written through it, though a far pointer of such a kind still takes up its two words in
// BeforeCall.
uint16_t OutArgumentBytes(host::ArgKind kind) {
  switch (kind) {
    case host::ArgKind::OutWord:
      return 2;
    case host::ArgKind::OutByte:
      return 1;
    case host::ArgKind::OutCaptureInfo:
      return 6;
    default:
      return 0;
  }
}

bool HostForbids(const host::Harness& host, uint16_t words, uint32_t linear) {
  const uint32_t hostBase = Paragraphs(host.HostSeg());
  const uint32_t frameBegin = hostBase + host::Harness::kStackTop - 2u * words - 4u;
  if (linear >= frameBegin && linear < hostBase + 0x10000) return true;
  // The control blocks of the host's block and of the image's: marked free or resized, they hand
  // the host's stack or the driver's image to the next allocation as free memory.
  const uint32_t codeBase = Paragraphs(host.CodeSeg());
  for (const uint32_t block : {hostBase, codeBase})
    if (linear >= block - 16 && linear < block) return true;
  for (const host::LinearRange& own : {host.VariablesRange(), host.PrivateStackRange()})
    if (linear >= own.begin && linear < own.end) return true;
  return linear >= Paragraphs(host.CodeSeg()) && linear < Paragraphs(host.DataSeg());
}

}  // namespace wd::fuzz
