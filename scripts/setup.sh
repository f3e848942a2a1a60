#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...] [--target T]... [--log FILE]
#   --target T  builds only T (and what it needs), once per target; default: everything
#   --log FILE  the compiler's output goes into FILE; the terminal gets one progress line, and
#               on failure the log's last lines and its path
# With -DWXP_BUILD_FUZZ=ON among the arguments it also installs clang and its libFuzzer runtime,
# configures the directory for clang and builds only the fuzz targets (see fuzz/).
# A new build directory is made for Ninja; one made before keeps its generator.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true
fuzz=0
cmake_args=()
targets=()
log=""
while (($#)); do
  case "$1" in
    --target) targets+=("${2:?--target needs a target}"); shift 2 ;;
    --log) log="${2:?--log needs a file}"; shift 2 ;;
    *)
      [ "$1" != -DWXP_BUILD_FUZZ=ON ] || fuzz=1
      cmake_args+=("$1")
      shift
      ;;
  esac
done

packages=(
  build-essential cmake ninja-build lld pkg-config ccache clang-format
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

# Only the libraries the fuzz targets link are built, instrumented; no front end, tests or
# benchmarks.
if ((fuzz)); then
  cmake_args=(-DCMAKE_CXX_COMPILER=clang++ -DWXP_BUILD_GUI=OFF -DWXP_BUILD_TESTS=OFF
              -DWXP_BUILD_BENCH=OFF "${cmake_args[@]}")
  targets=(wxp_fuzzers)
fi
generator=()
[ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${cmake_args[@]}" >/dev/null

build=(cmake --build "$build_dir" -j"$(nproc)")
for t in "${targets[@]}"; do build+=(--target "$t"); done
if [ -z "$log" ]; then
  "${build[@]}"
  exit 0
fi

# Quiet: the build's own progress lines ("[ 42%] ..." from Make, "[17/230] ..." from Ninja)
# become one line that counts up, rewritten in place on a terminal.
mkdir -p "$(dirname "$log")"
: >"$log"
start=$SECONDS
status=0
if [ -t 1 ]; then
  "${build[@]}" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    step="$(grep -aoE '^\[ *[0-9]+(%|/[0-9]+)\]' "$log" | tail -n 1 | tr -d '[] ' || true)"
    if [[ "$step" == */* ]]; then
      step="$((${step%/*} * 100 / ${step#*/}))%"
    fi
    printf '\r正在编译… %s' "${step:-0%}"
    sleep 1
  done
  wait "$pid" || status=$?
  printf '\r\033[K'
else
  echo "正在编译…（完整输出：$log）"
  "${build[@]}" >"$log" 2>&1 || status=$?
fi
if ((status != 0)); then
  echo "编译失败。完整输出：$log；最后 30 行：" >&2
  tail -n 30 "$log" >&2
  exit "$status"
fi
if grep -qaE 'Building|Linking' "$log"; then
  echo "编译完成，用时 $((SECONDS - start)) 秒（完整输出：$log）"
fi
