#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the fuzz targets (past findings, then
# WXP_FUZZ_SECONDS, default 20, of fuzzing each), then the threaded suites under
# ThreadSanitizer. Any failure, finding or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

run_suite() {  # build-dir, ctest arguments...
  local dir="$1"; shift
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
}

echo "== plain build"
scripts/setup.sh build
run_suite build

if [ "${WXP_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
  scripts/setup.sh build-asan -DWXP_SANITIZE=address -DWXP_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
    run_suite build-asan

  echo "== Fuzzing (libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)"
  scripts/setup.sh build-fuzz -DWXP_BUILD_FUZZ=ON
  fuzz/run.sh build-fuzz "${WXP_FUZZ_SECONDS:-20}"

  echo "== ThreadSanitizer (threaded suites)"
  scripts/setup.sh build-tsan -DWXP_SANITIZE=thread -DWXP_BUILD_BENCH=OFF -DWXP_BUILD_GUI=OFF
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build-tsan -L threaded
fi
