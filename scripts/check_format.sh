#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what the repository's .clang-format makes of it.
# Usage: scripts/check_format.sh [repository-root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (scripts/setup.sh installs it)"
  exit 1
fi
mapfile -d '' files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
if report="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)"; then
  echo "format: ${#files[@]} files as .clang-format makes them"
  exit 0
fi
grep -E '^[^ ].*: (error|warning):' <<<"$report" | cut -d: -f1 | sort -u
echo "format: the files above differ; run clang-format -i on them"
exit 1
