#!/bin/sh
# Rates the unit template's hardening with systemd's own judge, offline, instantiated for one
# account, and fails above the exposure the template promises.
# Usage: check_exposure.sh <unit template> <scratch directory> [highest exposure, default 2.0]
# Exits 77 (a skipped test) where systemd-analyze is not installed or cannot rate offline.
set -u
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed; not checked"
  exit 77
fi
template=$1
scratch=$2
highest=${3:-2.0}
mkdir -p "$scratch"
sed "s#@WXP_BIN_DIR@/wxpilot#/usr/bin/wxpilot#" "$template" >"$scratch/wxpilot@.service"
cd "$scratch" || exit 1
output=$(systemd-analyze security --offline=true --no-pager ./wxpilot@check.service 2>&1)
status=$?
if [ "$status" -ne 0 ] && ! printf '%s\n' "$output" | grep -q 'Overall exposure level'; then
  printf '%s\n' "$output"
  echo "this systemd-analyze cannot rate a unit offline; not checked"
  exit 77
fi
exposure=$(printf '%s\n' "$output" | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
if [ -z "$exposure" ]; then
  printf '%s\n' "$output"
  echo "no exposure level in the output"
  exit 1
fi
echo "exposure $exposure (at most $highest)"
printf '%s\n' "$output" | grep '✗' || true
awk -v e="$exposure" -v h="$highest" 'BEGIN { exit !(e + 0 <= h + 0) }'
