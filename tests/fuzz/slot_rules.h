// What each slot may change, counting the entries it calls itself, and how much adapter work one
// call may take. The guard checks every call against its slot's rule.
#pragma once

#include <cstdint>

namespace wd::fuzz {

enum SlotPermission : uint16_t {
  kMayDraw = 1 << 0,                // the visible screen, as the slot's DrawRule says
  kMayUseCursorArea = 1 << 1,       // the arrow's off-screen save area
  kMayUseRegionStore = 1 << 2,      // the off-screen region store
  kMayWriteScaleTable = 1 << 4,     // the held table (SetScale) or one the call allocates
  kMayCallDos = 1 << 5,             // allocate and free the driver's own blocks
  kMayCallBios = 1 << 6,            // video BIOS, which keeps its state in the BIOS data area
  kMayWriteCStringBuffer = 1 << 7,  // the counted copy of a C string in the driver's data
};

// Where on the visible screen a drawing slot may change pixels.
enum class DrawRule : uint8_t {
  kNone,
  kClipped,  // the clip window on the screen
  kText,     // the clip window, and the two rows above it where overbars go
  kBanner,   // the banner's cells at the top left, whatever the window
  kCursor,   // the clip window (the crosshair), and the arrow where it was and where it is now
  kRegion,   // the saved region's place
  kOpen,     // the whole screen, on the first open only
};

// What part of the CaptureBuffer a slot may write.
enum class CaptureUse : uint8_t {
  kNone,
  kSpanTable,  // the span table of a filled arc: the whole buffer
  kWideFill,   // the span table of a filled wide line in a direction other than 0, 45 or 90
  kOrient,     // a bitmap turned by an orientation other than 0: the whole buffer
  kRows,       // captured rows: 128 bytes for each row asked for, up to 128
};

// Driver variables, in groups, that a slot may change.
enum StateField : uint32_t {
  kFieldCursorPos = 1 << 0,    // CursorX, CursorY
  kFieldCursorShown = 1 << 1,  // CursorShown
  kFieldCursorStyle = 1 << 2,  // CursorStyle, CrosshairSize
  kFieldArrow = 1 << 3,        // the arrow's save record
  kFieldRegion = 1 << 4,       // RegionSaved and the region's record
  kFieldColor = 1 << 5,        // Color, PlaneMask
  kFieldRaster = 1 << 6,       // RasterOp, ColorMap
  kFieldScale = 1 << 7,        // Scale
  kFieldTableFactor = 1 << 8,  // ScaleTableFactor
  kFieldCurPos = 1 << 9,       // CurX, CurY
  kFieldClip = 1 << 10,        // ClipLeft, ClipTop, ClipRight, ClipBottom
  kFieldOrigin = 1 << 11,      // OriginX, OriginY
  kFieldSaved = 1 << 12,       // SavedState
  kFieldBlocks = 1 << 13,      // ScaleTableSeg, ScaleTableParagraphs and the capture segments
  kFieldGraphics = 1 << 14,    // GraphicsOpen, SavedVideoMode, SavedVideoPage
  kFieldBank = 1 << 15,        // BankState
  kFieldSymbolSet = 1 << 16,   // the stroke text's alternate symbol flag
};

struct SlotRule {
  uint16_t permissions;
  // Window reads, window writes and port writes one call may make. Each bound is the work of
  // the largest call the entry can be asked for (a full-screen fill, a 255-character string,
  // a 128-row capture), with room to spare; an entry that runs past it loops where it must not.
  uint32_t maxAdapterWork;
  DrawRule draw;
  CaptureUse capture;
  uint32_t fields;
};

const SlotRule& RuleFor(int slot);

}  // namespace wd::fuzz
