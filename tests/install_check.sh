#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the files land where they belong, the installed wd1024
# renders an installed example with both drivers and runs the installed WD1024.EXE (not the
# build's), the manual page holds every line of `wd1024 --help`, and the completion offers the
# commands, options, entries and directives.
#   install_check.sh ROOT BUILD HAVE_IMAGE HAVE_VIEWER
set -u
root=${1:?source folder}
build=${2:?build folder}
have_image=${3:?ON or OFF}
have_viewer=${4:?ON or OFF}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
unset WD1024_IMAGE

prefix="$work/prefix"
out=$(cmake --install "$build" --prefix "$prefix" 2>&1) || { echo "FAIL: install: $out"; exit 1; }
files=(bin/wd1024 share/wd1024/examples/demo.calls share/wd1024/examples/fonts/stroke_text.calls
  share/man/man1/wd1024.1 share/bash-completion/completions/wd1024)
[ "$have_image" = ON ] && files+=(share/wd1024/WD1024.EXE)
[ "$have_viewer" = ON ] && files+=(bin/wd1024-view)
for f in "${files[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
[ "$have_viewer" = ON ] || [ ! -e "$prefix/bin/wd1024-view" ] || fail "a viewer that was not built"
[ $status -eq 0 ] || exit 1

# The installed program on an installed example, run from elsewhere.
wd="$prefix/bin/wd1024"
example="$prefix/share/wd1024/examples/demo.calls"
cd "$work" || exit 1
"$wd" render -q "$example" -o native.png 2>err || fail "render: $(cat err)"
if [ "$have_image" = ON ]; then
  "$wd" render -q "$example" --driver image -o image.png 2>err || fail "render --driver image: $(cat err)"
  "$wd" compare native.png image.png >/dev/null || fail "the installed image draws otherwise"
  # The installed image is the one it runs: spoilt, the run fails and names it, though the
  # build's is sound.
  echo "not an executable" >"$prefix/share/wd1024/WD1024.EXE"
  "$wd" render -q "$example" --driver image -o spoilt.png 2>err && fail "ran another image than the installed one"
  grep -q "$prefix/share/wd1024/WD1024.EXE" err || fail "the error does not name the installed image: $(cat err)"
  [ -e spoilt.png ] && fail "a failed run wrote its output"
fi

# The manual page: every line of the help is in it (after troff's escapes), and troff reads it
# without a warning.
man="$prefix/share/man/man1/wd1024.1"
text=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/^\\&//' -e 's/^\.SH //' "$man")
while IFS= read -r line; do
  [ -z "$line" ] && continue
  grep -qxF -- "$line" <<<"$text" || fail "the manual page lacks the help line: $line"
done < <("$wd" --help)
for c in render trace view compare help; do
  grep -qx "\.SS $c" "$man" || fail "the manual page has no section for $c"
done
grep -q '^\.TH WD1024 1 ' "$man" || fail "no .TH line"
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
fi

# The completion: what it offers after each of these command lines (the last word is completed).
# shellcheck disable=SC1090
source "$prefix/share/bash-completion/completions/wd1024"
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _wd1024
  echo "${COMPREPLY[*]}"
}
check() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$want" ] || fail "completing '$*': '$got', not '$want'"
}
check "render" wd1024 ren
check "DrawArc DrawOval DrawOvalRel DrawGrid DrawGridOffset DrawBitmapRel" wd1024 help Dra
check ".png .pause" wd1024 help .p
check "trace" wd1024 help tr
check "--driver" wd1024 render --dri
check "native image" wd1024 render --driver ""
check "text jsonl" wd1024 trace --format ""
check "SetColor SetClipWindow SetCursorStyle" wd1024 trace --entry SetC
check "--no-mode-5d" wd1024 view --no-m
mkdir -p sub && touch sub/a.calls sub/b.txt
check "sub/a.calls" wd1024 render sub/
# Every entry of the slot table and every directive.
all=" $(offers wd1024 help "") "
for e in $(sed -n 's/^WD_SLOT([0-9]*, \([A-Za-z0-9]*\),.*/\1/p' "$root/driver/slots.def") \
  .handshake .png .dump .machine .pause; do
  case "$all" in *" $e "*) ;; *) fail "help does not offer $e" ;; esac
done
[ $status -eq 0 ] && echo "installed into a prefix: the program, its image, examples, manual page and completion"
exit $status
