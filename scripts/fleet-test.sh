#!/usr/bin/env bash
# Plays the StatefulSet's own pod template (packaging/kubernetes/statefulset.yaml) on podman for
# three accounts, each against a simulated service of its own, and checks what a cluster relies
# on: sign-in and an answer to a keyword, the probes, a stop on SIGTERM within a second with
# exit code 0, the session and the broadcast position kept on the volume across a new pod, the
# data directory's lock against a second pod on the same volume, non-root with a read-only root.
# Prints a table; exits 1 when any check fails.
# Installs podman, runc, catatonit and mmdebstrap when missing (apt-get, as root or via sudo).
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/podman_env.sh

accounts=3
sts=packaging/kubernetes/statefulset.yaml
set_name=wxpilot
sim_ctr=wxpilot-fleet-sim
start=$SECONDS

wxp_podman_install
wxp_podman_conf
python=python3
if ! "$python" -c 'import yaml' 2>/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  dpkg-query -W -f='${Status}' python3-yaml 2>/dev/null | grep -q "install ok installed" || {
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
      python3-yaml >/dev/null
  }
  python=/usr/bin/python3
fi

followers=()
# podman, without systemd, says at every start of a container with a health check that it
# cannot set up a timer for it; the probes are run on demand here.
podman() { command podman "$@" 2> >(grep --line-buffered -v 'unable to get systemd connection' >&2); }
remove_leftovers() {
  for n in $(seq 0 $((accounts - 1))); do
    podman pod rm -f -t 0 "$set_name-$n" >/dev/null 2>&1
    podman volume rm -f "data-$set_name-$n" >/dev/null 2>&1
  done
  podman pod rm -f -t 0 "$set_name-lock" >/dev/null 2>&1
  podman rm -f -t 0 "$sim_ctr" >/dev/null 2>&1
  podman secret rm wxpilot-metrics >/dev/null 2>&1
  # podman keeps a ConfigMap's or a Secret's files in a volume of that name, and would play a
  # stale one.
  podman volume rm -f wxpilot-config wxpilot-metrics >/dev/null 2>&1
}
cleanup() {
  remove_leftovers
  for pid in "${followers[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "${WXP_FLEET_KEEP:-}" ] && echo "Kept: $work" || rm -rf "$work"
}
remove_leftovers  # what an interrupted run left
work=$(mktemp -d /tmp/wxpilot-fleet.XXXXXX)
trap cleanup EXIT
declare -a sent_before

# --- results ---------------------------------------------------------------------------------
results=()
failures=0
record() {  # record ACCOUNT CHECK PASS|FAIL|SKIP DETAIL
  results+=("$1|$2|$3|$4")
  [ "$3" != FAIL ] || failures=$((failures + 1))
}
print_table() {
  printf '\n%-11s %-44s %-6s %s\n' account check result detail
  printf '%-11s %-44s %-6s %s\n' ----------- -------------------------------------------- ------ ------
  for r in "${results[@]}"; do
    IFS='|' read -r a c s d <<<"$r"
    printf '%-11s %-44s %-6s %s\n' "$a" "$c" "$s" "$d"
  done
  printf '\n%d passed, %d failed (%d s)\n' $((${#results[@]} - failures)) "$failures" \
    $((SECONDS - start))
}
# waits up to $1 seconds for the command that follows to succeed
wait_for() {
  local limit=$1 t0=$SECONDS
  shift
  until "$@"; do
    ((SECONDS - t0 < limit)) || return 1
    sleep 0.5
  done
}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# --- the manifests, offline ---
manifest_log=$(scripts/check-manifests.sh 2>&1)
case $? in
  0) record "(manifests)" "kustomize builds, Kubernetes schema holds" PASS "$(grep -c ': valid$' <<<"$manifest_log") documents valid" ;;
  77) record "(manifests)" "kustomize builds, Kubernetes schema holds" SKIP "npm is not installed" ;;
  *) record "(manifests)" "kustomize builds, Kubernetes schema holds" FAIL "$(grep -v ': valid$' <<<"$manifest_log" | head -n 2 | tr '\n' ' ')" ;;
esac

# --- images ----------------------------------------------------------------------------------
t0=$SECONDS
scripts/image.sh | tee "$work/image.txt" || { echo "image build failed"; exit 1; }
scripts/image.sh --target sim >/dev/null || { echo "simulated service image build failed"; exit 1; }
image_size=$(sed -n 's/^wxpilot: \([0-9.]* MB\).*/\1/p' "$work/image.txt")
image_seconds=$((SECONDS - t0))

# --- the simulated services, and a proxy in front of them ------------------------------------
# Every endpoint is a *.localhost name, which the program's HTTP layer takes for its own
# loopback; the pods reach the services through [network] Proxy, the way an account reaches
# the real service through its own egress address.
mkdir -p "$work/sim"
cat >"$work/sim/tinyproxy.conf" <<'CONF'
Port 3128
Listen 0.0.0.0
Timeout 600
MaxClients 100
LogLevel Notice
DisableViaHeader Yes
CONF
for n in $(seq 0 $((accounts - 1))); do mkfifo "$work/sim/phone-$n"; done
hosts=()
for h in login.wx login.weixin wx wx2 webpush.wx webpush.wx2 file.wx file.wx2; do
  hosts+=(--add-host "$h.localhost:127.0.0.1")
done
podman run -d --name "$sim_ctr" "${hosts[@]}" -v "$work/sim:/run/fleet" localhost/wxpilot-sim \
  sh -c "for n in \$(seq 0 $((accounts - 1))); do
           wxpilot-sim --port \$((4430 + n)) --ca-file /run/fleet/ca-\$n.pem \
             <>/run/fleet/phone-\$n >/run/fleet/sim-\$n.log 2>&1 &
         done
         exec tinyproxy -d -c /run/fleet/tinyproxy.conf" >/dev/null
sim_ready() {
  for n in $(seq 0 $((accounts - 1))); do grep -q '^\[network\]' "$work/sim/sim-$n.log" 2>/dev/null || return 1; done
}
wait_for 30 sim_ready || { echo "the simulated services did not start"; cat "$work"/sim/sim-*.log; exit 1; }
sim_ip=$(podman inspect --format '{{.NetworkSettings.IPAddress}}' "$sim_ctr")
phone() { echo "$2" >"$work/sim/phone-$1"; }

# --- configuration: a ConfigMap of the test's own settings, a Secret with the token ----------
endpoints() { sed -n '/^\[endpoints\]/,/^$/p' "$work/sim/sim-$1.log"; }
{
  endpoints 0  # a pod without its own file still talks to a simulated service, never the real one
  printf '[network]\nCaFile=/etc/wxpilot/config/sim-ca-0.pem\nProxy=http://%s:3128\n\n' "$sim_ip"
  cat <<'INI'
[app]
MetricsListen=0.0.0.0:9464

[marketing]
AutoReply=true
FriendBroadcast=true
FriendTargets=*
FriendInterval=20
FriendCycles=1

[pacing]
Jitter=0
PerFriendDaily=0
INI
} >"$work/common.ini"
for n in $(seq 0 $((accounts - 1))); do
  { endpoints "$n"; printf '[network]\nCaFile=/etc/wxpilot/config/sim-ca-%s.pem\n' "$n"; } \
    >"$work/$set_name-$n.ini"
done
{
  printf 'apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: wxpilot-config\ndata:\n'
  for f in "$work/common.ini" "$work"/$set_name-*.ini; do
    printf '  %s: |\n' "$(basename "$f")"
    sed 's/^/    /' "$f"
  done
  for n in $(seq 0 $((accounts - 1))); do
    printf '  sim-ca-%s.pem: |\n' "$n"
    sed 's/^/    /' "$work/sim/ca-$n.pem"
  done
} >"$work/configmap.yaml"
# podman 4.3 ignores stringData and writes data's value without decoding it: the pods then use
# the encoded text as their token, which changes nothing here (the program and the probes read
# the same file).
token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf 'apiVersion: v1\nkind: Secret\nmetadata:\n  name: wxpilot-metrics\ntype: Opaque\ndata:\n  token: %s\n' \
  "$(printf %s "$token" | base64 -w0)" >"$work/secret.yaml"
podman kube play "$work/secret.yaml" >/dev/null || { echo "the Secret could not be played"; exit 1; }

# --- the pods: the StatefulSet's template, as podman plays it ---------------------------------
# pod_yaml N [extra kube_pods.py arguments]: the ConfigMap and pod N (or the pod named otherwise)
pod_yaml() {
  local n=$1
  shift
  { cat "$work/configmap.yaml"; echo ---; "$python" scripts/kube_pods.py "$sts" --ordinal "$n" "$@"; }
}
mapfile -t liveness < <("$python" scripts/kube_pods.py "$sts" --probe liveness)
mapfile -t readiness < <("$python" scripts/kube_pods.py "$sts" --probe readiness)
ctr() { echo "$set_name-$1-wxpilot"; }
ready() { podman exec "$(ctr "$1")" "${readiness[@]}" >/dev/null 2>&1; }
play() {  # play N RUN: plays pod N and keeps its output in pod-N.RUN.log
  local n=$1 run=$2
  pod_yaml "$n" >"$work/pod-$n.yaml"
  podman kube play "$work/pod-$n.yaml" >"$work/play-$n.$run.txt" 2>&1 || return 1
  podman logs -f "$(ctr "$n")" >"$work/pod-$n.$run.log" 2>&1 &
  followers+=($!)
}
progress_sent() {  # the sent count of the first or last friend broadcast progress line of a log
  grep -a $'^progress\tfriend' "$1" | { [ "$2" = first ] && head -n 1 || tail -n 1; } | cut -f5
}
sent_texts() {  # what service N says the program sent
  : >"$work/sim/sim-$1.sent"
  local mark="sent-mark-$RANDOM"
  phone "$1" "text 0 $mark"  # an unknown contact: only marks where the listing starts
  phone "$1" sent
  sleep 0.5
  sed -n "/unknown contact: 0/,\$p" "$work/sim/sim-$1.log" | tac | sed '/unknown contact: 0/q' | tac \
    | grep '^text  -> ' >"$work/sim/sim-$1.sent"
}

# Store contents, put in before the first start as an operator would (a Job on the volume).
for n in $(seq 0 $((accounts - 1))); do
  podman volume create "data-$set_name-$n" >/dev/null
  for args in "--add-flow 消息类型 价格 发送消息 统一价99元" "--add-content friend 本周老客户专享优惠"; do
    # shellcheck disable=SC2086
    podman run --rm --read-only --user 10001:10001 -v "data-$set_name-$n:/data" \
      --entrypoint /usr/local/bin/wxpilot wxpilot --data-dir /data/wxpilot $args >/dev/null ||
      { echo "could not fill the store of account $n"; exit 1; }
  done
done

echo "Playing $accounts pods of $sts"
for n in $(seq 0 $((accounts - 1))); do
  play "$n" 1 || { record "$set_name-$n" "pod plays" FAIL "$(tail -n 3 "$work/play-$n.1.txt")"; }
done

# Sign-in: the phone scans the QR code each program printed and confirms.
for n in $(seq 0 $((accounts - 1))); do
  t0=$(now)
  if wait_for 60 grep -qa $'^qr\t' "$work/pod-$n.1.log"; then
    phone "$n" scan
    phone "$n" confirm
  fi
  if wait_for 90 ready "$n"; then
    record "$set_name-$n" "signs in (QR scan), ready through the probe" PASS "$(elapsed "$t0" "$(now)") s"
  else
    record "$set_name-$n" "signs in (QR scan), ready through the probe" FAIL "$(tail -n 2 "$work/pod-$n.1.log" | tr '\n' ' ')"
  fi
done

# A keyword message is answered, as the service saw it.
for n in $(seq 0 $((accounts - 1))); do
  phone "$n" "text 1 价格多少"
  answered() { sent_texts "$1"; grep -q ': 统一价99元$' "$work/sim/sim-$1.sent"; }
  if wait_for 30 answered "$n"; then
    record "$set_name-$n" "answers a keyword message" PASS "$(grep -m1 ': 统一价99元$' "$work/sim/sim-$n.sent" | cut -c1-40)"
  else
    record "$set_name-$n" "answers a keyword message" FAIL "no answer reached the service"
  fi
done

# Probes: the liveness probe as podman's health check, the readiness probe inside the container,
# and the token they carry being needed.
for n in $(seq 0 $((accounts - 1))); do
  c=$(ctr "$n")
  if podman healthcheck run "$c" >/dev/null 2>&1 && [ "$(podman inspect --format '{{.State.Health.Status}}' "$c")" = healthy ]; then
    record "$set_name-$n" "/livez through the liveness probe" PASS "podman healthcheck run: healthy"
  else
    record "$set_name-$n" "/livez through the liveness probe" FAIL "$(podman inspect --format '{{.State.Health.Status}}' "$c")"
  fi
  if ready "$n"; then
    record "$set_name-$n" "/healthz through the readiness probe" PASS "200"
  else
    record "$set_name-$n" "/healthz through the readiness probe" FAIL "not 200"
  fi
  no_token=$(podman exec "$c" curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:9464/metrics)
  signed_in=$(podman exec "$c" curl -fsS -H @/run/wxpilot/probe.header http://127.0.0.1:9464/metrics |
    awk '$1 == "wxpilot_signed_in" { print $2 }')
  if [ "$no_token" = 401 ] && [ "$signed_in" = 1 ]; then
    record "$set_name-$n" "/metrics needs the Secret's token" PASS "401 without, wxpilot_signed_in 1 with"
  else
    record "$set_name-$n" "/metrics needs the Secret's token" FAIL "without: $no_token, signed_in: $signed_in"
  fi
done

# Non-root, read-only root file system, the program itself as process 1.
for n in $(seq 0 $((accounts - 1))); do
  c=$(ctr "$n")
  info=$(podman exec "$c" sh -c 'echo "$(id -u) $(cat /proc/1/comm) $(awk "/^Uid:/ {print \$2}" /proc/1/status)"; touch /usr/probe 2>/dev/null && echo root-writable || echo root-read-only')
  if [ "$info" = "$(printf '10001 wxpilot 10001\nroot-read-only')" ]; then
    record "$set_name-$n" "runs as non-root with a read-only root" PASS "uid 10001, / read-only, pid 1 wxpilot"
  else
    record "$set_name-$n" "runs as non-root with a read-only root" FAIL "$(echo "$info" | tr '\n' ' ')"
  fi
done

# A second pod on account 0's volume is refused by the data directory's lock.
pod_yaml 0 --name "$set_name-lock" --claims-of 0 >"$work/pod-lock.yaml"
if podman kube play "$work/pod-lock.yaml" >/dev/null 2>&1; then
  refused() { podman logs "$set_name-lock-wxpilot" 2>&1 | grep -q '另一个 wxpilot 正在使用此数据目录'; }
  if wait_for 20 refused; then
    code=$(podman events --stream=false --filter "container=$set_name-lock-wxpilot" --filter event=died \
      --format '{{.ContainerExitCode}}' | head -n 1)
    record "$set_name-0" "a second pod on its volume is refused" PASS "$(podman logs "$set_name-lock-wxpilot" 2>&1 | grep -m1 '另一个' | sed 's/^wxpilot: //'), exit $code"
  else
    record "$set_name-0" "a second pod on its volume is refused" FAIL "$(podman logs "$set_name-lock-wxpilot" 2>&1 | tail -n 2 | tr '\n' ' ')"
  fi
  podman kube down "$work/pod-lock.yaml" >/dev/null 2>&1
else
  record "$set_name-0" "a second pod on its volume is refused" FAIL "the pod could not be played"
fi

# Let each broadcast get a couple of sends in (of a round of 7, one every 20 s), then stop every
# pod. podman 4.3's kube down gives the containers no time at all (SIGTERM, then at once
# SIGKILL: exit 137 whatever the program does), so each pod is first stopped as the kubelet
# would, with SIGTERM and the template's grace period, and kube down then removes it.
grace=$("$python" scripts/kube_pods.py "$sts" --grace)
for n in $(seq 0 $((accounts - 1))); do
  some_sent() { [ "$(progress_sent "$work/pod-$1.1.log" last)" -ge 2 ] 2>/dev/null; }
  wait_for 60 some_sent "$n"
done
for n in $(seq 0 $((accounts - 1))); do
  c=$(ctr "$n")
  t0=$(now)
  podman pod stop -t "$grace" "$set_name-$n" >"$work/down-$n.txt" 2>&1
  returned=$(elapsed "$t0" "$(now)")
  finished=$(date -d "$(podman inspect --format '{{.State.FinishedAt}}' "$c" | sed 's/ +0000 UTC$//')" +%s.%N)
  stop=$(elapsed "$t0" "$finished")
  code=$(podman inspect --format '{{.State.ExitCode}}' "$c")
  if awk -v s="$stop" 'BEGIN { exit !(s <= 1.0) }' && [ "$code" = 0 ]; then
    record "$set_name-$n" "SIGTERM: gone within 1 s, exit code 0" PASS "gone $stop s after the stop began (pod stop returned in $returned s), exit 0"
  else
    record "$set_name-$n" "SIGTERM: gone within 1 s, exit code 0" FAIL "gone after $stop s, exit $code"
  fi
  podman kube down "$work/pod-$n.yaml" >>"$work/down-$n.txt" 2>&1
  sent_before[$n]=$(progress_sent "$work/pod-$n.1.log" last)
  total=$(grep -a $'^progress\tfriend' "$work/pod-$n.1.log" | tail -n 1 | cut -f6)
  [ "${sent_before[n]:-0}" -lt "${total:-0}" ] ||
    record "$set_name-$n" "stopped in the middle of a broadcast round" FAIL "sent ${sent_before[n]:-none} of ${total:-?} before the stop"
done

# Played again on the same volumes: the kept session (no scan) and the broadcast's position.
for n in $(seq 0 $((accounts - 1))); do
  play "$n" 2 || record "$set_name-$n" "pod plays again" FAIL "$(tail -n 3 "$work/play-$n.2.txt")"
done
for n in $(seq 0 $((accounts - 1))); do
  t0=$(now)
  if wait_for 60 ready "$n" && grep -qa '已恢复上次的登录' "$work/pod-$n.2.log" &&
     ! grep -qa $'^qr\t' "$work/pod-$n.2.log"; then
    record "$set_name-$n" "played again: resumes its session, no scan" PASS "ready in $(elapsed "$t0" "$(now)") s"
  else
    record "$set_name-$n" "played again: resumes its session, no scan" FAIL "$(grep -a -m2 '登录' "$work/pod-$n.2.log" | tr '\n' ' ')"
  fi
  resumed() { [ -n "$(progress_sent "$work/pod-$1.2.log" first)" ]; }
  wait_for 45 resumed "$n"
  first=$(progress_sent "$work/pod-$n.2.log" first)
  sent_texts "$n"
  repeats=$(grep ': 本周老客户专享优惠$' "$work/sim/sim-$n.sent" | sort | uniq -d | wc -l)
  if [ -n "$first" ] && [ "$first" -eq $((sent_before[n] + 1)) ] && [ "$repeats" -eq 0 ]; then
    record "$set_name-$n" "played again: broadcast goes on where it was" PASS "sent ${sent_before[n]} before the stop, next is $first; no friend got it twice"
  else
    record "$set_name-$n" "played again: broadcast goes on where it was" FAIL "sent ${sent_before[n]} before, first after: ${first:-none}; friends who got it twice: $repeats"
  fi
done
for n in $(seq 0 $((accounts - 1))); do podman kube down "$work/pod-$n.yaml" >/dev/null 2>&1; done

record "(image)" "size as podman reports it (goal: 120 MB)" \
  "$(awk -v s="${image_size% MB}" 'BEGIN { print (s + 0 > 0 && s + 0 <= 120) ? "PASS" : "FAIL" }')" \
  "${image_size:-?} (images built in $image_seconds s)"
print_table
((failures == 0))
