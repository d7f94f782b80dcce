// The one interface through which the driver reaches the outside: port writes and reads, far
// memory by segment:offset (with the display window at A000h as its own fast path), the int 21h
// and int 10h services, the caller's stack frame of a far call and the driver's data segment.
//
// Each build supplies "platform_binding.h", which defines these functions inline: the hosted
// build (machine/binding) forwards them to the stand-in PC, the 16-bit build (image/binding) to
// the processor itself.
#pragma once

#include <cstdint>

#include "driver/regs.h"

namespace wd::platform {

using Regs = wd::Regs;

// Ports.
inline void Out8(uint16_t port, uint8_t value);
inline void Out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
inline uint8_t In8(uint16_t port);

// Far memory. A word access at offset FFFFh wraps within the segment.
inline uint8_t Peek8(uint16_t seg, uint16_t off);
inline void Poke8(uint16_t seg, uint16_t off, uint8_t value);
inline uint16_t Peek16(uint16_t seg, uint16_t off);
inline void Poke16(uint16_t seg, uint16_t off, uint16_t value);
// For k = 0 .. count - 1, Poke16 of low at off + 4k and then of high at off + 4k + 2 (each
// offset wrapping within the segment): a table of word pairs set to one pair.
inline void PokePairs(uint16_t seg, uint16_t off, uint16_t count, uint16_t low, uint16_t high);

// The display window, segment A000h.
inline uint8_t WindowRead(uint16_t off);
inline void WindowWrite(uint16_t off, uint8_t value);
// Runs of window accesses, each the same accesses in the same order as the loop it stands for.
// WindowLatchedRun: for k = 0 .. count - 1, a read and then a write of value at offset
// off + k * step (wrapping within the window). WindowCopyRun: for k = 0 .. count - 1, a read at
// from + k and then a write of the value read to to + k.
inline void WindowLatchedRun(uint16_t off, uint16_t count, uint16_t step, uint8_t value);
inline void WindowCopyRun(uint16_t from, uint16_t to, uint16_t count);
// WindowLatchedRows: for r = 0 .. rows - 1, the row starting at off + r * rowStep (wrapping
// within the window): bytes latched writes at consecutive offsets from the row's start, of first
// at the first, last at the last and middle between (a row of one byte writes first).
inline void WindowLatchedRows(uint16_t off, uint16_t rows, uint16_t rowStep, uint16_t bytes,
                              uint8_t first, uint8_t middle, uint8_t last);
// WindowLatchedBitRows: for r = 0 .. rows - 1, the row starting at off + r * rowStep (wrapping
// within the window): a latched write of bits[r] >> shift at its start and, when shift (0..7) is
// not 0, one of (bits[r] << (8 - shift)) AND FFh at the next byte: a glyph's rows, each at its
// bit position within a byte and spilling into the next.
inline void WindowLatchedBitRows(uint16_t off, uint16_t rows, uint16_t rowStep, const uint8_t* bits,
                                 uint8_t shift);
// WindowCopyRows: for r = 0 .. rows - 1, the copies WindowCopyRun makes of count bytes from
// from + r * fromStep to to + r * toStep (each wrapping within the window).
inline void WindowCopyRows(uint16_t from, uint16_t fromStep, uint16_t to, uint16_t toStep,
                           uint16_t rows, uint16_t count);
// WindowLatchedLine: count latched writes along a line's walk, the first of mask at off. After
// each but the last comes the major step, then the minor step when the line rule
// (driver/line_step.h) takes it (the error term then grows by diagonal) or none (it grows by
// straight); the error term is 16-bit and wraps. Along x (alongX) the major step goes one pixel
// right and the minor step one row, 128 bytes, down (up when minorBack); along y the major step
// goes one row down and the minor step one pixel right (left when minorBack). A step right rotates
// the mask one place right and moves one byte on when the bit rotated out was set; a step left
// rotates it left and moves one byte back the same way. Offsets wrap within the window.
inline void WindowLatchedLine(uint16_t off, uint8_t mask, uint16_t count, bool alongX,
                              bool minorBack, int16_t error, int16_t straight, int16_t diagonal);
// WindowLatchedOctants: the latched writes of a circle outline's eight octants around pixel x of
// the row starting at off. For each point (a, b) of the midpoint walk of radius r
// (driver/circle_step.h: CircleRule, a from 0, b from r, the walk going on while a <= b) come
// eight writes, at the reflections of kReflectionOrder in that order, (a + sx, b + sy),
// (b + sx, a + sy), (b + sx, -a - sy), (-b - sx, -a - sy), (-b - sx, a + sy), (a + sx, -b - sy),
// (-a - sx, -b - sy) and (-a - sx, b + sy) from the centre as it has them: each of its pixel's
// bit, bit 7 - (X AND 7) of the byte at off + 128 dy + X / 8 (rounded down), X = x + dx, offsets
// wrapping within the window.
inline void WindowLatchedOctants(uint16_t off, int16_t x, int16_t r, int16_t sx, int16_t sy);
// WindowLatchedOctantsAcross: the same writes for an outline across the halves of the window:
// before each write at dy >= upperFrom when the last write was above it (or the other way
// round), select(dy >= upperFrom), which writes the bank registers and nothing else; the caller
// has selected the first write's half. Only where LatchedWriteBatch::kGathers; the 16-bit
// binding leaves such outlines to single writes.
inline void WindowLatchedOctantsAcross(uint16_t off, int16_t x, int16_t r, int16_t sx, int16_t sy,
                                       int16_t upperFrom, void (*select)(bool upper));
// Single latched writes gathered as a line's or a curve's walk makes them: Write(off, mask)
// stands for a read and then a write of mask at off. The accesses are made in the order they are
// written, at the latest by Flush or when the batch goes out of scope; a caller flushes before it
// writes a port. The hosted binding hands the adapter a batch at a time (one choice of write
// path, one update of the counters); the 16-bit binding makes each pair at once, which costs
// the processor less than gathering them would. kGathers says which.
class LatchedWriteBatch;

// Services.
inline void Int21(Regs& r);
inline void Int10(Regs& r);

// The driver's code and data segments, and the caller's stack segment at entry.
inline uint16_t SegCS();
inline uint16_t SegData();
inline uint16_t SegSS();

// The caller's stack at entry: the word at SP + byteOffset, and the far return that removes the
// return address and argBytes of arguments. Nothing is ever stored below the caller's SP.
inline uint16_t StackWord(uint16_t byteOffset);
// The n argument words above the far return address in the order they were pushed: w[j] is
// StackWord(4 + 2 * (n - 1 - j)) for j = 0 .. n - 1.
inline void ArgumentWords(uint16_t* w, uint16_t n);
inline void ReturnFar(uint16_t argBytes);

// Result registers of a far call (AX, and DX for a far pointer).
inline void SetResult(uint16_t ax, uint16_t dx);

// The object of type T at offset `off` of the driver's data segment: how the driver reaches its
// variables, which live there in both builds.
template <class T>
inline T& DataObject(uint16_t off);

}  // namespace wd::platform

#include "platform_binding.h"
