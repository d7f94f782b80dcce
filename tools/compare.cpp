/*
 * Reads two pictures, prints one line on how they differ and, when asked, writes a picture of the
 * difference, turning read and write errors into an exit status.
 */
#include "tools/compare.h"

#include "tools/file_output.h"
#include "tools/picture.h"

namespace wd::tools {

int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
  Image a, b;
  try {
    a = ReadPngImage(options.a);
    b = ReadPngImage(options.b);
  } catch (const PictureReadError& e) {
    err << "wd1024 compare: " << e.what() << '\n';
    return kCompareTrouble;
  }
  const PictureDifference d = ComparePictures(a, b);
  out << DescribeDifference(d, a, b) << '\n';
  // The result line goes out before the difference picture is tried, so a failure there returns
  // kCompareTrouble with the line already printed.
  out.flush();
  if (!options.diff.empty()) {
    if (!d.sameSize) {
      err << "wd1024 compare: " << options.diff
          << " is not written: pictures of two sizes have no difference picture\n";
      return kCompareTrouble;
    }
    try {
      WriteFileAtomic(options.diff, EncodeRgbPng(DifferenceImage(a, b)));
    } catch (const OutputError& e) {
      err << "wd1024 compare: " << e.what() << '\n';
      return kCompareTrouble;
    }
  }
  return d.Equal() ? kCompareEqual : kCompareDiffer;
}

}  // namespace wd::tools
