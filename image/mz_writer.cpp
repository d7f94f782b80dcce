// mz_writer IMAGE.BIN OUT.EXE: puts an MZ header on the flat 16-bit image that llvm-objcopy
// made of the link: the load module is the code segment and then the data segment, of the sizes
// of driver/image_layout.h; the relocations are the image's segment fix-ups; DOS starts it at
// offset 0 of the code segment, on the driver's own stack at the top of the data segment.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/image.h"

namespace {

void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "mz_writer: %s: %s\n", path, what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mz_writer IMAGE.BIN OUT.EXE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return Fail("cannot read", argv[1]);
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  if (module.size() != wd::kImageBytes)
    return Fail("not the size of the fixed image layout", argv[1]);

  constexpr size_t kFixups = std::size(wd::kImageFixups);
  constexpr size_t kRelocationTable = 0x1C;
  const size_t headerBytes = (kRelocationTable + 4 * kFixups + 15) / 16 * 16;
  std::vector<uint8_t> file(headerBytes, 0);
  file[0] = 'M';
  file[1] = 'Z';
  const size_t fileBytes = headerBytes + module.size();
  PutWord(file, 0x02, static_cast<uint16_t>(fileBytes % 512));          // bytes in the last page
  PutWord(file, 0x04, static_cast<uint16_t>((fileBytes + 511) / 512));  // pages
  PutWord(file, 0x06, static_cast<uint16_t>(kFixups));
  PutWord(file, 0x08, static_cast<uint16_t>(headerBytes / 16));
  // No memory beyond the load module needed; the usual largest wish (both 0 would load it high).
  PutWord(file, 0x0A, 0);
  PutWord(file, 0x0C, 0xFFFF);
  PutWord(file, 0x0E, wd::kCodeSegParagraphs);  // SS: the data segment
  PutWord(file, 0x10, wd::kStackTop);
  PutWord(file, 0x14, 0);  // IP
  PutWord(file, 0x16, 0);  // CS
  PutWord(file, 0x18, static_cast<uint16_t>(kRelocationTable));
  for (size_t i = 0; i < kFixups; ++i) {
    PutWord(file, kRelocationTable + 4 * i, wd::kImageFixups[i]);  // offset...
    PutWord(file, kRelocationTable + 4 * i + 2, 0);                // ...in paragraph 0
  }
  file.insert(file.end(), module.begin(), module.end());

  // Written beside the target and renamed, so that a failed run leaves no half-written file.
  const std::filesystem::path out(argv[2]);
  const std::filesystem::path temp = out.string() + ".part";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!o) return Fail("cannot write", temp.c_str());
  }
  std::error_code ec;
  std::filesystem::rename(temp, out, ec);
  if (ec) return Fail("cannot rename into place", argv[2]);
  return 0;
}
