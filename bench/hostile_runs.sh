#!/usr/bin/env bash
# Peak memory of `varn serve` (Streamable HTTP on 127.0.0.1) while 8 and then
# 32 sessions each send run_code a script that tries to take all memory
# (kept BigInts, arrays of a million slots, kept 16 MiB strings, a doubling
# string, pending promises, a Map of BigInts). Each run may hold 1 GiB and
# all runs together at most the process ceiling (half the machine's
# physical memory): the server's peak RSS must stay under that ceiling plus
# its own small base, every run must end with a clear error, and the server
# must answer `1 + 1` afterwards. Once a round's runs have ended, the idle
# server must hand back what they freed: its RSS returns near its base
# (goal: base + 64 MiB).
#
# Printed per round: the runs, how they ended, the server's peak RSS
# (VmHWM) against the ceiling, its RSS once idle again, and the wall time of
# the round.
#
# Usage: bench/hostile_runs.sh [path/to/varn]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" hostile_runs "${1:-}"
source "$here/serve_http.sh"

work=$(mktemp -d)
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_streamable_server VARN_PROFILE=builder

accept='application/json, text/event-stream'
post() {  # post SESSION BODY -> headers and body
  local args=(-s -D - -X POST "http://127.0.0.1:$port/mcp" -H 'content-type: application/json' -H "accept: $accept"
    -H 'mcp-protocol-version: 2025-11-25' --data "$2")
  [[ -n $1 ]] && args+=(-H "mcp-session-id: $1")
  curl "${args[@]}"
}
open_session() {
  local session
  session=$(post "" '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}' |
    tr -d '\r' | sed -n 's/^mcp-session-id: *//Ip')
  [[ -n $session ]] || { echo "hostile_runs: no session id" >&2; exit 1; }
  post "$session" '{"jsonrpc":"2.0","method":"notifications/initialized"}' > /dev/null
  echo "$session"
}
run_code_body() {  # JSON body of a run_code call for SOURCE
  python3 -c 'import json,sys; print(json.dumps({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"run_code","arguments":{"source":sys.argv[1]}}}))' "$1"
}

scripts=(
  'let b = 1n << 2000000n; let k = []; for (let i = 0; ; i++) k.push(b + BigInt(i))'
  'let a = []; for (let i = 0; i < 1000; i++) { let x = []; x[1048575] = 1; a.push(x) }'
  "const a = []; for (;;) a.push('x'.repeat(2 ** 24) + a.length)"
  "let s = '\\x01'.repeat(2 ** 24); while (s.length < 2 ** 29) s += s; s"
  'const a = []; for (;;) a.push(new Promise(() => {}))'
  'const m = new Map(); for (let i = 0n; ; i++) m.set(i, (1n << 100000n) + i)'
)

kib_field() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
ceiling_kib=$(awk '$1 == "MemTotal:" { print int($2 / 2) }' /proc/meminfo)
base_kib=$(kib_field "$server" VmRSS)

printf 'server base RSS %.0f MiB; process ceiling (half of physical memory) %.0f MiB\n\n' \
  "$(bc -l <<< "$base_kib / 1024")" "$(bc -l <<< "$ceiling_kib / 1024")"
printf '%-8s%-12s%-14s%-12s%-12s%s\n' runs "peak MiB" "ceiling MiB" "idle MiB" "wall s" endings

for n in 8 32; do
  sessions=()
  for ((i = 0; i < n; i++)); do sessions+=("$(open_session)"); done
  start=$EPOCHREALTIME
  round_pids=()
  for ((i = 0; i < n; i++)); do
    body=$(run_code_body "${scripts[$((i % ${#scripts[@]}))]}")
    post "${sessions[$i]}" "$body" > "$work/answer.$n.$i" &
    round_pids+=($!)
  done
  peak=0
  while :; do
    alive=0
    for pid in "${round_pids[@]}"; do kill -0 "$pid" 2> /dev/null && alive=1; done
    rss=$(kib_field "$server" VmRSS)
    ((rss > peak)) && peak=$rss
    ((alive)) || break
    sleep 0.1
  done
  wait "${round_pids[@]}" 2> /dev/null || true
  wall=$(bc -l <<< "$EPOCHREALTIME - $start")
  sleep 1  # every answer is out: the server is idle
  idle=$(kib_field "$server" VmRSS)
  hwm=$(kib_field "$server" VmHWM)
  ((hwm > peak)) && peak=$hwm
  endings=$(cat "$work"/answer."$n".* | grep -o 'allocation limit exceeded\|step limit exceeded\|Invalid [a-z]* length\|sandboxed run completed' |
    sort | uniq -c | awk '{ c = $1; $1 = ""; printf "%s%d x%s", sep, c, $0; sep = ", " }')
  printf '%-8s%-12.0f%-14.0f%-12.0f%-12.1f%s\n' "$n" "$(bc -l <<< "$peak / 1024")" "$(bc -l <<< "$ceiling_kib / 1024")" \
    "$(bc -l <<< "$idle / 1024")" "$wall" "$endings"
done

session=$(open_session)
answer=$(post "$session" "$(run_code_body '1 + 1')" | tr -d '\r' | grep -o 'result: [0-9]*' || true)
echo
echo "idle RSS goal after each round: base + 64 MiB = $(bc <<< "$base_kib / 1024 + 64") MiB"
echo "afterwards, 1 + 1 answers: ${answer:-nothing (the server is gone)}"
kill -0 "$server" 2> /dev/null || { echo "hostile_runs: the server died" >&2; exit 1; }
