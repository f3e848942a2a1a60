#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (scripts/setup.sh DIR -DWXP_BUILD_FUZZ=ON): first the
# target's past findings in regressions/<target>/, each once, then a session bounded in time and
# memory, seeded from corpus/<target>/. Targets run side by side, one per core.
#
# A crash, leak, time-out, memory blow-up or sanitizer report fails the run; the input that
# caused it is copied into regressions/<target>/, to be committed with the fix so that every
# later run replays it. What a session learns beyond the seeds is thrown away: runs stay short
# and the repository's corpus stays small.
#
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]   (default 20; WXP_FUZZ_JOBS caps the
# targets run at once, default: the number of cores)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}" && pwd)"
seconds="${2:-20}"
jobs="${WXP_FUZZ_JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The options of both runs: a slow input (10 s) and a large heap (2 GB) count as findings.
limits=(-rss_limit_mb=2048 -timeout=10)

run_target() {  # target executable
  local bin="$1"
  local name="${bin##*/fuzz_}"
  local out="$work/$name"
  mkdir -p "$out/corpus" "$out/artifacts" "$here/corpus/$name"
  local -a regressions=()
  if [ -d "$here/regressions/$name" ]; then
    while IFS= read -r -d '' f; do regressions+=("$f"); done \
      < <(find "$here/regressions/$name" -type f ! -name '.*' -print0 | sort -z)
  fi

  local failed=0
  if ((${#regressions[@]})) &&
    ! "$bin" "${limits[@]}" -artifact_prefix="$out/artifacts/" "${regressions[@]}" \
      >"$out/replay.log" 2>&1; then
    echo "fuzz $name: a past finding fails again"
    tail -n 40 "$out/replay.log"
    return 1
  fi
  # New units go into the first directory (a scratch one); the seeds are only read.
  "$bin" "${limits[@]}" -max_total_time="$seconds" -artifact_prefix="$out/artifacts/" \
    -print_final_stats=1 "$out/corpus" "$here/corpus/$name" >"$out/fuzz.log" 2>&1 || failed=1
  local -a found=("$out"/artifacts/*)
  if ((failed || ${#found[@]})); then
    mkdir -p "$here/regressions/$name"
    ((${#found[@]} == 0)) || cp "${found[@]}" "$here/regressions/$name/"
    echo "fuzz $name: FINDING (input kept in fuzz/regressions/$name/)"
    tail -n 60 "$out/fuzz.log"
    return 1
  fi
  local runs
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz.log" | grep -o '[0-9]*$')"
  echo "fuzz $name: ${#regressions[@]} regressions replayed, ${runs:-?} inputs, no finding"
}

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets in $build/fuzz" >&2
  exit 1
fi

status=0
running=0
for bin in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "$bin" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
if ((status)); then
  echo "fuzz: FAILED"
else
  echo "fuzz: ${#targets[@]} targets, no finding"
fi
exit "$status"
