#!/usr/bin/env bash
# Memory of `varn serve` (Streamable HTTP on 127.0.0.1) while 400 clients at
# once each send a 3.9 MB POST body. Bodies are charged against the bytes
# that may wait before their calls are admitted (64 MiB) before they are
# read, three times over (the text, and the parser's buffer and the value
# that decoding it holds): the bodies that fit are read, every other request
# is refused from its head ("request refused: …", 503). Each client sends all of its body but
# the last byte, and waits until every client has done so or been refused;
# then the server's RSS is taken, the bodies are finished and every answer
# is read. Goal: peak RSS (VmHWM) under base + 128 MiB.
#
# Two rounds, each on a fresh server:
#   response  each body a JSON-RPC response padded with blanks, which the
#             server decodes and drops (202): the bound on what is read;
#   run_code  each body a run_code call whose source is a 3.9 MB comment,
#             in a session of its own: the calls admitted also wait for
#             their turn and run;
#   values    each body a JSON-RPC response whose result is an array of
#             zeros, a value many times its text's size: what decoding
#             holds past the body's charge is charged as it is built, and
#             the bodies it does not fit are refused once read.
#
# Usage: bench/http_body_flood.sh [path/to/varn]
#   CLIENTS=400, BODY_BYTES=3900000, ROUNDS="response run_code values"
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" http_body_flood "${1:-}"
source "$here/serve_http.sh"
clients=${CLIENTS:-400}
body_bytes=${BODY_BYTES:-3900000}
rounds=${ROUNDS:-response run_code values}

work=$(mktemp -d /dev/shm/varn-body-flood.XXXXXX)
cleanup() {
  [[ -n ${server:-} ]] && kill "$server" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The clients and the server's descriptors: one connection each, and then some.
ulimit -n "$(ulimit -Hn)" 2> /dev/null || true

cat > "$work/drive.py" << 'PY'
import http.client, json, select, socket, sys, threading

port, pid, clients, size, kind = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
HEADERS = {"content-type": "application/json", "accept": "application/json, text/event-stream",
           "mcp-protocol-version": "2025-11-25"}
REFUSED = b"request refused: the requests being read and the runs waiting for their turn would hold more than"

def kib(field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise SystemExit(f"http_body_flood: no {field} for {pid}")

def post(session, message):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    headers = dict(HEADERS)
    if session:
        headers["mcp-session-id"] = session
    conn.request("POST", "/mcp", json.dumps(message), headers)
    response = conn.getresponse()
    response.read()
    conn.close()
    return response

def open_session():
    response = post(None, {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
        "protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}}})
    session = response.getheader("mcp-session-id")
    post(session, {"jsonrpc": "2.0", "method": "notifications/initialized"})
    return session

def make_body():
    if kind == "response":
        frame = b'{"jsonrpc":"2.0","id":1,"result":{}}'
        return frame + b" " * (size - len(frame))
    if kind == "values":
        head, tail = b'{"jsonrpc":"2.0","id":1,"result":[0', b']}'
        count = (size - len(head) - len(tail)) // 2
        frame = head + b",0" * count + tail
        return frame + b" " * (size - len(frame))
    empty = json.dumps({"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                        "params": {"name": "run_code", "arguments": {"source": "/**/ 1 + 1"}}}).encode()
    return empty.replace(b"/**/", b"/*" + b"x" * (size - len(empty)) + b"*/")

body = make_body()
assert len(body) == size
sessions = [open_session() for _ in range(clients)] if kind == "run_code" else [None] * clients
base = kib("VmRSS")

def read_answer(sock):
    """(status, body) of one whole answer; (0, b'') when the connection ended first."""
    data = b""
    while b"\r\n\r\n" not in data:
        piece = sock.recv(65536)
        if not piece:
            return 0, b""
        data += piece
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1])
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(rest) < length:
        piece = sock.recv(65536)
        if not piece:
            break
        rest += piece
    return status, rest[:length]

held = threading.Barrier(clients + 1, timeout=600)
lock = threading.Lock()
outcomes = {}
failures = []

def client(i):
    answer = None
    try:
        sock = socket.create_connection(("127.0.0.1", port), timeout=600)
        head = (f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                f"Accept: application/json, text/event-stream\r\nMcp-Protocol-Version: 2025-11-25\r\n"
                + (f"Mcp-Session-Id: {sessions[i]}\r\n" if sessions[i] else "")
                + f"Content-Length: {len(body)}\r\n\r\n").encode()
        sock.sendall(head)
        view, sent = memoryview(body), 0
        sock.setblocking(False)
        # All but the last byte, unless the server answers first.
        while sent < len(body) - 1:
            readable, writable, _ = select.select([sock], [sock], [], 600)
            if readable:
                break
            if writable:
                try:
                    sent += sock.send(view[sent:min(sent + 65536, len(body) - 1)])
                except BlockingIOError:
                    pass
        sock.setblocking(True)
        sock.settimeout(600)
        readable, _, _ = select.select([sock], [], [], 0)
        if readable:
            answer = read_answer(sock)
    except OSError as e:
        answer = (0, str(e).encode())
    held.wait()
    try:
        if answer is None:
            sock.sendall(view[len(body) - 1:])
            answer = read_answer(sock)
        sock.close()
    except OSError as e:
        answer = (0, str(e).encode())
    status, text = answer
    if status == 503 and text.startswith(REFUSED) and b"read but not decoded" in text:
        what = "refused once read (503)"
    elif status == 503 and text.startswith(REFUSED):
        what = "refused unread (503)"
    elif status == 202:
        what = "read and dropped (202)"
    elif status == 200:
        result = json.loads(text).get("result", {})
        line = result.get("content", [{}])[0].get("text", "") if result else text.decode()[:80]
        what = "answered: " + line.split("\n")[0][:90]
    else:
        what = f"other ({status})"
        with lock:
            failures.append(f"{status} {text[:120]!r}")
    with lock:
        outcomes[what] = outcomes.get(what, 0) + 1

threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
for t in threads:
    t.start()
held.wait()
at_hold = kib("VmRSS")
for t in threads:
    t.join()
print(json.dumps({"base": base, "held": at_hold, "peak": kib("VmHWM"), "after": kib("VmRSS"),
                  "outcomes": outcomes, "failures": failures[:5]}))
PY

load_before=$(cut -d' ' -f1 /proc/loadavg)
printf 'varn serve, Streamable HTTP on 127.0.0.1, %s processors (load average %s before the run)\n' "$(nproc)" "$load_before"
printf '%d clients at once, each a body of %d bytes; goal: peak RSS under base + 128 MiB\n' "$clients" "$body_bytes"
status=0
for round in $rounds; do
  start_streamable_server
  result=$(python3 "$work/drive.py" "$port" "$server" "$clients" "$body_bytes" "$round")
  kill "$server" 2> /dev/null || true
  wait "$server" 2> /dev/null || true
  server=
  python3 - "$result" "$round" << 'PY' || status=1
import json, sys
r, round_name = json.loads(sys.argv[1]), sys.argv[2]
mib = lambda kib: kib / 1024
over = mib(r["peak"] - r["base"])
print(f"  {round_name}: base RSS {mib(r['base']):.0f} MiB; with every body held {mib(r['held']):.0f} MiB; "
      f"peak {mib(r['peak']):.0f} MiB = base + {over:.0f} MiB ({'within' if over <= 128 else 'PAST'} the goal); "
      f"after {mib(r['after']):.0f} MiB")
for what, count in sorted(r["outcomes"].items(), key=lambda kv: -kv[1]):
    print(f"    {count:4d} {what}")
if r["failures"]:
    print("    unexpected answers: " + "; ".join(r["failures"]), file=sys.stderr)
    sys.exit(1)
sys.exit(0 if over <= 128 else 1)
PY
done
exit $status
