#!/usr/bin/env python3
"""Writes the seed inputs of the entry fuzzer (corpus/entry_fuzzer/seed-*), in the input
language of entry_decoder.h, and the same seeds for the differential fuzzer, which reads that
language too (corpus/diff_fuzzer/seed-*). Each seed is a short host session written out call by call, so a
reader can see what it exercises; regression inputs (regress-*) are kept as the fuzzer found
them or written here as the case that showed the fault."""

import os
import struct
import sys

SLOTS = [
    "OpenGraphics", "CloseGraphics", "AllocBuffers", "FreeBuffers", "GetCaptureBuffer",
    "ShowBanner", "GetScreenSize", "GetColor", "SetColor", "GetScale", "SetScale",
    "SetClipWindow", "SetOrigin", "ShowCursor", "SetCursorStyle", "SaveState", "RestoreState",
    "DrawArc", "NopEntry18", "BusLine", "BusLineRel", "DrawOval", "DrawOvalRel", "DashedLine",
    "DashedLineRel", "DrawGrid", "DrawGridOffset", "PlotPoints", "Line", "LineRel", "MoveTo",
    "MoveRel", "DrawBitmapRel", "TextCStr", "TextCStrRel", "StrokeTextCStr",
    "StrokeTextCStrRel", "Text", "TextRel", "StrokeText", "StrokeTextRel", "WideLine",
    "WideLineRel", "EraseBox", "FillBox", "InvertBox", "SetXorMonoMode", "SetOrMode",
    "SetXorMode", "SaveRegion", "RestoreRegion", "CaptureRows",
]


def w(v):
    """An argument word, as the shortest form the decoder reads."""
    v &= 0xFFFF
    s = v - 0x10000 if v >= 0x8000 else v
    if -32 <= s <= 31:
        return bytes([s + 0x20])
    if 0 <= v <= 0xFFF:
        return bytes([0x40 | (v >> 8), v & 0xFF])
    return bytes([0xB0]) + struct.pack("<H", v)


OUT = bytes([0])  # an out-argument in fresh host memory


def data(b, fill=None, pad_class=0, how=0):
    """Input data placed in host memory: explicit bytes, then an optional run of a fill byte."""
    assert len(b) < 64
    out = bytes([how, (pad_class << 6) | len(b)]) + bytes(b)
    if pad_class:
        out += bytes([fill])
    return out


def raw_ptr(seg, off, kind=4):
    return bytes([kind]) + struct.pack("<HH", seg, off)


def counted(text):
    t = text.encode("latin-1")
    return data(bytes([len(t)]) + t)


def cstr(text):
    return data(text.encode("latin-1"))


def words(*ws):
    return data(b"".join(struct.pack("<h" if x < 0 else "<H", x) for x in ws))


def call(name, *args):
    out = bytes([SLOTS.index(name)])
    for a in args:
        out += a if isinstance(a, bytes) else w(a)
    return out


START_SCALES = [1, 2, 3, 4, 8, 16, 31, 32, 63, 64, 0, 100, 1000, 0xFFFF]


def start(config=0, max_scale=1, extra=b""):
    out = bytes([config]) + extra
    if not config & 0x40:
        out += bytes([START_SCALES.index(max_scale)])
    return out


def seeds():
    s = {}
    s["open-capture-rows"] = start() + call("CaptureRows", 0, 1, OUT) + call(
        "CaptureRows", 700, 100, OUT) + call("CaptureRows", 500, 20, OUT) + call(
        "CaptureRows", 767, 200, OUT) + call("CaptureRows", 800, 0, OUT)
    s["points"] = start() + call("SetColor", 12) + call(
        "PlotPoints", 4, words(100, 100, 1, 0, 0, 1, -1, -1)) + call(
        "PlotPoints", 3, words(1023, 767, 1, 1, -2000, 0)) + call("PlotPoints", 0, words(5, 5))
    s["scale-table"] = start(max_scale=4) + call("SetScale", 2) + call("SetScale", 3) + call(
        "SetScale", 4) + call("SetScale", 5) + call("SetScale", 0) + call(
        "PlotPoints", 2, words(2000, 1500, 30, 30)) + call("SaveState") + call(
        "SetScale", 1) + call("RestoreState") + call("PlotPoints", 1, words(4000, 3000))
    s["scale-large"] = start(max_scale=100) + call("SetScale", 32) + call(
        "SetScale", 100) + call("SetScale", 40000) + call("PlotPoints", 2, words(32000, 20000, 1, 1))
    s["buffers-freed"] = start() + call("FreeBuffers") + call("GetCaptureBuffer") + call(
        "CaptureRows", 0, 10, OUT) + call("SetScale", 2) + call(
        "PlotPoints", 1, words(10, 10)) + call("AllocBuffers", OUT, 8, OUT) + call(
        "SetScale", 8) + call("AllocBuffers", OUT, 2, OUT) + call("FreeBuffers") + call("FreeBuffers")
    s["close-reopen"] = start() + call("PlotPoints", 1, words(3, 3)) + call(
        "CloseGraphics") + call("PlotPoints", 1, words(600, 600)) + call(
        "CaptureRows", 0, 4, OUT) + call("CloseGraphics") + call(
        "OpenGraphics", OUT, 16, OUT) + call("SetScale", 16) + call("OpenGraphics", OUT, 2, OUT)
    s["no-open"] = start(config=0x40) + call("PlotPoints", 2, words(700, 600, 1, 1)) + call(
        "CaptureRows", 0, 1, OUT) + call("GetScreenSize", OUT, OUT) + call("CloseGraphics")
    s["tight-memory"] = start(config=0x01, extra=bytes([8]), max_scale=4) + call(
        "SetScale", 4) + call("CaptureRows", 0, 128, OUT) + call(
        "AllocBuffers", OUT, 64, OUT) + call("CloseGraphics") + call("OpenGraphics", OUT, 0, OUT)
    s["starved-memory"] = start(config=0x02, extra=bytes([3])) + call(
        "CaptureRows", 0, 1, OUT) + call("AllocBuffers", OUT, 1, OUT) + call("OpenGraphics", OUT, 1, OUT)
    s["no-mode-5d"] = start(config=0x08) + call("PlotPoints", 1, words(5, 700)) + call(
        "OpenGraphics", OUT, 1, OUT) + call("CloseGraphics")
    s["small-board"] = start(config=0x0C, extra=bytes([1])) + call("ShowCursor", 1, 100, 100) + call(
        "SaveRegion", 0, 0, 1023, 200) + call("RestoreRegion") + call("ShowCursor", 0, 0, 0)
    s["magic-a55b"] = start(config=0x10) + call("PlotPoints", 1, words(1, 1))
    s["magic-other"] = start(config=0x20) + call("CloseGraphics") + call("OpenGraphics", OUT, 3, OUT)
    s["raw-pointers"] = start() + call("GetScreenSize", raw_ptr(0xB800, 0), raw_ptr(0xFFFF, 0xFFFF)) + call(
        "CaptureRows", 0, 2, raw_ptr(0xA000, 0x1234, kind=7)) + call(
        "PlotPoints", 5, raw_ptr(0, 0x20, kind=6)) + call(
        "GetScreenSize", bytes([5, 0, 0]), OUT) + call("PlotPoints", 3, bytes([5, 0x10, 0]))
    s["wrap-pointers"] = start() + call("PlotPoints", 40, data(struct.pack("<HH", 100, 100), 1, 1, how=2)) + call(
        "Text", data(b"\x30ABC", 0x41, 1, how=2), 10, 10) + call(
        "TextCStr", 255, data(b"XYZ", 0x42, 2, how=3), 10, 30)
    s["lines-boxes"] = start() + call("SetColor", 9) + call("Line", 0, 0, 1023, 767) + call(
        "LineRel", -500, 0) + call("DashedLine", 10, 700, 1000, 20) + call(
        "DashedLineRel", 0, -600) + call("MoveTo", 512, 384) + call("LineRel", 0, 0) + call(
        "FillBox", 100, 100, 300, 200) + call("EraseBox", 150, 150, 250, 600) + call(
        "InvertBox", 0, 0, 1023, 767) + call("SetXorMode") + call("Line", -40000 & 0xFFFF, 5, 40000 & 0xFFFF, 700)
    s["bus-wide"] = start() + call("BusLine", 20, 20, 900, 400) + call("BusLineRel", -300, 300) + call(
        "WideLine", 100, 600, 900, 650, 9, 0) + call("WideLine", 100, 100, 100, 700, 21, 1) + call(
        "WideLineRel", 50, -50, 7, 3) + call("WideLine", 0, 0, 1023, 767, 999, 1)
    s["curves"] = start() + call("DrawOval", 512, 384, 100, 100, 0) + call(
        "DrawOval", 512, 384, 200, 80, 1) + call("DrawOvalRel", 10, 10, 30, 30, 1) + call(
        "DrawArc", 400, 400, 500, 300, 300, 300, 120, 9) + call(
        "DrawArc", 400, 400, 300, 500, 500, 500, 50, 3) + call("DrawOval", 0, 0, 32000, 32000, 1)
    s["grid"] = start() + call("DrawGrid", 16) + call("DrawGridOffset", 10, 3, 7) + call(
        "SetClipWindow", 100, 100, 300, 200) + call("DrawGrid", 1) + call("DrawGrid", 0) + call("DrawGrid", -5)
    s["text"] = start() + call("Text", counted("Hello, world"), 10, 10) + call(
        "TextRel", counted("\x01\x7f\xff overbar"), 0, 20) + call(
        "TextCStr", 5, cstr("abcdefgh"), 100, 100) + call("TextCStrRel", -1, cstr("neg"), 0, 10) + call(
        "ShowBanner") + call("StrokeText", counted("R1 10k"), 200, 300, 3) + call(
        "StrokeTextRel", counted("\x80\x81\x82"), 0, 50, 2) + call(
        "StrokeTextCStr", 40, cstr("VCC"), 300, 400, 1) + call(
        "StrokeTextCStrRel", 3, cstr("GND"), 0, 40, -2) + call("Text", counted("edge"), 1020, 764)
    s["text-long"] = start() + call("Text", data(b"\xff", 0x41, 1), 0, 0) + call(
        "TextCStr", 255, data(b"", 0x57, 1), 0, 100) + call(
        "StrokeTextCStr", 255, data(b"", 0x4d, 1), 0, 400, 30) + call("StrokeText", counted("W"), 0, 700, 2000)
    s["cursor"] = start() + call("FillBox", 0, 0, 1023, 767) + call("ShowCursor", 1, 100, 100) + call(
        "ShowCursor", 1, 1016, 752) + call("ShowCursor", 1, 1017, 760) + call("ShowCursor", 1, 5, 766) + call(
        "SetCursorStyle", 1, 10) + call("ShowCursor", 1, 500, 500) + call("ShowCursor", 1, 0, 0) + call(
        "SetCursorStyle", 5, -3) + call("ShowCursor", 1, 20, 20) + call("SetCursorStyle", 0, 0) + call(
        "ShowCursor", 0, 0, 0)
    s["cursor-scaled"] = start(max_scale=2) + call("SetScale", 2) + call("ShowCursor", 1, 201, 100) + call(
        "ShowCursor", 1, 30000, 30000) + call("ShowCursor", 0, 0, 0)
    s["region"] = start() + call("FillBox", 0, 0, 1023, 767) + call("SaveRegion", 10, 20, 17, 29) + call(
        "EraseBox", 0, 0, 100, 100) + call("RestoreRegion") + call("RestoreRegion") + call(
        "SaveRegion", 0, 100, 15, 699) + call("RestoreRegion") + call("SaveRegion", 0, 0, 1023, 254) + call(
        "RestoreRegion") + call("SaveRegion", 500, 500, 10, 10) + call("RestoreRegion") + call(
        "SaveRegion", -5, -5, 2000, 2000) + call("RestoreRegion")
    bitmap = data(bytes([0xFF, 0x00, 0x00, 0xFF, 0xAA, 0x55]))
    s["bitmap"] = start() + call("MoveTo", 8, 8) + b"".join(
        call("DrawBitmapRel", bitmap, 3, 2, 10, 10, 15, 2, o) for o in range(8)) + call(
        "DrawBitmapRel", data(b"", 0xC3, 3), 200, 30, 0, 0, 239, 199, 1) + call(
        "DrawBitmapRel", bitmap, 700, 2, 0, 500, 15, 699, 0)
    s["modes"] = start() + call("SetXorMonoMode") + call("SetColor", 3) + call("GetColor") + call(
        "PlotPoints", 1, words(50, 50)) + call("SetOrMode") + call("SetColor", 200) + call(
        "SetXorMode") + call("PlotPoints", 1, words(50, 50)) + call("NopEntry18", 1, 2, 3) + call(
        "SetOrigin", -100, 900) + call("PlotPoints", 2, words(0, 0, 50, -900)) + call("MoveRel", 32767, 1)
    # Regression: the region store and the arrow's save-under outside the graphics mode.
    s["regress-offscreen-closed"] = start(config=0x40) + call("SaveRegion", 10, 20, 17, 29) + call(
        "RestoreRegion") + call("ShowCursor", 1, 100, 100) + call("ShowCursor", 0, 0, 0) + call(
        "OpenGraphics", OUT, 1, OUT) + call("SaveRegion", 0, 0, 15, 15) + call(
        "ShowCursor", 1, 50, 50) + call("CloseGraphics") + call("RestoreRegion") + call(
        "ShowCursor", 0, 0, 0)
    s["every-slot"] = start() + b"".join(bytes([k]) + b"\x30" * 12 for k in range(len(SLOTS)))
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for target in ("entry_fuzzer", "diff_fuzzer"):
        out = os.path.join(here, "corpus", target)
        os.makedirs(out, exist_ok=True)
        written = 0
        for name, body in sorted(seeds().items()):
            if name.startswith("regress-") and target != "entry_fuzzer":
                continue
            file = name if name.startswith("regress-") else "seed-" + name
            with open(os.path.join(out, file), "wb") as f:
                f.write(body)
            written += 1
        print(f"wrote {written} seeds to {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
