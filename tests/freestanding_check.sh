#!/usr/bin/env bash
# The driver folders reach the outside only through driver/platform.h: they never include a
# header of the stand-in PC, the host, the command line or the 16-bit binding. (That they are
# freestanding, with no hosted symbol, static constructor, operator new or RTTI, is checked by
# the link of the 16-bit image; see image_link_check.sh.)
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
dirs="driver display raster lines shapes text cursor bitmap"
bad=$(grep -rnE '#include "(machine|host|tools|image)/' $dirs)
if [ -n "$bad" ]; then
  echo "the driver includes the PC, the host, the command line or a binding:"
  echo "$bad"
  exit 1
fi
echo "the driver includes only itself and the platform"
