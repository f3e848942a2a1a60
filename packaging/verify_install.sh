#!/bin/sh
# Installs the build under a scratch prefix and starts the installed wxpilot's demo with a
# window wanted: the process must become the installed wxpilot-desktop, and keep its data where
# wxpilot itself would (the user's data directory: never beside an installed program, writable
# or not), not in a directory of the desktop program's own choosing.
# Usage: verify_install.sh <cmake> <build dir> <desktop dir under the prefix> <scratch dir>
set -u
cmake=$1
build=$2
desktop_dir=$3
scratch=$4
prefix=$scratch/prefix
rm -rf "$scratch"
mkdir -p "$scratch"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" || {
  cat "$scratch/install.log"
  exit 1
}
desktop=$prefix/$desktop_dir/wxpilot-desktop
for file in "$prefix/bin/wxpilot" "$desktop"; do
  [ -x "$file" ] || { echo "not installed: $file"; exit 1; }
done

data=$scratch/home/.local/share/wxpilot
env -u XDG_DATA_HOME HOME="$scratch/home" QT_QPA_PLATFORM=offscreen "$prefix/bin/wxpilot" --demo \
  >"$scratch/out.log" 2>&1 &
pid=$!
status=1
# Up to 30 s for the demo to come up (a loaded machine); polled, so usually far less.
for _ in $(seq 300); do
  if [ "$(readlink "/proc/$pid/exe")" = "$desktop" ] && [ -d "$data/demo" ]; then
    status=0
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ "$status" -eq 0 ] || echo "the installed wxpilot did not become $desktop with its data in $data"
# The clean stop is the window test's business; here the program may still be starting.
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [ -e "$prefix/$desktop_dir/demo" ] || [ -e "$prefix/bin/demo" ]; then
  echo "the data went beside an installed program"
  status=1
fi
[ "$status" -eq 0 ] || cat "$scratch/out.log"
rm -rf "$scratch"
exit "$status"
