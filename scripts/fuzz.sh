#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UBSan and runs each for FUZZ_SECONDS (default 600), one after the other,
# then prints executions, coverage and any crash with its reproducer.
#
#   scripts/fuzz.sh                  every target
#   scripts/fuzz.sh step_test_file   only the targets named
#   FUZZ_SECONDS=60 scripts/fuzz.sh  a shorter run
#
# New inputs go to build/fuzz-clang/corpus/<target> (the seeds in
# tests/fuzz/corpus stay as they are); crashes to build/fuzz-clang/crashes/.
# Copy a crash's reproducer into tests/fuzz/corpus/<target> once it is fixed,
# so the replay in the ordinary tests keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-600}
build=${FUZZ_BUILD_DIR:-build/fuzz-clang}
jobs=${JOBS:-$(nproc)}
all_targets=(number_text parameter_file step_test_file sim_arguments board_packet data_log)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

# The largest input each target is handed: a number text is short, a
# parameter set a few hundred bytes; a step-test file or a data log of a few
# hundred lines reaches every path of the analysis and the figures.
max_len() {
  case "$1" in
    number_text) echo 128 ;;
    sim_arguments | board_packet) echo 1024 ;;
    step_test_file | data_log) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing (make fuzz installs it)" >&2
  exit 2
fi

# Optimised a little for speed, with assertions and debug info kept; every
# library is instrumented for coverage, the targets link libFuzzer's main.
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DPIDLAB_SANITIZE=ON -DPIDLAB_FUZZ=ON -DPIDLAB_BUILD_BENCH=OFF -DPIDLAB_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

summary=()
failed=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  log="$build/fuzz_$t.log"
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz_$t for ${seconds}s (log: $log)"
  set +e
  "$build/tests/fuzz/fuzz_$t" "$corpus" "tests/fuzz/corpus/$t" \
    -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=30 \
    -artifact_prefix="$crashes/" -print_final_stats=1 >"$log" 2>&1
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  if [ $rc -eq 0 ]; then
    result="nothing found"
  else
    failed=1
    reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
    result="FAILED (exit $rc), reproducer: ${reproducer:-see $log}"
    grep -E 'ERROR: |runtime error|invariant broken' "$log" | head -3 || true
  fi
  summary+=("$(printf '%-16s %12s execs  cov %-6s ft %-7s %s' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result")")
done

echo
echo "== fuzzing summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit $failed
