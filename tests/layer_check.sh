#!/usr/bin/env bash
# The driver's folders form one-way layers. From the bottom:
#   0  the core: driver/ (platform, variables, pipeline, scale table, the entry declarations)
#   1  the display layer: display/ (screen geometry and the bank seam, presets, span and run
#      writers, mode, buffers, colour)
#   2  the shared rasterizing pieces: raster/ (the line walk, the span table)
#   3  the drawing subsystems: lines/ shapes/ text/ cursor/ bitmap/
#   4  the entry layer: driver/entry/ (thunks, image head, handshake)
# A file may include its own layer and those below it; a drawing subsystem includes no other
# subsystem's headers, and calls another's entries through the entry declarations of the core.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

layer() {
  case $1 in
    driver/entry/*) echo 4 ;;
    driver/*) echo 0 ;;
    display/*) echo 1 ;;
    raster/*) echo 2 ;;
    lines/* | shapes/* | text/* | cursor/* | bitmap/*) echo 3 ;;
    *) echo -1 ;;
  esac
}

bad=0
while IFS= read -r file; do
  from=$(layer "$file")
  while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%\"*}
    to=$(layer "$target")
    if [ "$to" -gt "$from" ]; then
      echo "$file includes $target, a higher layer"
      bad=1
    elif [ "$to" -eq 3 ] && [ "$from" -eq 3 ] && [ "${target%%/*}" != "${file%%/*}" ]; then
      echo "$file includes $target, another drawing subsystem"
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file")
done < <(find driver display raster lines shapes text cursor bitmap -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# The drawing subsystems are front ends that clip, scale and hand over: every physical run of the
# display window is a display/ routine, and none of them names the window's platform calls.
while IFS= read -r hit; do
  echo "$hit: a drawing subsystem writes the window itself (a display/ routine must)"
  bad=1
done < <(grep -nE 'platform::(Window[A-Za-z]*|LatchedWriteBatch)' -r lines shapes text cursor bitmap \
  --include='*.h' --include='*.cpp' || true)

if [ "$bad" -ne 0 ]; then exit 1; fi
echo "the driver's layers run one way"
