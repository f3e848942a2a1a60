#!/usr/bin/env bash
# Sets up, builds and starts the program. Without a display it runs headless; arguments are
# passed on (e.g. --data-dir DIR, --config FILE, --version).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
mode=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "$#" -eq 0 ]; then
  mode=(--headless)
fi
exec build/src/wxpilot "${mode[@]}" "$@"
