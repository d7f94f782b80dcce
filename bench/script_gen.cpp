/*
 * Writes call scripts of an exact length as text, one call a line. WriteScript opens the graphics
 * mode, then repeats mixed rounds or random lines until the ScriptWriter is full. The writer alone
 * keeps the count, so the generators need not know how many calls are left.
 */
#include "bench/script_gen.h"

#include "bench/labels.h"
#include "bench/workload.h"

namespace wd::bench {
namespace {

// One call a line; `n` counts the calls written.
class ScriptWriter {
 public:
  ScriptWriter(std::FILE* out, size_t calls) : out_(out), left_(calls) {}
  bool Full() const { return left_ == 0; }
  template <class... A>
  void Call(const char* format, A... args) {
    // Calls past the limit are dropped, so a round may stop part way; its remaining arguments are
    // still drawn from the dice.
    if (left_ == 0) return;
    --left_;
    std::fprintf(out_, format, args...);
  }

 private:
  std::FILE* out_;
  size_t left_;
};

void Wire(ScriptWriter& w, Dice& dice) {
  const int length = dice.Uniform(8, 200) - 1;
  if (dice.Coin()) {
    const int x = dice.Uniform(0, 1023 - length), y = dice.Uniform(0, 767);
    w.Call("Line %d %d %d %d\n", x, y, x + length, y);
  } else {
    const int x = dice.Uniform(0, 1023), y = dice.Uniform(0, 767 - length);
    w.Call("Line %d %d %d %d\n", x, y, x, y + length);
  }
}

// A hundred calls of a schematic redraw.
void MixedRound(ScriptWriter& w, Dice& dice) {
  static const int kColors[] = {2, 15, 10, 9, 14, 12};
  w.Call("SetColor %d\n", kColors[dice.Uniform(0, 5)]);
  for (int i = 0; i < 42; ++i) Wire(w, dice);
  for (int i = 0; i < 3; ++i) {
    w.Call("MoveTo %d %d\n", dice.Uniform(40, 983), dice.Uniform(40, 727));
    for (int j = 0; j < 3; ++j)
      w.Call("LineRel %d %d\n", dice.Uniform(-20, 20), dice.Uniform(-20, 20));
  }
  // The last of the round's 52 wires and strokes: 42 from Wire, 9 from the loop above and this
  // one, which goes on from where that loop ended.
  w.Call("LineRel %d %d\n", dice.Uniform(-40, 40), dice.Uniform(-40, 40));
  for (int i = 0; i < 5; ++i) {
    const int r = dice.Uniform(3, 20);
    w.Call("DrawOval %d %d %d %d 0\n", dice.Uniform(r, 1023 - r), dice.Uniform(r, 767 - r), r, r);
  }
  for (int i = 0; i < 3; ++i)
    w.Call("DrawOval %d %d 2 2 1\n", dice.Uniform(2, 1021), dice.Uniform(2, 765));
  const int bw = dice.Uniform(4, 60), bh = dice.Uniform(4, 40);
  const int bx = dice.Uniform(0, 1023 - bw), by = dice.Uniform(0, 767 - bh);
  w.Call("FillBox %d %d %d %d\n", bx, by, bx + bw, by + bh);
  w.Call("InvertBox %d %d %d %d\n", bx, by, bx + bw / 2, by + bh / 2);
  w.Call("PlotPoints 3 words(%d %d 4 0 4 0)\n", dice.Uniform(0, 1000), dice.Uniform(0, 767));
  for (int i = 0; i < 33; ++i) {
    const std::string s = Label(dice, dice.Uniform(3, 8));
    const int x = dice.Uniform(0, 1023 - 8 * static_cast<int>(s.size())), y = dice.Uniform(8, 767);
    // Every third label, so a round has 11 TextCStr and 22 Text.
    if (i % 3 == 2)
      w.Call("TextCStr 0 \"%s\" %d %d\n", s.c_str(), x, y);
    else
      w.Call("Text \"%s\" %d %d\n", s.c_str(), x, y);
  }
}

}  // namespace

// Leaves kind unchanged when the name is unknown.
bool ScriptKindByName(std::string_view name, ScriptKind& kind) {
  if (name == "mixed") {
    kind = ScriptKind::kMixed;
    return true;
  }
  if (name == "lines") {
    kind = ScriptKind::kLines;
    return true;
  }
  return false;
}

bool WriteScript(std::FILE* out, ScriptKind kind, size_t calls, uint32_t seed) {
  ScriptWriter w(out, calls);
  Dice dice(seed);
  w.Call("OpenGraphics @cap 1 @status\n");
  w.Call("SetClipWindow 0 0 1023 767\n");
  w.Call("SetOrigin 0 0\n");
  // With 150 calls, 3 open the script, 100 make a full round and 47 begin the next: SetColor, 42
  // wires, one MoveTo and its three LineRel.
  while (!w.Full()) {
    if (kind == ScriptKind::kMixed) {
      MixedRound(w, dice);
    } else {
      // A quarter of 1024 is 256 and of 768 is 192, so x runs from -256 to 1023 + 256 and y from
      // -192 to 767 + 192.
      w.Call("Line %d %d %d %d\n", dice.Uniform(-256, 1279), dice.Uniform(-192, 959),
             dice.Uniform(-256, 1279), dice.Uniform(-192, 959));
    }
  }
  // Flushing first brings out a failure to write the buffered text; ferror also reports an earlier
  // failed fprintf, whose result Call ignores.
  return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace wd::bench
