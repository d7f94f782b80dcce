/*
 * Turns a dump of four display planes into a PNG by loading it into an adapter and encoding that
 * adapter's picture. The dump carries no header: its length alone selects the plane size, so the
 * whole input is read before the adapter is made. Failures to read, size or encode it become a
 * DumpError and end in the bad-input status. The PNG is written in a separate try block, since
 * that failure has another status.
 */
#include "tools/cli/planes2png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/adapter.h"
#include "tools/cli/render.h"
#include "tools/output/file_output.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

constexpr uint32_t kPlaneSizes[] = {96 * 1024, 128 * 1024, 256 * 1024};
constexpr size_t kLargestDump = 4 * 256 * 1024;

class DumpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file, or standard input for "-"; no more than one byte past the largest dump, so
// that a file of any size is read only as far as telling that it is too large.
std::vector<uint8_t> ReadDump(const std::string& path) {
  const bool standardInput = path == "-";
  std::FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  const std::string name = standardInput ? "standard input" : EscapeForMessage(path);
  if (f == nullptr) throw DumpError(name + ": cannot open it: " + std::strerror(errno));
  // The spare byte tells the largest dump from a longer file: 1048576 bytes read is accepted,
  // 1048577 matches no size.
  std::vector<uint8_t> bytes(kLargestDump + 1);
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  if (!standardInput) std::fclose(f);
  if (failed) throw DumpError(name + ": cannot read it: " + std::strerror(error));
  bytes.resize(n);
  return bytes;
}

}  // namespace

std::optional<uint32_t> DumpPlaneBytes(uint64_t bytes) {
  // 393216 bytes are 4 * 98304, so the planes are 96 KB; an empty or truncated dump matches
  // nothing.
  for (const uint32_t size : kPlaneSizes)
    if (bytes == 4ull * size) return size;
  return std::nullopt;
}

int RunPlanes2Png(const Planes2PngOptions& options, std::ostream& err) {
  std::vector<uint8_t> png;
  try {
    const std::vector<uint8_t> dump = ReadDump(options.dump);
    const std::optional<uint32_t> planeBytes = DumpPlaneBytes(dump.size());
    if (!planeBytes)
      throw DumpError(
          EscapeForMessage(options.dump) + ": " +
          (dump.size() > kLargestDump ? "more than " + std::to_string(kLargestDump)
                                      : std::to_string(dump.size())) +
          " bytes is no plane dump: that is 4 planes of 96, 128 or 256 KB (393216, 524288 or "
          "1048576 bytes), plane 0 first");
    machine::Adapter adapter(*planeBytes);
    // With 96 KB planes, byte 5 of plane 2 comes from offset 2 * 98304 + 5 = 196613.
    for (int p = 0; p < 4; ++p)
      for (uint32_t i = 0; i < *planeBytes; ++i)
        adapter.SetPlaneByte(p, i, dump[static_cast<size_t>(p) * *planeBytes + i]);
    try {
      png = EncodePicturePng(adapter, options.rows, options.zoom);
    } catch (const OutputError& e) {
      // This OutputError comes from encoding, before any output is touched, so it is reported
      // against the dump with status 2, not 1.
      throw DumpError(EscapeForMessage(options.dump) + ": " + e.what());
    }
  } catch (const DumpError& e) {
    err << "wd1024 planes2png: " << e.what() << '\n';
    return kExitBadInput;
  }
  try {
    WriteFileAtomic(options.output, png, true);
  } catch (const OutputError& e) {
    err << "wd1024 planes2png: " << e.what() << '\n';
    return kExitOutputFailed;
  }
  return kExitOk;
}

}  // namespace wd::tools
