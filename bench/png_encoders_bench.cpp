// The PNG coders measured for `wd1024 render`, each on the screen of the dense schematic redraw
// (C7_Schematic), all giving the same picture: 1024 x 768, 4 bits a pixel, the 16-colour
// palette, no filter. libpng with zlib (level and strategy; level 6 with Z_RLE is what the
// writer used before), zlib straight, libdeflate at several levels, libspng, and the screen
// coder of tools/png_deflate.h the writer uses now. The counter `bytes` is the file's size;
// `share` the coder's part of drawing the schematic plus writing its PNG.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/workload.h"
#include "tools/png_deflate.h"
#include "tools/png_writer.h"

namespace wd::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The schematic's screen as PNG rows, and the time its redraw takes.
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
    Sheet s;
    const int runs = 20;
    const auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) schematic->RunDriver(rig);
    s.drawSeconds = std::chrono::duration<double>(Clock::now() - t0).count() / runs;
    s.rows = tools::ScreenPngRows(rig.adapter());
    return s;
  }();
  return sheet;
}

// --- The coders ---

std::vector<uint8_t> WithZlib(const tools::PngRows& rows, int level, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) throw std::bad_alloc();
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

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng as the writer used it: it filters (none) and compresses itself.
std::vector<uint8_t> WithLibpng(const tools::PngRows& rows, int level, int strategy) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed");
  png_set_write_fn(png, &out, AppendToVector, [](png_structp) {});
  png_set_IHDR(png, info, rows.width, rows.height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i)
    palette[i] = {tools::kEgaPalette[i].r, tools::kEgaPalette[i].g, tools::kEgaPalette[i].b};
  png_set_PLTE(png, info, palette, 16);
  png_set_compression_level(png, level);
  png_set_compression_strategy(png, strategy);
  png_write_info(png, info);
  const size_t stride = rows.bytes.size() / rows.height;
  for (int y = 0; y < rows.height; ++y)
    png_write_row(png, const_cast<png_bytep>(rows.bytes.data() + y * stride + 1));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> WithSpng(const tools::PngRows& rows, int level) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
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
  // spng takes the packed rows without their filter bytes.
  const size_t stride = rows.bytes.size() / rows.height;
  std::vector<uint8_t> packed;
  packed.reserve(rows.bytes.size());
  for (int y = 0; y < rows.height; ++y)
    packed.insert(packed.end(), rows.bytes.begin() + y * stride + 1,
                  rows.bytes.begin() + (y + 1) * stride);
  if (spng_encode_image(ctx, packed.data(), packed.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    throw std::runtime_error("spng failed");
  size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx, &size, &error);
  std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return out;
}

void Run(benchmark::State& state,
         const std::function<std::vector<uint8_t>(const tools::PngRows&)>& coder) {
  const Sheet& sheet = SchematicSheet();
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<uint8_t> png = coder(sheet.rows);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(png.data());
    bytes = png.size();
    seconds += s;
    state.SetIterationTime(s);
  }
  const double perRun = seconds / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["share"] = perRun / (perRun + sheet.drawSeconds);
  state.counters["draw_us"] = sheet.drawSeconds * 1e6;
}

#define WD_PNG_CODER(name, ...)                                                     \
  BENCHMARK_CAPTURE(Run, name, [](const tools::PngRows& r) { return __VA_ARGS__; }) \
      ->UseManualTime()                                                             \
      ->Unit(benchmark::kMicrosecond)

WD_PNG_CODER(libpng_level6_rle, WithLibpng(r, 6, Z_RLE));
WD_PNG_CODER(libpng_level1_rle, WithLibpng(r, 1, Z_RLE));
WD_PNG_CODER(libpng_level1_default, WithLibpng(r, 1, Z_DEFAULT_STRATEGY));
WD_PNG_CODER(zlib_level1_rle, WithZlib(r, 1, Z_RLE));
WD_PNG_CODER(zlib_level6_rle, WithZlib(r, 6, Z_RLE));
WD_PNG_CODER(zlib_level1_default, WithZlib(r, 1, Z_DEFAULT_STRATEGY));
WD_PNG_CODER(zlib_huffman_only, WithZlib(r, 1, Z_HUFFMAN_ONLY));
WD_PNG_CODER(libdeflate_level1, WithLibdeflate(r, 1));
WD_PNG_CODER(libdeflate_level2, WithLibdeflate(r, 2));
WD_PNG_CODER(libdeflate_level4, WithLibdeflate(r, 4));
WD_PNG_CODER(libdeflate_level6, WithLibdeflate(r, 6));
WD_PNG_CODER(spng_level1, WithSpng(r, 1));
WD_PNG_CODER(spng_level6, WithSpng(r, 6));
// The writer's coder on one thread and on four (the same bytes): on a busy machine the threads
// wait for processors, and the wall clock shows that, not the coder.
WD_PNG_CODER(screen_coder_1_thread,
             tools::PngFile(r, tools::DeflateRows(r.bytes, r.bytes.size() / r.height, 1)));
WD_PNG_CODER(screen_coder_4_threads,
             tools::PngFile(r, tools::DeflateRows(r.bytes, r.bytes.size() / r.height, 4)));
// What the writer does with the rows.
WD_PNG_CODER(writer, tools::EncodePngRows(r));

}  // namespace
}  // namespace wd::bench
