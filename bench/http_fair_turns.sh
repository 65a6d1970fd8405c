#!/usr/bin/env bash
# Fair turns on the run lane, over Streamable HTTP on 127.0.0.1: how long
# another session's `run_code` of `1 + 1` waits while
#   (a) one session has sent 64 step-limit loops at once: past the 4 runs a
#       session may have waiting, its calls are refused at once, and the
#       probe waits at most one turn of that session;
#   (c) 32 sessions each run step-limit loops one after another: the probe
#       waits behind one run of each session with a run waiting, the turn
#       any of those sessions gets.
# Goal: the probe answered within 2 s of the turn it is owed. In (a) that
# turn comes once a thread has freed for the busy session's next run and
# then for the probe, at most one loop run; in (c) it is what each loader
# session's own call waits, its median call-to-answer time.
# Every answer is checked, and the audit chain must verify with exactly one
# record per tools/call answered, refusals included.
#
# Usage: bench/http_fair_turns.sh [path/to/varn]
#   SESSIONS=32 (case c), DURATION=10 (seconds of probing in case c),
#   LOOP='for (;;) {}' (the loaders' source: any run that ends at the step
#   or the CPU-time limit, such as a loop of a costly native or one long
#   regexp search)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" http_fair_turns "${1:-}"
source "$here/serve_http.sh"
sessions=${SESSIONS:-32}
duration=${DURATION:-10}
loop=${LOOP:-'for (;;) {}'}

work=$(mktemp -d /dev/shm/varn-fair-turns.XXXXXX)
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_streamable_server

cat > "$work/drive.py" << 'PY'
import http.client, json, statistics, sys, threading, time

port, sessions, duration, LOOP = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
HEADERS = {"content-type": "application/json", "accept": "application/json, text/event-stream",
           "mcp-protocol-version": "2025-11-25"}
lock = threading.Lock()
tool_calls = 0  # tools/call requests answered, for the audit count
failures = []

LOOP_ANSWER = ("sandboxed execution aborted (resource ceiling): step limit exceeded",
               "sandboxed execution aborted (resource ceiling): CPU time limit exceeded",
               "sandboxed execution aborted (resource ceiling): regular expression step limit exceeded")
REFUSED = "run_code refused: this session already has 4 runs waiting for their turn"
SUM_ANSWER = "sandboxed run completed.\nresult: 2"

def post(conn, session, message):
    headers = dict(HEADERS)
    if session:
        headers["mcp-session-id"] = session
    conn.request("POST", "/mcp", json.dumps(message), headers)
    response = conn.getresponse()
    return response, response.read()

def open_session():
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    response, _ = post(conn, None, {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
        "protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}}})
    session = response.getheader("mcp-session-id")
    post(conn, session, {"jsonrpc": "2.0", "method": "notifications/initialized"})
    conn.close()
    return session

def run_code(session, source):
    """One call on a fresh connection: (answer text, seconds)."""
    global tool_calls
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    start = time.perf_counter()
    _, body = post(conn, session, {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                                   "params": {"name": "run_code", "arguments": {"source": source}}})
    elapsed = time.perf_counter() - start
    conn.close()
    with lock:
        tool_calls += 1
    return json.loads(body)["result"]["content"][0]["text"], elapsed

def check(text, *expected):
    if not any(text.startswith(e) for e in expected):
        failures.append(text[:200])

# The unit: one loop run on the idle server.
_, loop_alone = run_code(open_session(), LOOP)

# (a) one session sends 64 loops at once.
busy = open_session()
answers = []
def busy_call():
    text, elapsed = run_code(busy, LOOP)
    check(text, *LOOP_ANSWER, REFUSED)
    with lock:
        answers.append((text.startswith(REFUSED), elapsed))
burst = [threading.Thread(target=busy_call) for _ in range(64)]
for t in burst:
    t.start()
time.sleep(1.0)  # every call of the burst has arrived: running, waiting or refused
probe_session = open_session()
text, probe_a = run_code(probe_session, "1 + 1")
check(text, SUM_ANSWER)
for t in burst:
    t.join()
refused = [elapsed for was_refused, elapsed in answers if was_refused]
ran = [elapsed for was_refused, elapsed in answers if not was_refused]

# (c) `sessions` sessions each run loops one after another.
stop = threading.Event()
loader_seconds = []
def loader():
    session = open_session()
    while not stop.is_set():
        text, elapsed = run_code(session, LOOP)
        check(text, *LOOP_ANSWER)
        with lock:
            loader_seconds.append(elapsed)
loaders = [threading.Thread(target=loader) for _ in range(sessions)]
for t in loaders:
    t.start()
time.sleep(3)  # every thread busy, the rest of the runs waiting
probes = []
probe_threads = []
def probe_c():
    # A session of its own: probes overlap, and one session's would queue
    # behind each other.
    text, elapsed = run_code(open_session(), "1 + 1")
    check(text, SUM_ANSWER)
    with lock:
        probes.append(elapsed)
begin = time.perf_counter()
count = int(duration / 0.5)
for i in range(count):
    delay = begin + i * 0.5 - time.perf_counter()
    if delay > 0:
        time.sleep(delay)
    t = threading.Thread(target=probe_c)
    t.start()
    probe_threads.append(t)
for t in probe_threads:
    t.join()
stop.set()
for t in loaders:
    t.join()

if failures:
    print("http_fair_turns: wrong answers: " + "; ".join(failures[:5]), file=sys.stderr)
    sys.exit(1)
print(json.dumps({"loop_alone": loop_alone, "probe_a": probe_a, "refused": len(refused),
                  "refused_worst": max(refused) if refused else 0, "ran": len(ran),
                  "ran_worst": max(ran) if ran else 0, "probes_c": probes,
                  "loader_median": statistics.median(loader_seconds), "tool_calls": tool_calls}))
PY

load_before=$(cut -d' ' -f1 /proc/loadavg)
result=$(python3 "$work/drive.py" "$port" "$sessions" "$duration" "$loop")

verified=$(VARN_AUDIT_DB="$work/audit.db" "$varn" verify)
records=$(sed -n 's/.*OK — \([0-9]*\) records.*/\1/p' <<< "$verified")
expected=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["tool_calls"])' "$result")
if [[ $records != "$expected" ]]; then
  echo "http_fair_turns: $records audit records for $expected answered calls ($verified)" >&2
  exit 1
fi

python3 - "$result" "$sessions" "$(nproc)" "$load_before" "$loop" << 'PY'
import json, statistics, sys
r, sessions, cpus, load, loop = json.loads(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
print(f"varn serve, Streamable HTTP on 127.0.0.1, {cpus} processors (load average {load} before the run)")
print(f"  the loop: {loop}")
print(f"  one loop alone on the idle server: {r['loop_alone']:.2f} s")
print(f"  (a) one session sends 64 loops at once: {r['ran']} ran (slowest answered after {r['ran_worst']:.1f} s), "
      f"{r['refused']} refused (slowest refusal {r['refused_worst'] * 1000:.0f} ms)")
print(f"      another session's 1 + 1: {r['probe_a']:.2f} s (owed: within one loop run, "
      f"goal under {r['loop_alone'] + 2:.2f} s)")
probes = r["probes_c"]
print(f"  (c) {sessions} sessions run loops one after another; each session's call waits {r['loader_median']:.2f} s "
      f"(median call to answer): the turn a new run is owed")
print(f"      another session's 1 + 1, {len(probes)} probes: median {statistics.median(probes):.2f} s, "
      f"worst {max(probes):.2f} s (goal under {r['loader_median'] + 2:.2f} s)")
print(f"  audit: {r['tool_calls']} records, one per answered call, refusals included, chain intact")
PY
