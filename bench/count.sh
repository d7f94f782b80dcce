#!/usr/bin/env bash
# The deterministic figure of the benchmarks: each case's driver run, plain loop and peer run
# once under callgrind, printed as the driver's instructions (Ir) per emulated window write and
# per window access (read or write), and as the Ir ratios of driver to plain loop and to peer.
#
# An Ir ratio means something only where both sides' instructions do comparable work. glibc's
# memset and memcpy use `rep stosb` / `rep movsb` on large blocks, which callgrind counts as one
# instruction per byte: a peer that spends more than 5 % of its Ir in those functions gets no Ir
# ratio ("-", with its share in the last column); compare it by time (`make bench`).
#
#   bench/count.sh BUILD_DIR [CASE...]
set -euo pipefail

build=${1:?usage: count.sh BUILD_DIR [CASE...]}
shift
bin="$build/bench/wd_bench_count"
cases=("$@")
[ ${#cases[@]} -eq 0 ] && mapfile -t cases < <("$bin")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

total() { awk '/^(summary|totals):/ { print $2; exit }' "$1"; }
# Self Ir of glibc's memset / memcpy / memmove in a dump: the cost lines under their fn= entries,
# leaving out the line after each calls=, which is the inclusive cost of the call made.
stringIr() {
  awk '
    # A name is given once, where its number first appears: on an fn= line or a cfn= line.
    function name(s,    id, rest) {
      if (!match(s, /^\([0-9]+\)/)) return s
      id = substr(s, RSTART, RLENGTH)
      rest = substr(s, RLENGTH + 2)
      if (rest != "") names[id] = rest
      return names[id]
    }
    /^cfn=/ { name(substr($0, 5)); next }
    /^fn=/ { cur = name(substr($0, 4)); next }
    /^calls=/ { skip = 1; next }
    /^[0-9+*-]/ {
      if (skip) { skip = 0; next }
      n = split($0, f, " ")
      if (cur ~ /mem(set|cpy|move)/) total += f[n]
      next
    }
    { skip = 0 }
    END { print total + 0 }' "$1"
}

printf '%-16s %-12s %13s %11s %9s %9s %9s %9s %7s\n' case peer "driver Ir" writes "Ir/write" \
  "Ir/access" "vs loop" "vs peer" "peer rep"
for c in "${cases[@]}"; do
  line=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/$c" \
           "$bin" "$c" 2>"$out/$c.log") || { cat "$out/$c.log" >&2; exit 1; }
  driver=$(total "$out/$c.1")
  loop=$(total "$out/$c.2")
  peer=0
  rep=0
  if [ -f "$out/$c.3" ]; then
    peer=$(total "$out/$c.3")
    rep=$(stringIr "$out/$c.3")
  fi
  read -r _ peerName _ readsKV writesKV _ <<<"$line"
  reads=${readsKV#reads=}
  writes=${writesKV#writes=}
  awk -v c="$c" -v p="$peerName" -v d="$driver" -v l="$loop" -v q="$peer" -v s="$rep" \
      -v r="$reads" -v w="$writes" 'BEGIN {
    share = q > 0 ? s / q : 0
    vsPeer = q > 0 && share <= 0.05 ? sprintf("%.3f", d / q) : "-"
    printf "%-16s %-12s %13d %11d %9.2f %9.2f %9.3f %9s %6.0f%%\n", c, p, d, w,
           (w > 0 ? d / w : 0), (r + w > 0 ? d / (r + w) : 0), (l > 0 ? d / l : 0), vsPeer,
           100 * share }'
done
