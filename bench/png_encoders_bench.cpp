// The PNG coders measured for `wd1024 render`, each on the screen of the dense schematic redraw
// (C7_Schematic), all giving the same picture: 1024 x 768, 4 bits a pixel, the 16-colour
// palette. zlib in one stream (strategy, and the rows' filters: none, "up", or the one of the
// two that breaks fewer runs in each row), libdeflate at levels 1-4, zlib's Z_RLE, ISA-L's
// igzip at levels 0 and 1 in the writer's strips on one thread, libspng, and the writer: its
// own run coder in strips of rows on the work pool, on 1, 2, 4 threads and one a processor.
// Counters: `bytes`, the file's size; `cpu_us`, the CPU time of all the process's threads a run;
// `share`, the coder's wall time over drawing the schematic plus it.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <time.h>
#include <zlib.h>
#if WD_BENCH_ISAL
#include <isa-l/igzip_lib.h>
#endif
#if WD_BENCH_SPNG
#include <spng.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "bench/timing.h"
#include "bench/workload.h"
#include "tools/output/png_writer.h"

namespace wd::bench {
namespace {

using Clock = std::chrono::steady_clock;

double ProcessSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The schematic's screen as PNG rows, and the time its redraw takes (the median of 21 runs, by
// the thread's CPU time).
struct Sheet {
  tools::PngRows rows;
  double drawSeconds = 0;
};

const Sheet& SchematicSheet() {
  static const Sheet sheet = [] {
    DriverRig rig;
    std::unique_ptr<Workload> schematic = FindWorkload("C7_Schematic").make();
    schematic->Prepare(rig);
    schematic->RunDriver(rig);
    std::vector<double> runs;
    for (int i = 0; i < 21; ++i) {
      const double t0 = ThreadSeconds();
      schematic->RunDriver(rig);
      runs.push_back(ThreadSeconds() - t0);
    }
    Sheet s;
    s.drawSeconds = Median(runs);
    s.rows = tools::ScreenPngRows(rig.adapter());
    return s;
  }();
  return sheet;
}

// --- The rows' filters ---

size_t Stride(const tools::PngRows& rows) { return rows.bytes.size() / rows.height; }

// Filter "up" on every row but the first: each byte less the byte above it.
tools::PngRows UpFiltered(const tools::PngRows& rows) {
  tools::PngRows out = rows;
  const size_t stride = Stride(rows);
  for (int y = 1; y < rows.height; ++y) {
    uint8_t* row = out.bytes.data() + y * stride;
    const uint8_t* above = rows.bytes.data() + (y - 1) * stride;
    row[0] = 2;
    for (size_t i = 1; i < stride; ++i) row[i] = static_cast<uint8_t>(row[i] - above[i]);
  }
  return out;
}

// Each row with filter none or up, whichever leaves fewer bytes unlike the byte before.
tools::PngRows ChosenFilters(const tools::PngRows& rows) {
  const tools::PngRows up = UpFiltered(rows);
  tools::PngRows out = rows;
  const size_t stride = Stride(rows);
  const auto breaks = [&](const tools::PngRows& r, int y) {
    size_t n = 0;
    const uint8_t* row = r.bytes.data() + y * stride;
    for (size_t i = 2; i < stride; ++i) n += row[i] != row[i - 1];
    return n;
  };
  for (int y = 1; y < rows.height; ++y)
    if (breaks(up, y) < breaks(rows, y))
      std::copy_n(up.bytes.begin() + y * stride, stride, out.bytes.begin() + y * stride);
  return out;
}

// --- The coders ---

std::vector<uint8_t> WithZlib(const tools::PngRows& rows, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, strategy) != Z_OK) throw std::bad_alloc();
  std::vector<uint8_t> out(deflateBound(&z, rows.bytes.size()));
  z.next_in = const_cast<Bytef*>(rows.bytes.data());
  z.avail_in = static_cast<uInt>(rows.bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return tools::PngFile(rows, out);
}

std::vector<uint8_t> WithLibdeflate(const tools::PngRows& rows, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, rows.bytes.size()));
  out.resize(
      libdeflate_zlib_compress(c, rows.bytes.data(), rows.bytes.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return tools::PngFile(rows, out);
}

// A zlib stream of the rows in the writer's 32 strips, each coded by `strip` (a raw deflate
// stream, ended by a sync flush unless it is the last), with the Adler-32 of the rows, in a PNG
// file: the writer's work on one thread, with another coder of the strips.
template <typename StripCoder>
std::vector<uint8_t> InStrips(const tools::PngRows& rows, StripCoder strip) {
  constexpr size_t kStrips = 32;
  const size_t stride = Stride(rows), height = static_cast<size_t>(rows.height);
  std::vector<uint8_t> stream = {0x78, 0x01};
  for (size_t s = 0; s < kStrips; ++s) {
    const size_t from = height * s / kStrips * stride, to = height * (s + 1) / kStrips * stride;
    strip(std::span(rows.bytes).subspan(from, to - from), s + 1 == kStrips, stream);
  }
  const uLong adler = adler32_z(1, rows.bytes.data(), rows.bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    stream.push_back(static_cast<uint8_t>(adler >> shift));
  return tools::PngFile(rows, stream);
}

// zlib's Z_RLE on each strip, as the writer coded paletted rows before its own run coder.
void ZlibRleStrip(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
  const size_t start = out.size();
  out.resize(start + deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data() + start;
  z.avail_out = static_cast<uInt>(out.size() - start);
  deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
}

#if WD_BENCH_ISAL
// igzip at `level` on each strip, its sync flush between them. Its bytes depend on the
// processor: igzip picks its code by the instruction set at run time (see bench/README.md).
void IgzipStrip(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out, int level) {
  thread_local std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL3_DEFAULT);
  isal_zstream z;
  isal_deflate_init(&z);
  z.level = static_cast<uint32_t>(level);
  z.level_buf = levelBuffer.data();
  z.level_buf_size = static_cast<uint32_t>(levelBuffer.size());
  z.gzip_flag = IGZIP_DEFLATE;
  z.flush = last ? NO_FLUSH : SYNC_FLUSH;
  z.end_of_stream = last ? 1 : 0;
  const size_t start = out.size();
  out.resize(start + data.size() + 1024);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uint32_t>(data.size());
  z.next_out = out.data() + start;
  z.avail_out = static_cast<uint32_t>(out.size() - start);
  if (isal_deflate(&z) != COMP_OK || z.avail_in != 0) throw std::bad_alloc();
  out.resize(out.size() - z.avail_out);
}
#endif

#if WD_BENCH_SPNG
// libspng's own writer: the packed rows (without their filter bytes), filters off, its zlib
// at level 1 with Z_RLE.
std::vector<uint8_t> WithSpng(const tools::PngRows& rows) {
  const size_t stride = Stride(rows);
  std::vector<uint8_t> packed;
  packed.reserve(rows.bytes.size());
  for (int y = 0; y < rows.height; ++y)
    packed.insert(packed.end(), rows.bytes.begin() + y * stride + 1,
                  rows.bytes.begin() + (y + 1) * stride);
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(rows.width);
  ihdr.height = static_cast<uint32_t>(rows.height);
  ihdr.bit_depth = 4;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_set_ihdr(ctx, &ihdr);
  spng_plte plte{};
  plte.n_entries = 16;
  for (int i = 0; i < 16; ++i)
    plte.entries[i] = {tools::kEgaPalette[i].r, tools::kEgaPalette[i].g, tools::kEgaPalette[i].b,
                       0};
  spng_set_plte(ctx, &plte);
  std::vector<uint8_t> png;
  if (spng_encode_image(ctx, packed.data(), packed.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) ==
      0) {
    size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &length, &error);
    if (buffer != nullptr) {
      const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
      png.assign(bytes, bytes + length);
      free(buffer);
    }
  }
  spng_ctx_free(ctx);
  if (png.empty()) throw std::bad_alloc();
  return png;
}
#endif

void Run(benchmark::State& state,
         const std::function<std::vector<uint8_t>(const tools::PngRows&)>& coder) {
  const Sheet& sheet = SchematicSheet();
  size_t bytes = 0;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const double c0 = ProcessSeconds();
    const auto t0 = Clock::now();
    std::vector<uint8_t> png = coder(sheet.rows);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu += ProcessSeconds() - c0;
    benchmark::DoNotOptimize(png.data());
    bytes = png.size();
    seconds += s;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["cpu_us"] = cpu / n * 1e6;
  state.counters["share"] = seconds / n / (seconds / n + sheet.drawSeconds);
  state.counters["draw_us"] = sheet.drawSeconds * 1e6;
}

#define WD_PNG_CODER(name, ...)                                                     \
  BENCHMARK_CAPTURE(Run, name, [](const tools::PngRows& r) { return __VA_ARGS__; }) \
      ->UseManualTime()                                                             \
      ->Unit(benchmark::kMicrosecond)

WD_PNG_CODER(zlib_rle, WithZlib(r, Z_RLE));
WD_PNG_CODER(zlib_level1, WithZlib(r, Z_DEFAULT_STRATEGY));
WD_PNG_CODER(zlib_huffman_only, WithZlib(r, Z_HUFFMAN_ONLY));
WD_PNG_CODER(zlib_rle_filter_up, WithZlib(UpFiltered(r), Z_RLE));
WD_PNG_CODER(zlib_rle_filter_chosen, WithZlib(ChosenFilters(r), Z_RLE));
WD_PNG_CODER(libdeflate_level1, WithLibdeflate(r, 1));
WD_PNG_CODER(libdeflate_level2, WithLibdeflate(r, 2));
WD_PNG_CODER(libdeflate_level3, WithLibdeflate(r, 3));
WD_PNG_CODER(libdeflate_level4, WithLibdeflate(r, 4));
WD_PNG_CODER(libdeflate_level1_filter_up, WithLibdeflate(UpFiltered(r), 1));
WD_PNG_CODER(libdeflate_level1_filter_chosen, WithLibdeflate(ChosenFilters(r), 1));
WD_PNG_CODER(zlib_rle_32_strips_1_thread, InStrips(r, ZlibRleStrip));
#if WD_BENCH_ISAL
WD_PNG_CODER(igzip_level0_32_strips_1_thread,
             InStrips(r, [](auto d, bool last, auto& out) { IgzipStrip(d, last, out, 0); }));
WD_PNG_CODER(igzip_level1_32_strips_1_thread,
             InStrips(r, [](auto d, bool last, auto& out) { IgzipStrip(d, last, out, 1); }));
#endif
#if WD_BENCH_SPNG
WD_PNG_CODER(spng_rle, WithSpng(r));
#endif
// What the writer does with the rows, on a given number of threads (the same bytes on each).
WD_PNG_CODER(writer_1_thread, tools::EncodePngRows(r, 1));
WD_PNG_CODER(writer_2_threads, tools::EncodePngRows(r, 2));
WD_PNG_CODER(writer_4_threads, tools::EncodePngRows(r, 4));
WD_PNG_CODER(writer, tools::EncodePngRows(r));

}  // namespace
}  // namespace wd::bench
