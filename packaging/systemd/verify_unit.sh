#!/bin/sh
# Checks the unit template with systemd's own reader, instantiated for one account.
# Usage: verify_unit.sh <unit template> <wxpilot executable> <scratch directory>
# Exits 77 (a skipped test) where systemd-analyze is not installed.
set -u
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze is not installed; not checked"
  exit 77
fi
template=$1
executable=$2
scratch=$3
mkdir -p "$scratch"
sed "s#@WXP_BIN_DIR@/wxpilot#$executable#" "$template" >"$scratch/wxpilot@.service"
# A setting systemd cannot read is only a warning to it; here any remark fails the check.
output=$(systemd-analyze verify --man=no "$scratch/wxpilot@check.service" 2>&1)
status=$?
[ -n "$output" ] && printf '%s\n' "$output"
[ "$status" -eq 0 ] && [ -z "$output" ]
