#!/usr/bin/env bash
# The deterministic figure of the benchmarks: each case's driver run and peer run once under
# callgrind, printed as instructions per emulated window write and per window access (read or
# write), and as the instruction ratio of driver to peer.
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

printf '%-16s %-12s %14s %12s %12s %9s %9s %9s\n' case peer "driver Ir" writes reads "Ir/write" "Ir/access" "Ir ratio"
for c in "${cases[@]}"; do
  line=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/$c" \
           "$bin" "$c" 2>"$out/$c.log") || { cat "$out/$c.log" >&2; exit 1; }
  driver=$(total "$out/$c.1")
  peer=$(total "$out/$c.2")
  read -r _ peerName _ readsKV writesKV _ <<<"$line"
  reads=${readsKV#reads=}
  writes=${writesKV#writes=}
  awk -v c="$c" -v p="$peerName" -v d="$driver" -v q="$peer" -v r="$reads" -v w="$writes" 'BEGIN {
    printf "%-16s %-12s %14d %12d %12d %9.2f %9.2f %9.3f\n", c, p, d, w, r,
           (w > 0 ? d / w : 0), (r + w > 0 ? d / (r + w) : 0), (q > 0 ? d / q : 0) }'
done
