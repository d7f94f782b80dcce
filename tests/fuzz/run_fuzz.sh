#!/usr/bin/env bash
# Long libFuzzer runs of the fuzz targets, one after another: `make fuzz` calls this after it has
# built them with clang into BUILD (default build-fuzz).
#
#   tests/fuzz/run_fuzz.sh BUILD SECONDS WORKERS [TARGET...]
#
# Each target runs for SECONDS in libFuzzer's fork mode with WORKERS processes. What it finds
# goes to BUILD/fuzz-artifacts/, the inputs it adds to BUILD/fuzz-corpus/TARGET/ (the checked-in
# seeds in tests/fuzz/corpus/TARGET/ are read, never written). The run's log is
# BUILD/fuzz-logs/TARGET.log; its last lines give executions, coverage (cov:) and corpus size.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-600}
workers=${3:-4}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(entry_fuzzer script_fuzzer diff_fuzzer)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
status=0
for t in "${targets[@]}"; do
  bin="$build/tests/fuzz/$t"
  if [ ! -x "$bin" ]; then
    echo "$t: not built, skipped"
    continue
  fi
  mkdir -p "$build/fuzz-corpus/$t"
  dict=()
  [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
  # The differential fuzzer reads the entry fuzzer's language and starts from its corpus too;
  # an input runs on the x86 processor as well, so it gets more time.
  seeds=("$here/corpus/$t")
  timeout=20
  if [ "$t" = diff_fuzzer ]; then
    seeds+=("$here/corpus/entry_fuzzer")
    timeout=60
  fi
  echo "$t: ${seconds}s with $workers workers, log in $build/fuzz-logs/$t.log"
  if ! "$bin" -fork="$workers" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/" "${dict[@]}" \
      "$build/fuzz-corpus/$t" "${seeds[@]}" >"$build/fuzz-logs/$t.log" 2>&1; then
    status=1
    echo "$t: FINDING, see $build/fuzz-logs/$t.log and $build/fuzz-artifacts/"
  fi
  grep -E '^#[0-9]+' "$build/fuzz-logs/$t.log" | tail -1 || true
done
exit $status
