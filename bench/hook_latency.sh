#!/usr/bin/env bash
# Whole-process latency of `varn hook`, the number an agent feels on every
# native tool call: RUNS runs of `varn hook --mode guardrails` with a Claude
# Code Bash event on a warm audit database (each run includes the durable
# audit append), against a minimal Node.js hook that reads the event and
# answers (bench/peers/hook_peer.mjs). The spawn floor (/bin/true, same loop)
# is shown so figures from different machines can be compared.
#
# Usage: bench/hook_latency.sh [path/to/varn]   (RUNS=200 by default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" hook_latency "${1:-}"
runs=${RUNS:-200}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/ws"
printf '%s' '{"session_id":"bench","transcript_path":"/tmp/t.jsonl","cwd":"/w","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"git status --short","description":"Show status"}}' \
  > "$work/event.json"

# A clean hook environment: no user or project policy, a private database.
for name in $(env | sed -n 's/^\(VARN_[A-Z_]*\)=.*/\1/p'); do unset "$name"; done
unset XDG_CONFIG_HOME
export HOME="$work/home" VARN_WORKSPACE="$work/ws" VARN_AUDIT_DB="$work/audit.db"

micros() { local t=${1//[.,]/}; echo $((10#$t)); }

# measure NAME COMMAND...: runs the command RUNS times with the event on
# standard input and prints "NAME p50 p99" in milliseconds.
measure() {
  local name=$1; shift
  local samples=() i t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    "$@" < "$work/event.json" > /dev/null 2>&1 || true
    t1=$EPOCHREALTIME
    samples+=($(($(micros "$t1") - $(micros "$t0"))))
  done
  local sorted
  mapfile -t sorted < <(printf '%s\n' "${samples[@]}" | sort -n)
  local p50=${sorted[$((runs * 50 / 100))]} p99=${sorted[$((runs * 99 / 100))]}
  printf '%s %s %s\n' "$name" "$p50" "$p99"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }

# Warm the database: created, switched to WAL, a few records in it.
for ((i = 0; i < 20; i++)); do "$varn" hook --mode guardrails < "$work/event.json"; done

results=()
results+=("$(measure floor /bin/true)")
results+=("$(measure varn "$varn" hook --mode guardrails)")
if command -v node > /dev/null; then
  results+=("$(measure node node "$here/peers/hook_peer.mjs")")
fi

count=$(VARN_AUDIT_DB="$work/audit.db" "$varn" verify 2>&1 | sed -n 's/.*OK — \([0-9]*\) records.*/\1/p')
if [[ $count != $((20 + runs)) ]]; then
  echo "hook_latency: expected $((20 + runs)) verified audit records, found '${count:-none}'" >&2
  exit 1
fi

echo "varn hook latency: $runs runs, Claude Code Bash event, guardrails mode, durable audit append"
declare -A p50 p99
for line in "${results[@]}"; do
  read -r name a b <<< "$line"
  p50[$name]=$a
  p99[$name]=$b
  printf '  %-34s p50 %8s ms   p99 %8s ms\n' "$name" "$(ms "$a")" "$(ms "$b")"
done
if [[ -n ${p50[node]:-} ]]; then
  awk -v v="${p50[varn]}" -v n="${p50[node]}" -v v99="${p99[varn]}" -v n99="${p99[node]}" \
    'BEGIN { printf "  node peer / varn: %.1fx at p50, %.1fx at p99\n", n / v, n99 / v99 }'
else
  echo "  (node not found: no peer figures)"
fi
awk -v v="${p50[varn]}" -v f="${p50[floor]}" \
  'BEGIN { printf "  varn above the spawn floor: %.2f ms at p50\n", (v - f) / 1000 }'
