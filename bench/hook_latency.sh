#!/usr/bin/env bash
# Whole-process latency of `varn hook`, the number an agent feels on every
# native tool call: RUNS runs of `varn hook --mode guardrails` with a Claude
# Code Bash event on a warm audit database (each run includes the durable
# audit append), measured in one run against
#   - the spawn floor, /bin/true in the same loop;
#   - `varn version`, the start-up of a process that does nothing;
#   - the audit database on tmpfs (no sync costs) and on disk;
#   - a minimal Node.js hook that reads the event and answers
#     (bench/peers/hook_peer.mjs).
# It also counts the sync calls (fsync, fdatasync) of warm hook runs on disk
# with strace: the durable append should cost one.
#
# Usage: bench/hook_latency.sh [path/to/varn]
#   RUNS=200 (per figure), DISK_DIR=<a folder on disk> (default: $TMPDIR or
#   /tmp), SHM_DIR=/dev/shm, ROUNDS=3 (each figure is the median of the
#   rounds' p50s; rounds interleave the commands to spread machine noise).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" hook_latency "${1:-}"
runs=${RUNS:-200}
rounds=${ROUNDS:-3}
shm_root=${SHM_DIR:-/dev/shm}
disk_root=${DISK_DIR:-${TMPDIR:-/tmp}}

fs_type() { stat -f -c %T "$1"; }
if [[ $(fs_type "$shm_root") != tmpfs ]]; then
  echo "hook_latency: $shm_root is not tmpfs (set SHM_DIR)" >&2
  exit 1
fi
if [[ $(fs_type "$disk_root") == tmpfs ]]; then
  echo "hook_latency: $disk_root is tmpfs, not disk (set DISK_DIR)" >&2
  exit 1
fi

shm=$(mktemp -d "$shm_root/varn-hook-bench.XXXXXX")
disk=$(mktemp -d "$disk_root/varn-hook-bench.XXXXXX")
trap 'rm -rf "$shm" "$disk"' EXIT
mkdir -p "$disk/home" "$disk/ws"
event=$disk/event.json
printf '%s' '{"session_id":"bench","transcript_path":"/tmp/t.jsonl","cwd":"/w","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status --short","description":"Show status"}}' \
  > "$event"

# A clean hook environment: no user or project policy.
for name in $(env | sed -n 's/^\(VARN_[A-Z_]*\)=.*/\1/p'); do unset "$name"; done
unset XDG_CONFIG_HOME
export HOME="$disk/home" VARN_WORKSPACE="$disk/ws"

micros() { local t=${1//[.,]/}; echo $((10#$t)); }

# p50 NAME DB COMMAND...: runs the command RUNS times with the event on
# standard input and VARN_AUDIT_DB=DB; prints the p50 in microseconds.
p50() {
  local db=$1; shift
  local samples=() i t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    VARN_AUDIT_DB=$db "$@" < "$event" > /dev/null 2>&1 || true
    t1=$EPOCHREALTIME
    samples+=($(($(micros "$t1") - $(micros "$t0"))))
  done
  printf '%s\n' "${samples[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }

# Warm both databases: created, switched to WAL, a few records in them.
for db in "$shm/audit.db" "$disk/audit.db"; do
  for ((i = 0; i < 20; i++)); do VARN_AUDIT_DB=$db "$varn" hook --mode guardrails < "$event"; done
done

names=(floor version hook_tmpfs hook_disk)
have_node=0
if command -v node > /dev/null; then have_node=1; names+=(node); fi
declare -A rounds_of
for ((r = 0; r < rounds; r++)); do
  rounds_of[floor]+=" $(p50 "$disk/unused.db" /bin/true)"
  rounds_of[version]+=" $(p50 "$disk/unused.db" "$varn" version)"
  rounds_of[hook_tmpfs]+=" $(p50 "$shm/audit.db" "$varn" hook --mode guardrails)"
  rounds_of[hook_disk]+=" $(p50 "$disk/audit.db" "$varn" hook --mode guardrails)"
  if ((have_node)); then rounds_of[node]+=" $(p50 "$disk/unused.db" node "$here/peers/hook_peer.mjs")"; fi
done
declare -A fig
for name in "${names[@]}"; do
  # shellcheck disable=SC2086
  fig[$name]=$(median ${rounds_of[$name]})
done

# Sync calls of warm hook runs on disk, counted by strace over SYNC_RUNS runs.
sync_runs=${SYNC_RUNS:-20}
syncs=-
have_strace=0
if command -v strace > /dev/null; then
  have_strace=1
  total=0
  for ((i = 0; i < sync_runs; i++)); do
    n=$(VARN_AUDIT_DB=$disk/audit.db strace -f -qq -e trace=fsync,fdatasync,sync_file_range,syncfs,sync \
          -o /dev/stdout "$varn" hook --mode guardrails < "$event" 2> /dev/null | grep -c -E '^[0-9 ]*(fsync|fdatasync|sync_file_range|syncfs|sync)\(' || true)
    total=$((total + n))
  done
  syncs=$(awk -v t="$total" -v n="$sync_runs" 'BEGIN { printf "%.2f", t / n }')
fi

# Every measured hook run left its record, in one chain.
want_shm=$((20 + runs * rounds))
want_disk=$((20 + runs * rounds + (have_strace ? sync_runs : 0)))
for pair in "$shm/audit.db:$want_shm" "$disk/audit.db:$want_disk"; do
  db=${pair%:*}
  want=${pair##*:}
  count=$(VARN_AUDIT_DB=$db "$varn" verify 2>&1 | sed -n 's/.*OK — \([0-9]*\) records.*/\1/p')
  if [[ $count != "$want" ]]; then
    echo "hook_latency: expected $want verified audit records in $db, found '${count:-none}'" >&2
    exit 1
  fi
done

echo "varn hook latency: $runs runs x $rounds rounds (median of the rounds' p50), Claude Code Bash event, guardrails mode, durable audit append"
label() {
  case $1 in
    floor) echo "/bin/true (spawn floor)" ;;
    version) echo "varn version (start-up)" ;;
    hook_tmpfs) echo "varn hook, database on tmpfs" ;;
    hook_disk) echo "varn hook, database on disk" ;;
    node) echo "Node.js hook (peer)" ;;
  esac
}
for name in "${names[@]}"; do
  printf '  %-32s p50 %8s ms\n' "$(label "$name")" "$(ms "${fig[$name]}")"
done
awk -v h="${fig[hook_tmpfs]}" -v f="${fig[floor]}" -v v="${fig[version]}" 'BEGIN {
  printf "  hook on tmpfs / spawn floor: %.2fx (start-up above the floor: %.2f ms)\n", h / f, (v - f) / 1000 }'
awk -v d="${fig[hook_disk]}" -v h="${fig[hook_tmpfs]}" 'BEGIN {
  printf "  durable append on disk: %.2f ms above tmpfs\n", (d - h) / 1000 }'
if ((have_node)); then
  awk -v n="${fig[node]}" -v h="${fig[hook_tmpfs]}" -v d="${fig[hook_disk]}" 'BEGIN {
    printf "  Node.js hook / varn hook: %.1fx (tmpfs), %.1fx (disk)\n", n / h, n / d }'
else
  echo "  (node not found: no peer figures)"
fi
if [[ $syncs != - ]]; then
  echo "  sync calls per warm hook run on disk (strace, $sync_runs runs): $syncs"
else
  echo "  (strace not found: sync calls not counted)"
fi
