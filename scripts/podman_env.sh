# Sourced by scripts/image.sh and scripts/fleet-test.sh: podman, and the settings it needs on
# these machines.

# Installs podman, runc, catatonit (the pods' pause process) and mmdebstrap when missing.
wxp_podman_install() {
  local missing=() p sudo_cmd=()
  for p in podman runc catatonit mmdebstrap; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# A configuration of podman's own, unless the caller brought one: runc with cgroupfs (the sandbox
# these machines run in has no systemd and does not support crun's cgroup handling), limits
# that fit under the sandbox's (it refuses to raise the process limit), and events in a file so
# that exit codes can be read back.
wxp_podman_conf() {
  [ -n "${CONTAINERS_CONF:-}" ] && return 0
  local dir="${XDG_RUNTIME_DIR:-/tmp}/wxpilot-podman-$(id -u)"
  mkdir -p "$dir"
  cat >"$dir/containers.conf" <<'CONF'
[containers]
default_ulimits = ["nofile=20000:20000", "nproc=1000:1000"]

[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "file"
CONF
  export CONTAINERS_CONF="$dir/containers.conf"
}
