// Glyphs of the stroke font, in pen moves: D(dx, dy) draws a line over the move, M(dx, dy)
// moves without drawing. Font units; y grows downward, so capitals (7 units high) reach up to
// y = -7 and descenders down to +2. Letters, digits and punctuation span x = 0 to 4 and leave
// the pen at (8, 0); comma and semicolon leave it at (9, 0).
//
// The glyphs are listed here by code and packed, at compile time, into the stroke data and the
// two index tables. Codes without a glyph of their own (16h to 20h of the normal set, 1Bh to
// 1Fh of the alternate set) share the blank glyph, a pen-up move of (8, 0).
#include "text/stroke_font.h"

#include <cstddef>

namespace wd {
namespace {

constexpr uint16_t Word(bool pen, int dx, int dy) {
  return static_cast<uint16_t>((pen ? kStrokePenDown : 0) | ((dy & 0x7F) << 8) | (dx & 0xFF));
}
constexpr uint16_t D(int dx, int dy) { return Word(true, dx, dy); }
constexpr uint16_t M(int dx, int dy) { return Word(false, dx, dy); }

constexpr size_t kMaxGlyphWords = 20;

// One glyph: its code and its stroke words; the unused tail of words is 0, the end word.
struct GlyphDef {
  uint8_t code;
  uint16_t words[kMaxGlyphWords];
};

// The normal set: symbols 00h to 15h, then the printable ASCII glyphs and 7Fh.
constexpr GlyphDef kNormalGlyphs[] = {
    // 00h wedge on the baseline, pointing right
    {0x00, {D(8, 0), D(-8, -3), D(0, 3)}},
    // 01h wedge on the baseline, pointing left
    {0x01, {D(8, 0), D(0, -3), D(-8, 3)}},
    // 02h arrowhead right with centre line
    {0x02, {D(8, -3), D(-8, -3), M(0, 3), D(8, 0)}},
    // 03h arrowhead left with centre line
    {0x03, {M(8, 0), D(-8, -3), D(8, -3), M(0, 3), D(-8, 0)}},
    // 04h double-headed arrow
    {0x04, {M(8, 0), D(-8, -3), D(8, -3), M(2, 0), D(8, 3), D(-8, 3), M(8, -3), D(-18, 0)}},
    // 05h chevron right
    {0x05, {D(8, -3), D(-8, -3)}},
    // 06h chevron left
    {0x06, {M(8, 0), D(-8, -3), D(8, -3)}},
    // 07h cross
    {0x07, {D(6, -6), M(-6, 0), D(6, 6)}},
    // 08h arch
    {0x08, {D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5)}},
    // 09h triangle pointing down
    {0x09, {M(0, -6), D(6, 0), D(-3, 6), D(-3, -6)}},
    // 0Ah triangle pointing right
    {0x0A, {D(0, -6), D(6, 3), D(-6, 3)}},
    // 0Bh triangle pointing left
    {0x0B, {M(0, -3), D(6, -3), D(0, 6), D(-6, -3)}},
    // 0Ch diamond, bars below and through the middle
    {0x0C, {D(6, 0), M(-3, 0), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3), M(-3, -3), D(6, 0)}},
    // 0Dh diamond, bars on top and through the middle
    {0x0D,
     {M(0, -6), D(6, 0), M(-3, 6), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3), M(-3, -3), D(6, 0)}},
    // 0Eh diamond
    {0x0E, {M(3, 0), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3)}},
    // 0Fh diamond with a bar on top
    {0x0F, {M(0, -6), D(6, 0), M(-3, 6), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3)}},
    // 10h diamond with a bar below
    {0x10, {D(6, 0), M(-3, 0), D(-3, -3), D(3, -3), D(3, 3), D(-3, 3)}},
    // 11h top bar with a right-hand side
    {0x11, {M(0, -6), D(6, 0), D(0, 6)}},
    // 12h hysteresis loop
    {0x12, {D(8, 0), D(0, -6), M(-6, 6), D(0, -6), D(8, 0)}},
    // 13h pulse
    {0x13, {D(6, 0), D(0, -6), D(6, 0), D(0, 6), D(6, 0)}},
    // 14h closed arrow right
    {0x14, {D(10, 0), D(-4, -2), D(0, 4), D(4, -2)}},
    // 15h closed arrow left
    {0x15, {M(10, 0), D(-10, 0), D(4, -2), D(0, 4), D(-4, -2)}},
    // 21h !
    {0x21, {M(2, -7), D(0, 4), M(0, 2), D(0, 1), M(6, 0)}},
    // 22h "
    {0x22, {M(1, -7), D(0, 2), M(2, -2), D(0, 2), M(5, 5)}},
    // 23h #
    {0x23, {M(1, -7), D(0, 7), M(2, 0), D(0, -7), M(1, 2), D(-4, 0), M(0, 3), D(4, 0), M(4, 2)}},
    // 24h $
    {0x24,
     {M(4, -6), D(-3, 0), D(-1, 1), D(1, 1), D(2, 0), D(1, 1), D(0, 1), D(-1, 1), D(-3, 0), M(2, 1),
      D(0, -7), M(6, 7)}},
    // 25h %
    {0x25,
     {D(4, -7), M(-4, 0), D(1, 0), D(0, 1), D(-1, 0), D(0, -1), M(3, 6), D(1, 0), D(0, 1), D(-1, 0),
      D(0, -1), M(5, 1)}},
    // 26h &
    {0x26,
     {M(4, 0), D(-3, -5), D(0, -1), D(1, -1), D(1, 1), D(0, 1), D(-3, 3), D(0, 1), D(1, 1), D(1, 0),
      D(2, -2), M(4, 2)}},
    // 27h '
    {0x27, {M(2, -7), D(0, 2), M(6, 5)}},
    // 28h (
    {0x28, {M(3, -7), D(-1, 1), D(-1, 2), D(0, 1), D(1, 2), D(1, 1), M(5, 0)}},
    // 29h )
    {0x29, {M(1, -7), D(1, 1), D(1, 2), D(0, 1), D(-1, 2), D(-1, 1), M(7, 0)}},
    // 2Ah *
    {0x2A, {M(2, -6), D(0, 4), M(-2, -3), D(4, 2), M(-4, 0), D(4, -2), M(4, 5)}},
    // 2Bh +
    {0x2B, {M(2, -5), D(0, 4), M(-2, -2), D(4, 0), M(4, 3)}},
    // 2Ch ,
    {0x2C, {M(2, -1), D(0, 1), D(-1, 2), M(8, -2)}},
    // 2Dh -
    {0x2D, {M(0, -3), D(4, 0), M(4, 3)}},
    // 2Eh .
    {0x2E, {M(2, -1), D(0, 1), M(6, 0)}},
    // 2Fh /
    {0x2F, {D(4, -7), M(4, 7)}},
    // 30h 0
    {0x30,
     {M(1, 0), D(-1, -1), D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5), D(-1, 1), D(-2, 0),
      M(-1, -1), D(4, -5), M(4, 6)}},
    // 31h 1
    {0x31, {M(1, 0), D(2, 0), M(-1, 0), D(0, -7), D(-1, 1), M(7, 6)}},
    // 32h 2
    {0x32, {M(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 2), D(-4, 4), D(4, 0), M(4, 0)}},
    // 33h 3
    {0x33,
     {M(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 1), D(-1, 1), D(-2, 0), M(2, 0), D(1, 1), D(0, 2),
      D(-1, 1), D(-2, 0), D(-1, -1), M(8, 1)}},
    // 34h 4
    {0x34, {M(3, 0), D(0, -7), D(-3, 5), D(4, 0), M(4, 2)}},
    // 35h 5
    {0x35,
     {M(4, -7), D(-4, 0), D(0, 3), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-2, 0), D(-1, -1),
      M(8, 1)}},
    // 36h 6
    {0x36,
     {M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 5), D(1, 1), D(2, 0), D(1, -1), D(0, -2),
      D(-1, -1), D(-3, 0), M(8, 4)}},
    // 37h 7
    {0x37, {M(0, -7), D(4, 0), D(0, 1), D(-2, 4), D(0, 2), M(6, 0)}},
    // 38h 8
    {0x38,
     {M(1, -4), D(-1, -1), D(0, -1), D(1, -1), D(2, 0), D(1, 1), D(0, 1), D(-1, 1), D(-2, 0),
      D(-1, 1), D(0, 2), D(1, 1), D(2, 0), D(1, -1), D(0, -2), D(-1, -1), M(5, 4)}},
    // 39h 9
    {0x39,
     {M(0, -1), D(1, 1), D(2, 0), D(1, -1), D(0, -5), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 2),
      D(1, 1), D(3, 0), M(4, 3)}},
    // 3Ah :
    {0x3A, {M(2, -5), D(0, 1), M(0, 3), D(0, 1), M(6, 0)}},
    // 3Bh ;
    {0x3B, {M(2, -5), D(0, 1), M(0, 3), D(0, 1), D(-1, 2), M(8, -2)}},
    // 3Ch <
    {0x3C, {M(4, -6), D(-4, 3), D(4, 3), M(4, 0)}},
    // 3Dh =
    {0x3D, {M(0, -4), D(4, 0), M(0, 2), D(-4, 0), M(8, 2)}},
    // 3Eh >
    {0x3E, {M(0, -6), D(4, 3), D(-4, 3), M(8, 0)}},
    // 3Fh ?
    {0x3F,
     {M(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 1), D(-2, 1), D(0, 1), M(0, 2), D(0, 1), M(6, 0)}},
    // 40h @
    {0x40,
     {M(3, -2), D(0, -3), D(-1, 0), D(-1, 1), D(0, 1), D(1, 1), D(2, 0), D(0, -4), D(-1, -1),
      D(-2, 0), D(-1, 1), D(0, 5), D(1, 1), D(3, 0), M(4, 0)}},
    // 41h A
    {0x41, {D(0, -6), D(1, -1), D(2, 0), D(1, 1), D(0, 6), M(0, -3), D(-4, 0), M(8, 3)}},
    // 42h B
    {0x42,
     {M(0, -4), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-3, 0), D(0, -7), D(3, 0), D(1, 1), D(0, 1),
      D(-1, 1), M(5, 4)}},
    // 43h C
    {0x43, {M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 5), D(1, 1), D(2, 0), D(1, -1), M(4, 1)}},
    // 44h D
    {0x44, {D(0, -7), D(3, 0), D(1, 1), D(0, 5), D(-1, 1), D(-3, 0), M(8, 0)}},
    // 45h E
    {0x45, {M(4, -7), D(-4, 0), D(0, 7), D(4, 0), M(-4, -4), D(3, 0), M(5, 4)}},
    // 46h F
    {0x46, {M(4, -7), D(-4, 0), D(0, 7), M(0, -4), D(3, 0), M(5, 4)}},
    // 47h G
    {0x47,
     {M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 5), D(1, 1), D(2, 0), D(1, -1), D(0, -2),
      D(-2, 0), M(6, 3)}},
    // 48h H
    {0x48, {D(0, -7), M(0, 3), D(4, 0), M(0, -3), D(0, 7), M(4, 0)}},
    // 49h I
    {0x49, {M(1, -7), D(2, 0), M(-1, 0), D(0, 7), M(-1, 0), D(2, 0), M(5, 0)}},
    // 4Ah J
    {0x4A, {M(2, -7), D(2, 0), M(-1, 0), D(0, 6), D(-1, 1), D(-1, 0), D(-1, -1), M(8, 1)}},
    // 4Bh K
    {0x4B, {D(0, -7), M(4, 0), D(-4, 4), M(1, -1), D(3, 4), M(4, 0)}},
    // 4Ch L
    {0x4C, {M(0, -7), D(0, 7), D(4, 0), M(4, 0)}},
    // 4Dh M
    {0x4D, {D(0, -7), D(2, 3), D(2, -3), D(0, 7), M(4, 0)}},
    // 4Eh N
    {0x4E, {D(0, -7), D(4, 7), D(0, -7), M(4, 7)}},
    // 4Fh O
    {0x4F,
     {M(1, 0), D(-1, -1), D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5), D(-1, 1), D(-2, 0),
      M(7, 0)}},
    // 50h P
    {0x50, {D(0, -7), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-3, 0), M(8, 3)}},
    // 51h Q
    {0x51,
     {M(1, 0), D(-1, -1), D(0, -5), D(1, -1), D(2, 0), D(1, 1), D(0, 5), D(-1, 1), D(-2, 0),
      M(1, -2), D(2, 2), M(4, 0)}},
    // 52h R
    {0x52, {D(0, -7), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-3, 0), M(2, 0), D(2, 3), M(4, 0)}},
    // 53h S
    {0x53,
     {M(4, -6), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 1), D(1, 1), D(2, 0), D(1, 1), D(0, 2),
      D(-1, 1), D(-2, 0), D(-1, -1), M(8, 1)}},
    // 54h T
    {0x54, {M(0, -7), D(4, 0), M(-2, 0), D(0, 7), M(6, 0)}},
    // 55h U
    {0x55, {M(0, -7), D(0, 6), D(1, 1), D(2, 0), D(1, -1), D(0, -6), M(4, 7)}},
    // 56h V
    {0x56, {M(0, -7), D(2, 7), D(2, -7), M(4, 7)}},
    // 57h W
    {0x57, {M(0, -7), D(1, 7), D(1, -4), D(1, 4), D(1, -7), M(4, 7)}},
    // 58h X
    {0x58, {M(0, -7), D(4, 7), M(-4, 0), D(4, -7), M(4, 7)}},
    // 59h Y
    {0x59, {M(0, -7), D(2, 3), D(2, -3), M(-2, 3), D(0, 4), M(6, 0)}},
    // 5Ah Z
    {0x5A, {M(0, -7), D(4, 0), D(-4, 7), D(4, 0), M(4, 0)}},
    // 5Bh [
    {0x5B, {M(3, -7), D(-2, 0), D(0, 7), D(2, 0), M(5, 0)}},
    // 5Ch backslash
    {0x5C, {M(0, -7), D(4, 7), M(4, 0)}},
    // 5Dh ]
    {0x5D, {M(1, -7), D(2, 0), D(0, 7), D(-2, 0), M(7, 0)}},
    // 5Eh ^
    {0x5E, {M(0, -4), D(2, -3), D(2, 3), M(4, 4)}},
    // 5Fh _
    {0x5F, {D(8, 0)}},
    // 60h `
    {0x60, {M(1, -7), D(2, 2), M(5, 5)}},
    // 61h a
    {0x61,
     {M(1, -4), D(2, 0), D(1, 1), D(0, 3), M(0, -2), D(-3, 0), D(-1, 1), D(1, 1), D(2, 0), D(1, -1),
      M(4, 1)}},
    // 62h b
    {0x62, {M(0, -7), D(0, 7), D(3, 0), D(1, -1), D(0, -2), D(-1, -1), D(-3, 0), M(8, 4)}},
    // 63h c
    {0x63, {M(4, -4), D(-3, 0), D(-1, 1), D(0, 2), D(1, 1), D(3, 0), M(4, 0)}},
    // 64h d
    {0x64, {M(4, -7), D(0, 7), D(-3, 0), D(-1, -1), D(0, -2), D(1, -1), D(3, 0), M(4, 4)}},
    // 65h e
    {0x65,
     {M(0, -2), D(4, 0), D(0, -1), D(-1, -1), D(-2, 0), D(-1, 1), D(0, 2), D(1, 1), D(3, 0),
      M(4, 0)}},
    // 66h f
    {0x66, {M(1, 0), D(0, -6), D(1, -1), D(1, 0), D(1, 1), M(-4, 2), D(3, 0), M(5, 4)}},
    // 67h g
    {0x67,
     {M(4, 0), D(-3, 0), D(-1, -1), D(0, -2), D(1, -1), D(3, 0), D(0, 5), D(-1, 1), D(-3, 0),
      M(8, -2)}},
    // 68h h
    {0x68, {M(0, -7), D(0, 7), M(0, -3), D(1, -1), D(2, 0), D(1, 1), D(0, 3), M(4, 0)}},
    // 69h i
    {0x69, {M(1, -4), D(1, 0), D(0, 4), M(-1, 0), D(2, 0), M(-1, -6), D(0, -1), M(6, 7)}},
    // 6Ah j
    {0x6A,
     {M(2, -4), D(1, 0), D(0, 5), D(-1, 1), D(-1, 0), D(-1, -1), M(3, -7), D(0, -1), M(5, 7)}},
    // 6Bh k
    {0x6B, {M(0, -7), D(0, 7), M(4, -4), D(-4, 2), M(2, -1), D(2, 3), M(4, 0)}},
    // 6Ch l
    {0x6C, {M(1, -7), D(1, 0), D(0, 7), M(-1, 0), D(2, 0), M(5, 0)}},
    // 6Dh m
    {0x6D,
     {D(0, -4), M(0, 1), D(1, -1), D(1, 1), D(0, 3), M(0, -3), D(1, -1), D(1, 1), D(0, 3),
      M(4, 0)}},
    // 6Eh n
    {0x6E, {D(0, -4), M(0, 1), D(1, -1), D(2, 0), D(1, 1), D(0, 3), M(4, 0)}},
    // 6Fh o
    {0x6F,
     {M(1, 0), D(-1, -1), D(0, -2), D(1, -1), D(2, 0), D(1, 1), D(0, 2), D(-1, 1), D(-2, 0),
      M(7, 0)}},
    // 70h p
    {0x70, {M(0, 2), D(0, -6), D(3, 0), D(1, 1), D(0, 2), D(-1, 1), D(-3, 0), M(8, 0)}},
    // 71h q
    {0x71, {M(4, 2), D(0, -6), D(-3, 0), D(-1, 1), D(0, 2), D(1, 1), D(3, 0), M(4, 0)}},
    // 72h r
    {0x72, {D(0, -4), M(0, 1), D(1, -1), D(2, 0), D(1, 1), M(4, 3)}},
    // 73h s
    {0x73, {M(4, -4), D(-3, 0), D(-1, 1), D(1, 1), D(2, 0), D(1, 1), D(-1, 1), D(-3, 0), M(8, 0)}},
    // 74h t
    {0x74, {M(1, -6), D(0, 5), D(1, 1), D(2, 0), M(-4, -4), D(3, 0), M(5, 4)}},
    // 75h u
    {0x75, {M(0, -4), D(0, 3), D(1, 1), D(2, 0), D(1, -1), M(0, -3), D(0, 4), M(4, 0)}},
    // 76h v
    {0x76, {M(0, -4), D(2, 4), D(2, -4), M(4, 4)}},
    // 77h w
    {0x77, {M(0, -4), D(1, 4), D(1, -3), D(1, 3), D(1, -4), M(4, 4)}},
    // 78h x
    {0x78, {M(0, -4), D(4, 4), M(-4, 0), D(4, -4), M(4, 4)}},
    // 79h y
    {0x79, {M(0, -4), D(2, 4), M(2, -4), D(-3, 6), D(-1, 0), M(8, -2)}},
    // 7Ah z
    {0x7A, {M(0, -4), D(4, 0), D(-4, 4), D(4, 0), M(4, 0)}},
    // 7Bh {
    {0x7B, {M(3, -7), D(-1, 1), D(0, 1), D(-1, 1), D(1, 1), D(0, 2), D(1, 1), M(5, 0)}},
    // 7Ch |
    {0x7C, {M(2, -7), D(0, 7), M(6, 0)}},
    // 7Dh }
    {0x7D, {M(1, -7), D(1, 1), D(0, 1), D(1, 1), D(-1, 1), D(0, 2), D(-1, 1), M(7, 0)}},
    // 7Eh ~
    {0x7E, {M(0, -4), D(1, -1), D(2, 1), D(1, -1), M(4, 5)}},
    // 7Fh square spiral
    {0x7F, {D(6, 0), D(0, -7), D(-6, 0), D(0, 5), D(4, 0), D(0, -3), D(-2, 0), D(0, 2), M(6, 3)}},
};

// The alternate set: larger symbols 00h to 15h, and 16h to 1Ah.
constexpr GlyphDef kAlternateGlyphs[] = {
    // 00h large wedge on the baseline, pointing right
    {0x00, {D(12, 0), D(-12, -6), D(0, 6)}},
    // 01h large wedge on the baseline, pointing left
    {0x01, {D(12, 0), D(0, -6), D(-12, 6)}},
    // 02h large arrowhead right with centre line
    {0x02, {D(12, -4), D(-12, -4), M(0, 4), D(12, 0)}},
    // 03h large arrowhead left with centre line
    {0x03, {M(12, 0), D(-12, -4), D(12, -4), M(0, 4), D(-12, 0)}},
    // 04h large double-headed arrow
    {0x04, {M(12, 0), D(-12, -4), D(12, -4), M(2, 0), D(12, 4), D(-12, 4), M(12, -4), D(-26, 0)}},
    // 05h large chevron right
    {0x05, {D(12, -4), D(-12, -4)}},
    // 06h large chevron left
    {0x06, {M(12, 0), D(-12, -4), D(12, -4)}},
    // 07h large cross
    {0x07, {D(8, -8), M(-8, 0), D(8, 8)}},
    // 08h large arch
    {0x08, {D(0, -6), D(2, -2), D(2, 0), D(2, 2), D(0, 6)}},
    // 09h large triangle pointing down
    {0x09, {M(0, -8), D(8, 0), D(-4, 8), D(-4, -8)}},
    // 0Ah large triangle pointing right
    {0x0A, {D(0, -8), D(8, 4), D(-8, 4)}},
    // 0Bh large triangle pointing left
    {0x0B, {M(0, -4), D(8, -4), D(0, 8), D(-8, -4)}},
    // 0Ch large diamond, bars below and through the middle
    {0x0C, {D(8, 0), M(-4, 0), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4), M(-4, -4), D(8, 0)}},
    // 0Dh large diamond, bars on top and through the middle
    {0x0D,
     {M(0, -8), D(8, 0), M(-4, 8), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4), M(-4, -4), D(8, 0)}},
    // 0Eh large diamond
    {0x0E, {M(4, 0), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4)}},
    // 0Fh large diamond with a bar on top
    {0x0F, {M(0, -8), D(8, 0), M(-4, 8), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4)}},
    // 10h large diamond with a bar below
    {0x10, {D(8, 0), M(-4, 0), D(-4, -4), D(4, -4), D(4, 4), D(-4, 4)}},
    // 11h large top bar with a right-hand side
    {0x11, {M(0, -8), D(8, 0), D(0, 8)}},
    // 12h large hysteresis loop
    {0x12, {D(12, 0), D(0, -8), M(-8, 8), D(0, -8), D(12, 0)}},
    // 13h large pulse
    {0x13, {D(8, 0), D(0, -8), D(8, 0), D(0, 8), D(8, 0)}},
    // 14h large closed arrow right
    {0x14, {D(12, 0), D(-6, -2), D(0, 4), D(6, -2)}},
    // 15h large closed arrow left
    {0x15, {M(12, 0), D(-12, 0), D(6, -2), D(0, 4), D(-6, -2)}},
    // 16h less or equal
    {0x16, {M(0, -1), D(4, 0), M(0, -1), D(-4, -2), D(4, -2)}},
    // 17h greater or equal
    {0x17, {M(0, -1), D(4, 0), M(-4, -1), D(4, -2), D(-4, -2)}},
    // 18h not equal
    {0x18, {M(0, -2), D(6, 0), M(0, -2), D(-6, 0), M(5, -2), D(-4, 6)}},
    // 19h capital sigma
    {0x19, {M(7, -1), D(0, 1), D(-7, 0), D(3, -3), D(-3, -3), D(7, 0), D(0, 1)}},
    // 1Ah capital pi
    {0x1A, {M(2, 0), D(0, -6), M(-2, 0), D(7, 0), D(-2, 0), D(0, 6)}},
};

constexpr size_t GlyphLength(const GlyphDef& g) {
  size_t n = 0;
  while (n < kMaxGlyphWords && g.words[n] != kStrokeEnd) ++n;
  return n;
}

// Starts at (0, 0) and follows the words; true when every move fits its field and no word
// after the end word is set.
constexpr bool WellFormed(const GlyphDef& g) {
  for (size_t i = GlyphLength(g); i < kMaxGlyphWords; ++i)
    if (g.words[i] != kStrokeEnd) return false;
  return GlyphLength(g) < kMaxGlyphWords;
}

constexpr bool PenEndsAt(const GlyphDef& g, int x, int y) {
  int px = 0, py = 0;
  for (size_t i = 0; i < GlyphLength(g); ++i) {
    px += StrokeDx(g.words[i]);
    py += StrokeDy(g.words[i]);
  }
  return px == x && py == y;
}

template <size_t N>
constexpr size_t PackedWords(const GlyphDef (&glyphs)[N]) {
  size_t n = 0;
  for (const GlyphDef& g : glyphs) n += GlyphLength(g) + 1;
  return n;
}

constexpr uint16_t kBlankGlyph[] = {M(8, 0), kStrokeEnd};

constexpr StrokeFontTables Build() {
  StrokeFontTables t{};
  size_t at = 0;
  for (uint16_t w : kBlankGlyph) t.StrokeData[at++] = w;
  for (auto& i : t.StrokeIndex) i = 0;
  for (auto& i : t.AlternateStrokeIndex) i = 0;
  auto pack = [&](const GlyphDef& g) {
    const uint16_t start = static_cast<uint16_t>(at);
    for (size_t i = 0; i < GlyphLength(g); ++i) t.StrokeData[at++] = g.words[i];
    t.StrokeData[at++] = kStrokeEnd;
    return start;
  };
  for (const GlyphDef& g : kNormalGlyphs) t.StrokeIndex[g.code] = pack(g);
  for (const GlyphDef& g : kAlternateGlyphs) t.AlternateStrokeIndex[g.code] = pack(g);
  return t;
}

constexpr bool CheckGlyphs() {
  bool seen[kStrokeCodes] = {};
  for (const GlyphDef& g : kNormalGlyphs) {
    if (!WellFormed(g) || g.code >= kStrokeCodes || seen[g.code]) return false;
    seen[g.code] = true;
    // Printable glyphs end at the next cell; comma and semicolon one unit further.
    const bool printable = g.code > 0x20;
    if (printable && !PenEndsAt(g, g.code == ',' || g.code == ';' ? 9 : 8, 0)) return false;
  }
  for (int c = 0x21; c < kStrokeCodes; ++c)
    if (!seen[c]) return false;
  for (const GlyphDef& g : kAlternateGlyphs)
    if (!WellFormed(g) || g.code >= kAlternateStrokeCodes) return false;
  return true;
}

static_assert(CheckGlyphs(), "a glyph is malformed, missing, doubled or leaves the pen elsewhere");
static_assert(sizeof(kBlankGlyph) / sizeof(uint16_t) + PackedWords(kNormalGlyphs) +
                      PackedWords(kAlternateGlyphs) ==
                  kStrokeDataWords,
              "kStrokeDataWords must match the glyphs");

}  // namespace

constinit const StrokeFontTables kStrokeFont = Build();

}  // namespace wd
