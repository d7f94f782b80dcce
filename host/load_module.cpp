/*
 * Builds a LoadModule in one of two ways: from byte tables compiled into the host, or by cutting
 * it out of an MZ executable. ReadExe only fetches a file's bytes and passes them to ParseExe,
 * which checks each header size before using it to index. Both ways leave the segment words
 * unrelocated and just list their offsets, since the load segment is not known here.
 */
#include "host/load_module.h"

#include <fstream>
#include <iterator>

#include "driver/entry/image_bytes.h"
#include "driver/image.h"
#include "host/host_error.h"

namespace wd::host {
namespace {

// MZ header fields, byte offsets.
constexpr size_t kMzLastPageBytes = 0x02;
constexpr size_t kMzPages = 0x04;
constexpr size_t kMzRelocations = 0x06;
constexpr size_t kMzHeaderParagraphs = 0x08;
constexpr size_t kMzSs = 0x0E;
constexpr size_t kMzSp = 0x10;
constexpr size_t kMzIp = 0x14;
constexpr size_t kMzCs = 0x16;
constexpr size_t kMzRelocationTable = 0x18;
constexpr size_t kMzFixedHeader = 0x1C;

// Little-endian and without a bounds check, so callers must first establish that at + 1 is inside
// b.
uint16_t WordAt(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

LoadModule NativeImage() {
  static constexpr std::array<uint8_t, kCodeHeadBytes> kCode = CodeHead();
  static constexpr std::array<uint8_t, kDataHeadBytes> kData = DataHead();
  LoadModule m;
  // Zero fill covers whatever the two heads do not; cs and ip keep their default 0.
  m.bytes.assign(kImageBytes, 0);
  std::copy(kCode.begin(), kCode.end(), m.bytes.begin());
  std::copy(kData.begin(), kData.end(), m.bytes.begin() + kCodeSegBytes);
  m.fixups.assign(std::begin(kImageFixups), std::end(kImageFixups));
  m.ss = kCodeSegParagraphs;
  m.sp = kStackTop;
  return m;
}

LoadModule ParseExe(std::span<const uint8_t> file) {
  if (file.size() < kMzFixedHeader) throw HostError("not an executable: shorter than an MZ header");
  if (file[0] != 'M' || file[1] != 'Z') throw HostError("not an executable: no MZ signature");
  const uint16_t pages = WordAt(file, kMzPages);
  const uint16_t lastPage = WordAt(file, kMzLastPageBytes);
  if (pages == 0 || lastPage >= 512) throw HostError("bad MZ header: the file's size in pages");
  // The page count includes the last, partly filled page, and 0 there means a full one: 3 pages
  // with 100 give 1124, with 0 give 1536. Bytes after imageEnd are ignored.
  const size_t imageEnd = size_t{pages - 1u} * 512 + (lastPage == 0 ? 512 : lastPage);
  const size_t headerBytes = size_t{WordAt(file, kMzHeaderParagraphs)} * 16;
  if (imageEnd > file.size())
    throw HostError("bad MZ header: the load module runs past the file's end");
  if (headerBytes < kMzFixedHeader || headerBytes > imageEnd)
    throw HostError("bad MZ header: the header's size");
  LoadModule m;
  m.bytes.assign(file.begin() + static_cast<ptrdiff_t>(headerBytes),
                 file.begin() + static_cast<ptrdiff_t>(imageEnd));
  const size_t count = WordAt(file, kMzRelocations);
  const size_t table = WordAt(file, kMzRelocationTable);
  // Keeps the reads in the loop below inside the file, as headerBytes is at most imageEnd.
  if (table + 4 * count > headerBytes) throw HostError("bad MZ header: the relocation table");
  for (size_t i = 0; i < count; ++i) {
    // An entry holds the offset, then the segment: 0010h, 0002h gives 30h.
    const uint32_t at =
        uint32_t{WordAt(file, table + 4 * i + 2)} * 16 + WordAt(file, table + 4 * i);
    if (at + 2 > m.bytes.size())
      throw HostError("bad MZ header: a relocation outside the load module");
    m.fixups.push_back(at);
  }
  m.ss = WordAt(file, kMzSs);
  m.sp = WordAt(file, kMzSp);
  m.cs = WordAt(file, kMzCs);
  m.ip = WordAt(file, kMzIp);
  return m;
}

LoadModule ReadExe(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("cannot read " + path);
  // The extra parentheses stop this from being parsed as a function declaration.
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return ParseExe(file);
}

}  // namespace wd::host
