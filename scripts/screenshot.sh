#!/usr/bin/env bash
# Renders the main window after a login against the simulated service (friends, groups, flows
# and answered events showing, a group broadcast waiting for its next send; its five pages two
# by two, and where the phone's window opens on a 1280 x 800 screen) into docs/screenshot.png.
# Offscreen: no display needed. Usage: scripts/screenshot.sh [build-dir] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
output="${2:-docs/screenshot.png}"
scripts/setup.sh "$build_dir" >/dev/null
mkdir -p "$(dirname "$output")"
QT_QPA_PLATFORM=offscreen "$build_dir/src/gui/wxpilot-screenshot" "$output"
# Flat colours: a palette of 128 without dithering keeps the text sharp and the file small.
if command -v convert >/dev/null; then
  convert "$output" -dither None -colors 128 -define png:compression-level=9 "PNG8:$output"
fi
echo "wrote $output ($(du -k "$output" | cut -f1) KiB)"
