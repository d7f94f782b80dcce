#include "tools/cli/compare.h"

#include "tools/cli/render.h"
#include "tools/output/file_output.h"
#include "tools/output/picture.h"
#include "tools/script/script.h"

namespace wd::tools {

int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err) {
  // Both headers are read and checked first: pictures of two sizes differ without a pixel
  // decoded.
  Image a, b;
  try {
    PngInput inA(options.a), inB(options.b);
    a.width = inA.Width(), a.height = inA.Height();
    b.width = inB.Width(), b.height = inB.Height();
    if (a.width == b.width && a.height == b.height) {
      a = inA.Decode();
      b = inB.Decode();
    }
  } catch (const PictureReadError& e) {
    err << "wd1024 compare: " << e.what() << '\n';
    return kExitBadInput;
  }
  const PictureDifference d = ComparePictures(a, b);
  // With the difference picture on standard output, the result line goes to standard error.
  const bool pictureToStdout = !options.diff.empty() && IsStandardOutput(options.diff);
  std::ostream& results = pictureToStdout ? err : out;
  results << DescribeDifference(d, a, b) << '\n';
  if (!StreamOk(results, pictureToStdout ? "standard error" : "standard output", err))
    return kExitOutputFailed;
  if (!options.diff.empty()) {
    if (!d.sameSize) {
      // The pictures differ, which is what the status tells; there is only nothing to draw.
      err << "wd1024 compare: " << EscapeForMessage(options.diff)
          << " is not written: pictures of two sizes have no difference picture\n";
      return kCompareDiffer;
    }
    try {
      WriteFileAtomic(options.diff, EncodeRgbPng(DifferenceImage(a, b)), true);
    } catch (const OutputError& e) {
      err << "wd1024 compare: " << e.what() << '\n';
      return kExitOutputFailed;
    }
  }
  return d.Equal() ? kCompareEqual : kCompareDiffer;
}

}  // namespace wd::tools
