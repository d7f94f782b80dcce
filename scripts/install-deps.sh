#!/usr/bin/env bash
# Installs the Debian packages a task needs, if any is missing. Needs root (or sudo) only when
# something is missing.
#
#   install-deps.sh [SET ...]        the sets below; no set means all of them
#   install-deps.sh --print [SET ...] only print the missing packages, one a line
#
#   render  build the wd1024 program and render PNGs (make demo)
#   view    the viewer's window: SDL2, SDL2_ttf and its font
#   test    GoogleTest, the display server and key presses of the viewer's test, nasm and
#           DOSBox for the x86 and DOS tests
#   bench   Google Benchmark, its peers (cairo with a monospace font, pixman) and the
#           counting run (valgrind)
#   fuzz    clang with libFuzzer and the sanitizer runtimes
#   image   clang -m16, lld and llvm for the 16-bit driver image
#   all     every set: what `make test` needs, since it builds everything
set -euo pipefail

# The stand-in PC runs its x86 processor on Unicorn, so rendering needs it too.
# zlib's checksums (and its coder, for RGB pictures) make the PNGs wd1024 writes; libpng reads
# them back (render --expect, compare).
render=(cmake ninja-build g++ make pkg-config libpng-dev zlib1g-dev libcli11-dev libunicorn-dev)
view=(libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core)
# nasm assembles the x86 processor's test programs and the 16-bit host loader; DOSBox runs the
# driver image under DOS; clang-format 14 checks the formatting; nlohmann's JSON parser reads
# the JSON-lines trace back.
test=(libgtest-dev libgmock-dev xvfb xdotool nasm dosbox clang-format nlohmann-json3-dev)
# libdeflate, ISA-L's igzip and libspng are PNG coders the PNG case measures against the
# writer's (igzip and libspng are left out of it, with a note, when missing).
bench=(libbenchmark-dev libcairo2-dev libpixman-1-dev fonts-dejavu-core valgrind libdeflate-dev
  libisal-dev libspng-dev)
fuzz=(clang libclang-rt-14-dev)
# The 16-bit image, build/image/WD1024.EXE: clang -m16 with the 32-bit C++ headers, ld.lld and
# llvm-objcopy. `make test` builds it.
image=(clang lld llvm lib32stdc++-12-dev libc6-dev-i386)

print=0
if [ "${1:-}" = "--print" ]; then
  print=1
  shift
fi
[ $# -eq 0 ] && set -- all

packages=()
for set in "$@"; do
  case "$set" in
    render) packages+=("${render[@]}") ;;
    view) packages+=("${view[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    image) packages+=("${image[@]}") ;;
    all) packages+=("${render[@]}" "${view[@]}" "${test[@]}" "${bench[@]}" "${fuzz[@]}" "${image[@]}") ;;
    *)
      echo "install-deps.sh: unknown set '$set' (there are render, view, test, bench, fuzz, image, all)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  # Each package once, in the order first asked for.
  case " ${missing[*]-} " in *" $p "*) continue ;; esac
  missing+=("$p")
done

if [ "$print" -eq 1 ]; then
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
