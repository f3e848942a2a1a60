#!/usr/bin/env bash
# Fails on an include that runs back up a layer. Each folder of src/ may include only itself and
# the layers below it; the simulated service stands apart (it must stay an independent peer of
# the program, or tests against it prove nothing), and the core never includes Qt.
# Usage: scripts/check_layers.sh [source-root]
set -euo pipefail
root="${1:-$(dirname "$0")/../src}"

declare -A allowed=(
  [data]="data"
  [net]="net data"
  [domain]="domain data"
  [runtime]="runtime domain data"
  [wechat]="wechat net runtime domain data"
  [marketing]="marketing wechat net runtime domain data"
  [views]="views marketing wechat net runtime domain data"
  [program]="program views marketing wechat net runtime domain data sim"
  [gui]="gui program views marketing wechat net runtime domain data sim"
  [sim]="sim data"
)
qt_allowed="gui"

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      target="${line#*\"}"
      target="${target%%/*}"
      [ -n "${allowed[$target]+x}" ] || continue  # a file of the same folder or a library
      if [[ " ${allowed[$layer]} " != *" $target "* ]]; then
        echo "${file#"$root"/}: $layer must not include $target: $line"
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" || true)
    if [[ " $qt_allowed " != *" $layer "* ]] &&
       grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
      echo "${file#"$root"/}: $layer must not include Qt"
      status=1
    fi
  done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
