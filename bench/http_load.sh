#!/usr/bin/env bash
# Load on `varn serve` over Streamable HTTP on 127.0.0.1, with wrk: requests
# per second and p99 latency at 1, 16 and 64 connections, for a tools/call
# that the gate refuses (write_file under the reviewer profile: decision and
# durable audit record, no tool runs) and one that reads a small file.
#
# Measured in the same run:
#   - varn with its audit database on tmpfs (/dev/shm) and on disk;
#   - the SQLite commit floor on the same disk: single-row transactions per
#     second in WAL mode with synchronous FULL, the durable-write cost that
#     every audited call pays at least once;
#   - a peer server on the MCP TypeScript SDK (bench/peers/http_peer.mjs,
#     Streamable HTTP with JSON answers, same tools, no audit).
# Goals: on tmpfs at least 3x the peer at 16 connections; on disk at least
# 90% of the commit floor.
#
# Usage: bench/http_load.sh [path/to/varn]
#   DURATION=5 (seconds per measurement), DISK_DIR=<folder on disk> (default:
#   a temporary folder under the build directory)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" http_load "${1:-}"
duration=${DURATION:-5}

if ! command -v wrk > /dev/null; then
  echo "http_load: installing wrk" >&2
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wrk > /dev/null
fi
have_peer=0
if command -v node > /dev/null; then
  if [[ ! -d $here/peers/node_modules/@modelcontextprotocol/sdk && -f $here/peers/package-lock.json ]]; then
    (cd "$here/peers" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  [[ -d $here/peers/node_modules/@modelcontextprotocol/sdk ]] && have_peer=1
fi

tmpfs_dir=$(mktemp -d /dev/shm/varn-http-load.XXXXXX)
disk_dir=${DISK_DIR:-$(mktemp -d "$(dirname "$varn")/varn-http-load.XXXXXX")}
mkdir -p "$disk_dir"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$tmpfs_dir" "$disk_dir"
}
trap cleanup EXIT

for name in $(env | sed -n 's/^\(VARN_[A-Z_]*\)=.*/\1/p'); do unset "$name"; done

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_listening() {
  local port=$1 i
  for ((i = 0; i < 200; i++)); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then return 0; fi
    sleep 0.05
  done
  echo "http_load: nothing listens on port $port" >&2
  exit 1
}

accept='application/json, text/event-stream'
post() {  # post PORT SESSION BODY -> prints headers and body
  local port=$1 session=$2 body=$3
  local args=(-s -D - -X POST "http://127.0.0.1:$port/mcp" -H 'content-type: application/json' -H "accept: $accept"
    -H 'mcp-protocol-version: 2025-11-25' --data "$body")
  [[ -n $session ]] && args+=(-H "mcp-session-id: $session")
  curl "${args[@]}"
}

# open_session PORT: initialize + initialized; prints the session id.
open_session() {
  local port=$1 session
  session=$(post "$port" "" '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}' |
    tr -d '\r' | sed -n 's/^mcp-session-id: *//Ip')
  [[ -n $session ]] || { echo "http_load: no session id from port $port" >&2; exit 1; }
  post "$port" "$session" '{"jsonrpc":"2.0","method":"notifications/initialized"}' > /dev/null
  echo "$session"
}

denied_body='{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"write_file","arguments":{"path":"out.txt","content":"x"}}}'
read_body='{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"read_file","arguments":{"path":"small.txt"}}}'

cat > "$tmpfs_dir/request.lua" << 'EOF'
wrk.method = "POST"
wrk.body = os.getenv("LOAD_BODY")
wrk.headers["content-type"] = "application/json"
wrk.headers["accept"] = "application/json, text/event-stream"
wrk.headers["mcp-protocol-version"] = "2025-11-25"
wrk.headers["mcp-session-id"] = os.getenv("LOAD_SESSION")
EOF

to_ms() {  # wrk latency text (e.g. 512.00us, 1.20ms, 1.01s) -> milliseconds
  awk -v t="$1" 'BEGIN {
    if (t ~ /us$/) { sub(/us$/, "", t); printf "%.3f", t / 1000 }
    else if (t ~ /ms$/) { sub(/ms$/, "", t); printf "%.3f", t }
    else if (t ~ /m$/) { sub(/m$/, "", t); printf "%.3f", t * 60000 }
    else { sub(/s$/, "", t); printf "%.3f", t * 1000 } }'
}

# load PORT SESSION BODY CONNECTIONS -> "rps p99ms"
load() {
  local port=$1 session=$2 body=$3 connections=$4 threads out rps p99 bad
  threads=$((connections < 8 ? connections : 8))
  out=$(LOAD_BODY=$body LOAD_SESSION=$session wrk -t"$threads" -c"$connections" -d"${duration}s" --latency \
    -s "$tmpfs_dir/request.lua" "http://127.0.0.1:$port/mcp")
  bad=$(sed -n 's/^ *Non-2xx or 3xx responses: *//p' <<< "$out")
  if [[ -n $bad ]]; then
    echo "http_load: $bad failed responses on port $port" >&2
    exit 1
  fi
  rps=$(sed -n 's/^Requests\/sec: *//p' <<< "$out")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<< "$out")")
  echo "$rps $p99"
}

# SQLite commit floor: single-row transactions, WAL, synchronous FULL.
commit_floor() {
  local dir=$1 n=2000 t0 t1
  {
    echo "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE t(x);"
    for ((i = 0; i < n; i++)); do echo "INSERT INTO t VALUES($i);"; done
  } > "$dir/floor.sql"
  rm -f "$dir/floor.db"*
  t0=$EPOCHREALTIME
  sqlite3 "$dir/floor.db" < "$dir/floor.sql" > /dev/null
  t1=$EPOCHREALTIME
  awk -v n=$n -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", n / (b - a) }'
}

declare -A rps p99
measure_server() {  # measure_server LABEL PORT
  local label=$1 port=$2 session kind body c result
  for kind in denied read; do
    [[ $kind == denied ]] && body=$denied_body || body=$read_body
    for c in 1 16 64; do
      session=$(open_session "$port")
      result=$(load "$port" "$session" "$body" "$c")
      rps[$label,$kind,$c]=${result% *}
      p99[$label,$kind,$c]=${result#* }
    done
  done
}

# start_varn DIR: starts varn on a free port and sets `port`. Not run in a
# command substitution: the server would hold its pipe open, and its pid
# must reach `pids` in this shell.
start_varn() {
  local dir=$1
  mkdir -p "$dir/ws"
  printf 'a small file for the read benchmark\n' > "$dir/ws/small.txt"
  port=$(free_port)
  VARN_HTTP_ADDR=127.0.0.1:$port VARN_HTTP_MODE=streamable VARN_WORKSPACE="$dir/ws" VARN_AUDIT_DB="$dir/audit.db" \
    "$varn" serve > "$dir/serve.out" 2> "$dir/serve.log" &
  pids+=($!)
  wait_listening "$port"
}

start_varn "$tmpfs_dir"
measure_server tmpfs "$port"
start_varn "$disk_dir/varn"
measure_server disk "$port"
floor=$(commit_floor "$disk_dir")
if ((have_peer)); then
  mkdir -p "$tmpfs_dir/peer"
  printf 'a small file for the read benchmark\n' > "$tmpfs_dir/peer/small.txt"
  port=$(free_port)
  node "$here/peers/http_peer.mjs" "$tmpfs_dir/peer" "$port" > "$tmpfs_dir/peer.out" 2> "$tmpfs_dir/peer.log" &
  pids+=($!)
  wait_listening "$port"
  measure_server peer "$port"
fi

# Every measured call left exactly one verified audit record.
for dir in "$tmpfs_dir" "$disk_dir/varn"; do
  if ! VARN_AUDIT_DB="$dir/audit.db" "$varn" verify > /dev/null 2>&1; then
    echo "http_load: the audit chain in $dir does not verify" >&2
    exit 1
  fi
done

echo "varn serve, Streamable HTTP on 127.0.0.1: ${duration}s per figure, wrk, keep-alive connections"
printf '  %-28s %6s %12s %10s\n' server/call connections requests/s "p99 ms"
labels=(tmpfs disk)
((have_peer)) && labels+=(peer)
for label in "${labels[@]}"; do
  for kind in denied read; do
    for c in 1 16 64; do
      printf '  %-28s %6s %12s %10s\n' "$label/$kind" "$c" "${rps[$label,$kind,$c]}" "${p99[$label,$kind,$c]}"
    done
  done
done
echo "  SQLite commit floor on disk: $floor commits/s"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
if ((have_peer)); then
  echo "  tmpfs vs peer at 16 connections: denied $(ratio "${rps[tmpfs,denied,16]}" "${rps[peer,denied,16]}")x, read $(ratio "${rps[tmpfs,read,16]}" "${rps[peer,read,16]}")x (goal: 3x)"
fi
echo "  disk vs commit floor at 16 connections: denied $(ratio "${rps[disk,denied,16]}" "$floor"), read $(ratio "${rps[disk,read,16]}" "$floor") (goal: 0.90)"
