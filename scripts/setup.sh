#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
# With -DWXP_BUILD_FUZZ=ON among the arguments it also installs clang and its libFuzzer runtime,
# configures the directory for clang and builds only the fuzz targets (see fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true
fuzz=0
for arg in "$@"; do
  [ "$arg" != -DWXP_BUILD_FUZZ=ON ] || fuzz=1
done

packages=(
  build-essential cmake pkg-config ccache clang-format
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libcurl4-openssl-dev nlohmann-json3-dev libsqlite3-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libqrencode-dev libstb-dev
  fonts-wqy-microhei fonts-noto-color-emoji qt6-translations-l10n xvfb xauth imagemagick
)
# libFuzzer's runtime is only a recommendation of clang's, so it is named on its own.
((fuzz == 0)) || packages+=(clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ((fuzz)); then
  # Only the libraries the fuzz targets link are built, instrumented; no front end, tests or
  # benchmarks.
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DWXP_BUILD_GUI=OFF -DWXP_BUILD_TESTS=OFF -DWXP_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$build_dir" --target wxp_fuzzers -j"$(nproc)"
  exit 0
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
