#!/usr/bin/env bash
# Latency of other calls while script runs fill the server, over Streamable
# HTTP on 127.0.0.1. 32 sessions each run `for (;;) {}` (ended by the step
# limit) one after another, so every long-run thread is busy and the rest of
# the runs wait their turn; a probe calls every 0.25 s, on a fresh
# connection each time:
#   - read_file of a small file: answered by the workers, never queued behind
#     a run. Goal: worst latency under 100 ms.
#   - run_code of `1 + 1`: a run itself, so it waits its turn, one run of
#     each session with a run waiting; the figure says how long that wait
#     is. Each probe has a session of its own: probes overlap, and a session
#     may have only a few runs waiting.
# Baseline in the same run: the same probes against the idle server.
# Every answer is checked, and at the end the audit chain must verify and
# hold exactly one record per tools/call answered.
#
# Usage: bench/http_long_runs.sh [path/to/varn]
#   DURATION=15 (seconds of probing per call under load), SESSIONS=32
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" http_long_runs "${1:-}"
source "$here/serve_http.sh"
duration=${DURATION:-15}
sessions=${SESSIONS:-32}

work=$(mktemp -d /dev/shm/varn-long-runs.XXXXXX)
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_streamable_server
printf 'a small file for the probe\n' > "$work/ws/small.txt"

cat > "$work/drive.py" << 'EOF'
import http.client, json, statistics, sys, threading, time

port, sessions, duration = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
HEADERS = {"content-type": "application/json", "accept": "application/json, text/event-stream",
           "mcp-protocol-version": "2025-11-25"}
lock = threading.Lock()
tool_calls = 0  # tools/call requests answered, for the audit count

def post(conn, session, message):
    headers = dict(HEADERS)
    if session:
        headers["mcp-session-id"] = session
    conn.request("POST", "/mcp", json.dumps(message), headers)
    response = conn.getresponse()
    body = response.read()
    return response, body

def open_session():
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    response, _ = post(conn, None, {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
        "protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}}})
    session = response.getheader("mcp-session-id")
    post(conn, session, {"jsonrpc": "2.0", "method": "notifications/initialized"})
    return conn, session

def call_tool(conn, session, name, arguments):
    global tool_calls
    _, body = post(conn, session, {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                                   "params": {"name": name, "arguments": arguments}})
    with lock:
        tool_calls += 1
    return json.loads(body)["result"]["content"][0]["text"]

LOOP_ANSWER = "sandboxed execution aborted (resource ceiling): step limit exceeded"
PROBES = {
    "read_file": ("read_file", {"path": "small.txt"}, "a small file for the probe\n"),
    "run_code 1+1": ("run_code", {"source": "1 + 1"}, "sandboxed run completed.\nresult: 2"),
}

stop = threading.Event()
run_seconds = []  # wall time of each loop run, queueing included
failures = []

def loader():
    conn, session = open_session()
    while not stop.is_set():
        start = time.perf_counter()
        text = call_tool(conn, session, "run_code", {"source": "for (;;) {}"})
        if not text.startswith(LOOP_ANSWER):
            failures.append("loop: " + text[:200])
        with lock:
            run_seconds.append(time.perf_counter() - start)

def probe(kind, count, interval):
    """`count` calls `interval` seconds apart, each on its own connection and
    thread so that a slow answer does not delay the next call. Latencies in ms."""
    name, arguments, expected = PROBES[kind]
    _, session = open_session()
    latencies = []
    def one():
        probe_session = open_session()[1] if name == "run_code" else session
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        start = time.perf_counter()
        text = call_tool(conn, probe_session, name, arguments)
        elapsed = (time.perf_counter() - start) * 1000
        conn.close()
        if text != expected:
            failures.append(kind + ": " + text[:200])
        with lock:
            latencies.append(elapsed)
    threads = []
    begin = time.perf_counter()
    for i in range(count):
        delay = begin + i * interval - time.perf_counter()
        if delay > 0:
            time.sleep(delay)
        t = threading.Thread(target=one)
        t.start()
        threads.append(t)
    for t in threads:
        t.join()
    return latencies

def figures(latencies):
    return statistics.median(latencies), max(latencies)

idle = {kind: figures(probe(kind, 20, 0.05)) for kind in PROBES}
conn, session = open_session()
start = time.perf_counter()
if not call_tool(conn, session, "run_code", {"source": "for (;;) {}"}).startswith(LOOP_ANSWER):
    failures.append("idle loop")
idle_run_s = time.perf_counter() - start

loaders = [threading.Thread(target=loader) for _ in range(sessions)]
for t in loaders:
    t.start()
time.sleep(3)  # every long-run thread busy, the rest of the runs queued
loaded = {kind: figures(probe(kind, int(duration / 0.25), 0.25)) for kind in PROBES}
stop.set()
for t in loaders:
    t.join()

if failures:
    print("http_long_runs: wrong answers: " + "; ".join(failures[:5]), file=sys.stderr)
    sys.exit(1)
print(json.dumps({"idle": idle, "loaded": loaded, "runs": len(run_seconds),
                  "run_median_s": statistics.median(run_seconds), "idle_run_s": idle_run_s,
                  "tool_calls": tool_calls}))
EOF

load_before=$(cut -d' ' -f1 /proc/loadavg)
result=$(python3 "$work/drive.py" "$port" "$sessions" "$duration")

verified=$(VARN_AUDIT_DB="$work/audit.db" "$varn" verify)
records=$(sed -n 's/.*OK — \([0-9]*\) records.*/\1/p' <<< "$verified")
expected=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["tool_calls"])' "$result")
if [[ $records != "$expected" ]]; then
  echo "http_long_runs: $records audit records for $expected answered calls ($verified)" >&2
  exit 1
fi

python3 - "$result" "$sessions" "$duration" "$(nproc)" "$load_before" << 'EOF'
import json, sys
r, sessions, duration, cpus, load = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
print(f"varn serve, Streamable HTTP on 127.0.0.1, {cpus} processors (load average {load} before the run): "
      f"{sessions} sessions running step-limit loops, a probe every 0.25 s for {duration} s per call")
print(f"  {'call':<14} {'idle median':>12} {'idle worst':>11} {'loaded median':>14} {'loaded worst':>13}   (ms)")
for kind in ("read_file", "run_code 1+1"):
    (im, iw), (lm, lw) = r["idle"][kind], r["loaded"][kind]
    print(f"  {kind:<14} {im:12.1f} {iw:11.1f} {lm:14.1f} {lw:13.1f}")
worst = r["loaded"]["read_file"][1]
print(f"  read_file worst under load: {worst:.1f} ms (goal: under 100 ms)")
print(f"  run_code 1+1 is a run: it waits one turn per session with a run waiting, about {sessions} runs "
      f"/ {cpus} threads x the time of one run")
print(f"  one loop run alone on the idle server: {r['idle_run_s']:.2f} s; under load {r['runs']} runs, median "
      f"{r['run_median_s']:.2f} s from call to answer (each session waits for its run's turn too)")
print(f"  audit: {r['tool_calls']} records, one per answered call, chain intact")
EOF
