#!/usr/bin/env bash
# `make demo` on a machine with only the build tools: it asks for the rendering packages alone,
# the build configures without the packages of the tests, benchmarks and viewer, and it builds
# the wd1024 program alone.
set -u
root=${1:?source folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# A dpkg that knows of no installed package.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/dpkg-query"
deps() { PATH="$work/bin:$PATH" bash "$root/scripts/install-deps.sh" --print "$@"; }

render=$(deps render | tr '\n' ' ')
[ "$render" = "cmake ninja-build g++ make pkg-config libpng-dev zlib1g-dev libcli11-dev libunicorn-dev " ] ||
  fail "the render set is: $render"
all=$(deps | tr '\n' ' ')
for p in $render libsdl2-dev libsdl2-ttf-dev libgtest-dev xvfb nasm dosbox libbenchmark-dev valgrind clang; do
  case " $all " in *" $p "*) ;; *) fail "the full set lacks $p" ;; esac
done
[ "$(deps all | sort | uniq -d)" = "" ] || fail "a package is asked for twice"
deps nonsense >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown set is not refused"

# The demo target: the render set, then the wd1024 target alone,
demo=$(make -s -n -C "$root" demo BUILD="$work/b")
case "$demo" in *"install-deps.sh render"*) ;; *) fail "make demo installs: $demo" ;; esac
case "$demo" in *"--target wd1024"*) ;; *) fail "make demo builds: $demo" ;; esac
# and it configures only what it builds, on a machine with GoogleTest or SDL2 as on one without.
case "$demo" in *"-DWD_BUILD_TESTS=OFF -DWD_BUILD_BENCH=OFF -DWD_BUILD_VIEWER=OFF"*) ;;
  *) fail "make demo configures: $demo" ;; esac

# Configuring without GoogleTest, Google Benchmark and SDL2 works and leaves them out.
notes=$(cmake -S "$root" -B "$work/b" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON 2>&1) ||
  fail "configure without the test packages failed: $notes"
for note in "tests left out" "bench/ left out" "wd1024-view is left out"; do
  case "$notes" in *"$note"*) ;; *) fail "no note '$note'" ;; esac
done
plan=$(ninja -C "$work/b" -t commands wd1024 2>&1)
echo "$plan" | grep -qE '(tests|bench)/|SDL|view_sdl' && fail "building wd1024 builds more: $plan"
echo "$plan" | grep -q 'wd1024_main' || fail "building wd1024 does not build it: $plan"
[ $status -eq 0 ] && echo "make demo needs only the render packages and builds only wd1024"
exit $status
