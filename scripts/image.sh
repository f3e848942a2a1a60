#!/usr/bin/env bash
# Builds the headless program's image from packaging/container/Containerfile, tags it, and prints
# its size as podman reports it.
# Usage: scripts/image.sh [--target runtime|sim] [--tag NAME]
#   --target  the Containerfile stage (default runtime, the program's image; sim is the simulated
#             service and a proxy, for scripts/fleet-test.sh)
#   --tag     the image's name (default wxpilot, or wxpilot-sim for --target sim)
# Installs podman, runc and mmdebstrap when they are missing (apt-get, as root or through sudo).
# The base is $WXP_IMAGE_BASE when set, else debian:bookworm-slim when it can be had; with no
# registry in reach it is made from Debian's packages (mmdebstrap --variant=minbase bookworm,
# trimmed as the slim image is) once and kept as localhost/wxpilot-base:bookworm.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/podman_env.sh

target=runtime
tag=""
while (($#)); do
  case "$1" in
    --target) target="${2:?--target needs a stage}"; shift 2 ;;
    --tag) tag="${2:?--tag needs a name}"; shift 2 ;;
    *) echo "usage: $0 [--target runtime|sim] [--tag NAME]" >&2; exit 2 ;;
  esac
done
[ -n "$tag" ] || { [ "$target" = sim ] && tag=wxpilot-sim || tag=wxpilot; }

wxp_podman_install
wxp_podman_conf

base="${WXP_IMAGE_BASE:-}"
if [ -z "$base" ]; then
  local_base=localhost/wxpilot-base:bookworm
  if podman image exists docker.io/library/debian:bookworm-slim ||
     podman pull -q docker.io/library/debian:bookworm-slim >/dev/null 2>&1; then
    base=docker.io/library/debian:bookworm-slim
  elif podman image exists "$local_base"; then
    base=$local_base
  else
    echo "No registry in reach: making the base image from Debian's packages (a few minutes)"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # As Debian's own slim image: /usr merged without the usrmerge package (and the Perl it
    # pulls in), no manuals, documentation or translations, in the base and in whatever is
    # installed on top of it later.
    mmdebstrap --quiet --variant=minbase --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr \
      --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/info/*' \
      --dpkgopt='path-exclude=/usr/share/locale/*' \
      --dpkgopt='path-include=/usr/share/locale/locale.alias' \
      --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/*/copyright' \
      bookworm "$scratch/base.tar"
    podman import -q "$scratch/base.tar" "$local_base" >/dev/null
    base=$local_base
  fi
fi

echo "Building $tag (stage $target) from $base"
# The docker format: the OCI one has no place for the health check.
podman build --quiet --layers --format docker -f packaging/container/Containerfile --build-arg "BASE=$base" \
  --target "$target" -t "$tag" . >/dev/null
size=$(podman image inspect --format '{{.Size}}' "$tag")
awk -v t="$tag" -v s="$size" 'BEGIN { printf "%s: %.1f MB (%d bytes)\n", t, s / 1e6, s }'
