#!/usr/bin/env bash
# Sets up (packages, build) and starts the demo: the program against its built-in simulated
# service with a simulated phone, no account and no network needed. With a display
# ($DISPLAY or $WAYLAND_DISPLAY) the windows open; otherwise the headless demo plays its
# script in the terminal until Ctrl-C.
# Any arguments replace the demo and are passed on to the program as they are
# (e.g. `scripts/run.sh` alone for the demo, `scripts/run.sh --headless` for a real account).
# Only the program and its window are built (the simulated service is linked into them), not the
# tests or benchmarks; the compiler's output goes to build/run-build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build --target wxpilot --log build/run-build.log
if (($#)); then
  exec build/src/wxpilot "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/wxpilot --demo
fi
exec build/src/wxpilot --headless --demo
