// Call scripts for the end-to-end cases: `wd1024 render` and `wd1024 trace` of long scripts.
//
//   mixed   a schematic redraw over and over: in each 100 calls 1 SetColor, 52 wires and
//           strokes (Line, LineRel), 5 circles and 3 junction dots (DrawOval), 2 boxes
//           (FillBox, InvertBox), 1 point list, 3 MoveTo and 33 labels (Text, TextCStr)
//   lines   random lines, end points up to a quarter screen beyond each edge
//
// Each script opens the graphics mode and sets the full-screen window first; those calls count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace wd::bench {

enum class ScriptKind { kMixed, kLines };

// Writes a script of `calls` entry calls to `out`. Returns false for a write error.
bool WriteScript(std::FILE* out, ScriptKind kind, size_t calls, uint32_t seed = 1);

// "mixed" or "lines"; false for any other name.
bool ScriptKindByName(std::string_view name, ScriptKind& kind);

}  // namespace wd::bench
