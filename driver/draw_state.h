// The driver's drawing state, one record for the life of the load, with its load-time values.
#pragma once

#include <cstdint>

namespace wd {

inline constexpr int16_t kMaxX = 1023;
inline constexpr int16_t kMaxY = 767;
inline constexpr uint16_t kScaleTableSpan = 1024;
inline constexpr uint16_t kNoScaleTableBuilt = 0xFFFF;

// The entries a scale table for `factor` (2 or more) holds: `factor` copies of each of its first
// n values, n being kScaleTableSpan or as many as keep the table within 32767 words.
inline constexpr uint32_t ScaleTableEntries(uint16_t factor) {
  const uint32_t s = factor;
  return (s * kScaleTableSpan < 32768 ? kScaleTableSpan : 32767 / s) * s;
}
// Whether a table of `paragraphs` holds the entries of `factor`.
inline constexpr bool ScaleTableHolds(uint16_t factor, uint16_t paragraphs) {
  return ScaleTableEntries(factor) <= uint32_t{paragraphs} * 8;
}

// The variable records are laid out alike in both builds: 8- and 16-bit fields only, each at
// its natural alignment, with the spare bytes named, so that no record holds padding.
struct SavedState {
  uint8_t Color = 15;
  uint8_t Spare = 0;
  uint16_t Scale = 1;
  int16_t CurX = 0, CurY = 0;
  int16_t ClipLeft = 0, ClipTop = 0, ClipRight = 0, ClipBottom = 0;
  int16_t OriginX = 0, OriginY = 0;
};

struct DrawState {
  int16_t CursorX = 0;
  int16_t CursorY = 0;
  uint8_t CursorShown = 0;
  uint8_t CursorStyle = 0;
  int16_t CrosshairSize = 10;
  uint8_t Color = 15;
  uint8_t Spare = 0;
  uint16_t Scale = 1;
  uint16_t ScaleTableFactor = kNoScaleTableBuilt;
  int16_t CurX = 0;
  int16_t CurY = 0;
  int16_t ClipLeft = 0;
  int16_t ClipTop = 0;
  int16_t ClipRight = 0;
  int16_t ClipBottom = 0;
  int16_t OriginX = 0;
  int16_t OriginY = 0;
  SavedState Saved;
  uint16_t ScaleTableSeg = 0;
  // Size of the ScaleTable block as allocated, so that no lookup or rebuild leaves it.
  uint16_t ScaleTableParagraphs = 0;
  uint8_t GraphicsOpen = 0;
  uint8_t SavedVideoMode = 2;
  uint8_t SavedVideoPage = 0;
  uint8_t RegionSaved = 0;
};

}  // namespace wd
