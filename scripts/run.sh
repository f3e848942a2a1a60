#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments are passed on (--headless, --data-dir DIR,
# --config FILE, --version, ...). Without a display the program runs headless by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/src/wxpilot "$@"
