#!/usr/bin/env bash
# Installs the Debian packages the build needs, if any is missing. Needs root (or sudo) only
# when something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev zlib1g-dev libcli11-dev)
# The viewer's window (SDL2), and the display server and key presses its test uses.
packages+=(libsdl2-dev xvfb xdotool)
# The benchmarks' peers (cairo with a monospace font, pixman) and the counting run (valgrind).
packages+=(libcairo2-dev libpixman-1-dev fonts-dejavu-core valgrind)
# The stand-in PC's x86 processor (Unicorn), and the assembler of its tests' programs.
packages+=(libunicorn-dev nasm)
# clang with libFuzzer and the sanitizer runtimes, for `make fuzz`.
packages+=(clang libclang-rt-14-dev)
# The DOS side: nasm for the 16-bit host loader, DOSBox to run the image under DOS.
packages+=(nasm dosbox)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
