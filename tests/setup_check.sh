#!/usr/bin/env bash
# The set-up on other machines than this one, for real:
#
#   setup_check.sh partial ROOT     configure as on a machine with GoogleTest but without nasm,
#                                   dosbox, cairo and SDL2: it succeeds, with a note for each
#                                   part left out, and the rest configured
#   setup_check.sh makefiles ROOT   configure with CMake's default generator (Unix Makefiles)
#                                   and build wd1024 and WD1024.EXE, whose commands must make
#                                   their own folders; both drivers then draw the same picture
set -u
mode=${1:?partial or makefiles}
root=${2:?source folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

case "$mode" in
  partial)
    # A pkg-config that knows no cairo and no SDL2; nasm and dosbox given as missing programs.
    mkdir -p "$work/bin"
    cat >"$work/bin/pkg-config" <<'EOF'
#!/bin/sh
for a; do case "$a" in cairo* | sdl2* | SDL2*) exit 1 ;; esac; done
exec pkg-config "$@"
EOF
    chmod +x "$work/bin/pkg-config"
    notes=$(cmake -S "$root" -B "$work/b" -G Ninja -DPKG_CONFIG_EXECUTABLE="$work/bin/pkg-config" \
      -DWD_NASM="$work/none/nasm" -DWD_DOSBOX="$work/none/dosbox" \
      -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON 2>&1) || fail "configure failed: $notes"
    for note in "x86 processor tests left out: nasm" "DOSBox tests left out" \
      "bench/ left out" "wd1024-view is left out"; do
      case "$notes" in *"$note"*) ;; *) fail "no note '$note'" ;; esac
    done
    case "$notes" in *"tests left out: GoogleTest"*) fail "the tests are left out with GoogleTest present" ;; esac
    case "$notes" in *Warning* | *Error*) fail "configure warns: $notes" ;; esac
    # What stays: the tests that need none of them, the image, the fuzzers' replays.
    targets=$(ninja -C "$work/b" -t targets all 2>&1)
    for t in wd1024 image cli_render_test call_list_test entry_fuzzer; do
      echo "$targets" | grep -q "^$t:" || fail "no target $t"
    done
    for t in x86_cpu_test dosbox_loader_test wd_bench wd1024-view; do
      echo "$targets" | grep -q "^$t:" && fail "target $t is configured without its packages"
    done
    [ $status -eq 0 ] && echo "configured without nasm, dosbox, cairo and SDL2, with a note for each"
    ;;
  makefiles)
    # No optimisation: only whether it builds matters here.
    out=$(cmake -S "$root" -B "$work/b" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Plain \
      -DWD_BUILD_TESTS=OFF -DWD_BUILD_BENCH=OFF -DWD_BUILD_VIEWER=OFF 2>&1) || fail "configure failed: $out"
    [ $status -eq 0 ] || exit 1
    out=$(cmake --build "$work/b" -j 2 --target wd1024 image 2>&1) || fail "build failed: $(echo "$out" | tail -20)"
    [ $status -eq 0 ] || exit 1
    [ -f "$work/b/image/WD1024.EXE" ] || fail "no WD1024.EXE"
    wd="$work/b/tools/wd1024"
    WD1024_IMAGE="$work/b/image/WD1024.EXE" "$wd" render -q "$root/examples/region.calls" \
      --driver image -o "$work/image.png" 2>"$work/err" || fail "the image does not render: $(cat "$work/err")"
    "$wd" render -q "$root/examples/region.calls" -o "$work/native.png" 2>"$work/err" ||
      fail "no native render: $(cat "$work/err")"
    "$wd" compare "$work/native.png" "$work/image.png" >/dev/null || fail "the two drivers differ"
    [ $status -eq 0 ] && echo "Unix Makefiles build wd1024 and WD1024.EXE"
    ;;
  *)
    echo "setup_check.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
exit $status
