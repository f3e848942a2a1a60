#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the fuzz targets (past findings, then
# WXP_FUZZ_SECONDS, default 20, of fuzzing each), then the threaded suites under
# ThreadSanitizer. Any failure, finding or sanitizer report fails the run. Each stage ends with
# a line of its time and the machine's load average.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
start=$SECONDS
stage=""
stage_start=$SECONDS

begin_stage() {  # name
  end_stage
  stage="$1"
  stage_start=$SECONDS
  echo "== $stage"
}
end_stage() {
  [ -n "$stage" ] || return 0
  echo "== $stage: $((SECONDS - stage_start)) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
}

run_suite() {  # build-dir, ctest arguments...
  local dir="$1"; shift
  echo "-- built in $((SECONDS - stage_start)) s"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
}

begin_stage "plain build"
scripts/setup.sh build
run_suite build

if [ "${WXP_SKIP_SANITIZERS:-0}" != 1 ]; then
  begin_stage "AddressSanitizer + UndefinedBehaviorSanitizer"
  scripts/setup.sh build-asan -DWXP_SANITIZE=address -DWXP_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
    run_suite build-asan -LE source

  begin_stage "Fuzzing (libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)"
  scripts/setup.sh build-fuzz -DWXP_BUILD_FUZZ=ON
  echo "-- built in $((SECONDS - stage_start)) s"
  fuzz/run.sh build-fuzz "${WXP_FUZZ_SECONDS:-20}"

  # Only the threaded suites (label "threaded") and what they link are built.
  begin_stage "ThreadSanitizer (threaded suites)"
  scripts/setup.sh build-tsan -DWXP_SANITIZE=thread -DWXP_BUILD_BENCH=OFF -DWXP_BUILD_GUI=OFF \
    --target wxp_threaded_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$PWD/scripts/tsan.supp" \
    run_suite build-tsan -L threaded
fi
end_stage
echo "== all stages: $((SECONDS - start)) s"
