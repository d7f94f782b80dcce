#!/usr/bin/env bash
# Long libFuzzer runs of the fuzz targets, one after another: `make fuzz` calls this after it has
# built them with clang into BUILD (default build-fuzz).
#
#   tests/fuzz/run_fuzz.sh BUILD SECONDS WORKERS [TARGET...]
#
# Each target runs for SECONDS in libFuzzer's fork mode with WORKERS processes (the differential
# fuzzer as WORKERS processes of its own, see below). What it finds
# goes to BUILD/fuzz-artifacts/, the inputs it adds to BUILD/fuzz-corpus/TARGET/ (the checked-in
# seeds in tests/fuzz/corpus/TARGET/ are read, never written). The run's log is
# BUILD/fuzz-logs/TARGET.log; its last lines give executions, coverage (cov:) and corpus size.
set -euo pipefail
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-600}
workers=${3:-4}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(entry_fuzzer script_fuzzer cli_fuzzer diff_fuzzer)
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
  # The differential fuzzer reads the entry fuzzer's language and starts from its corpus too.
  # An input runs on the x86 processor as well, which makes it slow: it gets more time, and
  # WORKERS independent processes that share the corpus folder (-jobs), since fork mode's short
  # jobs, each starting anew and merging what it found, would cost most of its time. Their logs
  # are BUILD/fuzz-logs/diff_fuzzer/fuzz-N.log.
  seeds=("$here/corpus/$t")
  timeout=20
  # The driver allocates nothing, and what the harness keeps between inputs is no leak; the
  # command line builds and drops its whole machine in every run, so its leaks are checked.
  leaks=-detect_leaks=0
  [ "$t" = cli_fuzzer ] && leaks=-detect_leaks=1
  parallel=(-fork="$workers")
  log="$build/fuzz-logs/$t.log"
  workdir="$build"
  if [ "$t" = diff_fuzzer ]; then
    seeds+=("$here/corpus/entry_fuzzer")
    timeout=60
    parallel=(-jobs="$workers" -workers="$workers" -reload=60)
    workdir="$build/fuzz-logs/$t"
    mkdir -p "$workdir"
  fi
  echo "$t: ${seconds}s with $workers workers, log in $log"
  if ! (cd "$workdir" && "$bin" "${parallel[@]}" -max_total_time="$seconds" -timeout="$timeout" \
          -rss_limit_mb=2048 $leaks -print_final_stats=1 \
          -artifact_prefix="$build/fuzz-artifacts/" "${dict[@]}" "$build/fuzz-corpus/$t" \
          "${seeds[@]}") >"$log" 2>&1; then
    status=1
    echo "$t: FINDING, see $log and $build/fuzz-artifacts/"
  fi
  grep -hE '^#[0-9]+' "$log" "$build/fuzz-logs/$t"/fuzz-*.log 2>/dev/null | tail -1 || true
done
exit $status
