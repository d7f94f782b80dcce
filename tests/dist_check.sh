#!/usr/bin/env bash
# The DOS user's package as `make dist` writes it, into a folder of its own: unpacked, its
# names are 8.3, its text files end their lines in CR LF, CHECKSUM.TXT holds each file's
# SHA-256, and WD1024.EXE started from the DOS prompt under DOSBox, with the packed DOSBOX.CFG,
# prints the notice README.TXT quotes. Exit status 77 (skipped) without dosbox.
#   dist_check.sh CMAKE -DIMAGE=.. -DSOURCE=.. -DVERSION=.. -P cmake/dist.cmake
set -u
cmake=${1:?cmake}
shift
version=""
for a; do case "$a" in -DVERSION=*) version=${a#-DVERSION=} ;; esac; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

out=$("$cmake" -DOUT="$work/out" "$@" 2>&1) || { echo "FAIL: dist: $out"; exit 1; }
zip="$work/out/wd1024-$version-dos.zip"
[ -f "$zip" ] || { echo "FAIL: no $zip: $out"; exit 1; }
mkdir "$work/x" && cd "$work/x" || exit 1
"$cmake" -E tar xf "$zip" || { echo "FAIL: the zip does not unpack"; exit 1; }

names=$(find . -type f -printf '%P\n' | sort | tr '\n' ' ')
want="CHECKSUM.TXT README.TXT WD1024.EXE "
[ -f DOSBOX.CFG ] && want="CHECKSUM.TXT DOSBOX.CFG README.TXT WD1024.EXE "
[ "$names" = "$want" ] || fail "the package holds: $names"
if [ -f "$(dirname "$0")/../examples/dosbox/dosbox.conf" ] && [ ! -f DOSBOX.CFG ]; then
  fail "examples/dosbox/dosbox.conf is not packed"
fi
for n in $names; do
  [[ "$n" =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$ ]] || fail "not an 8.3 name: $n"
done
for t in README.TXT CHECKSUM.TXT DOSBOX.CFG; do
  [ -f "$t" ] || continue
  [ -s "$t" ] || fail "$t is empty"
  # Every line ends in CR LF, and only there is a CR.
  lf=$(tr -cd '\n' <"$t" | wc -c)
  cr=$(tr -cd '\r' <"$t" | wc -c)
  crlf=$(grep -c $'\r$' "$t")
  [ "$lf" -eq "$crlf" ] && [ "$cr" -eq "$crlf" ] || fail "$t: $lf LF, $cr CR, $crlf CR LF"
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$t" && fail "$t holds bytes that are not ASCII text"
  grep -q '@IF_DOSBOX@\|@VERSION@' "$t" && fail "$t holds a template marker"
done
grep -q "WD1024 $version:" README.TXT || fail "README.TXT does not name version $version"
sums=$(tr -d '\r' <CHECKSUM.TXT | awk '{print $2}' | sort | tr '\n' ' ')
[ "$sums" = "$(echo "$names" | tr ' ' '\n' | grep -v '^CHECKSUM.TXT$' | grep . | sort | tr '\n' ' ')" ] ||
  fail "CHECKSUM.TXT lists: $sums"
sha256sum -c --quiet CHECKSUM.TXT || fail "the checksums do not match"
cmp -s WD1024.EXE "$(for a; do case "$a" in -DIMAGE=*) echo "${a#-DIMAGE=}" ;; esac; done)" ||
  fail "WD1024.EXE is not the built image"
[ $status -eq 0 ] || exit 1

# The notice, as README.TXT quotes it, printed by WD1024.EXE under DOSBox at the DOS prompt.
dosbox=$(command -v dosbox) || { echo "dosbox is not installed (Debian: dosbox): the DOSBox run is skipped"; exit 77; }
notice=$(tr -d '\r' <README.TXT | sed -n 's/^  \(Western Digital .*\)$/\1/p')
[ -n "$notice" ] || fail "README.TXT quotes no notice"
conf=DOSBOX.CFG
if [ ! -f "$conf" ]; then
  conf="$work/dosbox.conf"
  printf '[dosbox]\nmachine=svga_paradise\n[autoexec]\nmount c .\nc:\n' >"$conf"
fi
mkdir -p "$work/home"
HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
  "$dosbox" -conf "$conf" -c "WD1024 > NOTICE.TXT" -c exit >"$work/dosbox.log" 2>&1 </dev/null
[ -f NOTICE.TXT ] || fail "DOSBox wrote no NOTICE.TXT: $(tail -5 "$work/dosbox.log")"
printed=$(cat NOTICE.TXT 2>/dev/null)
[ "$printed" = "$notice"$'\r' ] || fail "the notice printed is '$printed', README.TXT says '$notice'"
[ $status -eq 0 ] && echo "the DOS package unpacks, checks out and its WD1024.EXE prints the notice README.TXT quotes"
exit $status
