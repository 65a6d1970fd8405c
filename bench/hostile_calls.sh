#!/usr/bin/env bash
# The CPU time `varn serve` (standard streams) spends on one hostile
# run_code call: each row starts a server, sends one call whose single
# native call (a sort of long texts or of a typed array, a class of a
# hundred thousand private names, a regexp search for a long literal in a
# text of its first character) or whose loop of costly calls (Symbol.for
# of a long key, compiles of long patterns) could run for minutes, and
# reads the server's CPU time once the answer is back. run_code's CPU
# budget is 10 s: every row must end within it plus a second (goal: at
# most 11 s of server CPU, with a clear error or the row's result).
#
# Printed per row: the server's CPU seconds, the wall seconds to the
# answer, and the answer's first line.
#
# Usage: bench/hostile_calls.sh [path/to/varn]
#   ONLY=NAME runs one row; TIMEOUT=120 (seconds to wait for an answer)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/find_varn.sh" hostile_calls "${1:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$varn" "$work" "${ONLY:-}" "${TIMEOUT:-120}" << 'PY'
import json, os, select, subprocess, sys, time

varn, work, only, timeout = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])

def names(form, n):
    return " ".join(form.format(i=i) for i in range(n))

# A regexp of a literal run of `n` characters and a 16 Mi-character text
# of its first: every position starts the literal and fails at its end.
def literal_run(n, flags=""):
    return f"let s = 'a'.repeat(2 ** 24); let r = new RegExp('a'.repeat({n}) + 'b', '{flags}'); "

# Two 16 MiB texts that differ in their last byte, in turn.
texts = "let s = 'x'.repeat(2 ** 24); let u = s + 'b'; let v = s + 'a'; let a = []; for (let i = 0; i < 1024; i++) a.push(u, v); "
rows = [
    ("sort of one text", "let s = 'x'.repeat(2 ** 24); let a = Array(2 ** 12).fill(s); a.sort(); 1"),
    ("toSorted of one text", "let s = 'x'.repeat(2 ** 24); let a = Array(2 ** 12).fill(s); a.toSorted(); 1"),
    ("sort of one text, 2^16", "let s = 'x'.repeat(2 ** 24); let a = Array(2 ** 16).fill(s); a.sort(); 1"),
    ("sort of two texts", texts + "a.sort(); 1"),
    ("toSorted of two texts", texts + "a.toSorted(); 1"),
    ("sort by toString", texts + "a.map((x) => ({toString: () => x})).sort(); 1"),
    ("typed-array sort", "let b = new Uint8Array(2 ** 27); for (let i = 0; i < 4096; i++) b[i] = i * 7919 % 251;"
                         " for (let n = 4096; n < b.length; n *= 2) b.copyWithin(n, 0, n); b.sort(); 1"),
    ("Symbol.for of 8 MiB", "let h = 'x'.repeat(2 ** 23); for (;;) Symbol.for(h)"),
    ("new RegExp of new texts", "let p = 'a'.repeat(2 ** 18); for (let i = 0; ; i++) new RegExp(p + i)"),
    ("100k private fields", "class C { " + names("#a{i};", 100000) + " } 1"),
    ("200k private fields", "class C { " + names("#a{i};", 200000) + " } 1"),
    ("100k private fields, new", "class C { " + names("#a{i};", 100000) + " } new C(), 1"),
    ("100k private methods", "class C { " + names("#m{i}() {{}}", 100000) + " } new C(), 1"),
    ("100k static private fields", "class C { " + names("static #s{i};", 100000) + " } 1"),
    ("50k private accessor pairs", "class C { " + names("get #g{i}() {{ return 1 }} set #g{i}(v) {{}}", 50000) + " } new C(), 1"),
    ("regexp literal 256, test", literal_run(256) + "r.test(s)"),
    ("regexp literal 1 KiB, test", literal_run(1024) + "r.test(s)"),
    ("regexp literal 64 Ki, test", literal_run(2 ** 16) + "r.test(s)"),
    ("regexp literal 256/i, test", literal_run(256, "i") + "r.test(s)"),
    ("regexp literal 256, exec", literal_run(256) + "r.exec(s)"),
    ("regexp literal 256, search", literal_run(256) + "s.search(r)"),
    ("regexp literal 256, match", literal_run(256) + "s.match(r)"),
    ("regexp literal 256, replace", literal_run(256) + "s.replace(r, 'x')"),
    ("regexp literal 256, replaceAll", literal_run(256, "g") + "s.replaceAll(r, 'x')"),
    ("regexp literal 256, matchAll", literal_run(256, "g") + "[...s.matchAll(r)].length"),
    ("regexp literal 256, split", literal_run(256) + "s.split(r).length"),
    # A lookbehind that reads back over the whole text at every position.
    ("regexp lookbehind reading back", "let s = 'a'.repeat(2 ** 24); /(?<=a*)ab/.test(s)"),
]

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def call(source):
    os.makedirs(f"{work}/ws", exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("VARN_")}
    env.update(VARN_WORKSPACE=f"{work}/ws", VARN_AUDIT_DB=f"{work}/audit.db", VARN_PROFILE="builder")
    server = subprocess.Popen([varn, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env)
    def send(message):
        server.stdin.write((json.dumps(message) + "\n").encode())
        server.stdin.flush()
    send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
          "params": {"protocolVersion": "2025-11-25", "capabilities": {}, "clientInfo": {"name": "bench", "version": "1"}}})
    server.stdout.readline()
    send({"jsonrpc": "2.0", "method": "notifications/initialized"})
    start, before = time.time(), cpu_seconds(server.pid)
    send({"jsonrpc": "2.0", "id": 2, "method": "tools/call",
          "params": {"name": "run_code", "arguments": {"language": "javascript", "source": source}}})
    answer = "(no answer)"
    if select.select([server.stdout], [], [], timeout)[0]:
        reply = json.loads(server.stdout.readline())
        answer = reply.get("result", {}).get("content", [{}])[0].get("text", json.dumps(reply))
    wall, cpu = time.time() - start, cpu_seconds(server.pid) - before
    server.kill()
    server.wait()
    return cpu, wall, answer.strip().splitlines()[0][:90] if answer.strip() else answer

print(f"{'row':30}{'CPU s':>8}{'wall s':>8}  answer")
for name, source in rows:
    if only and name != only:
        continue
    cpu, wall, answer = call(source)
    print(f"{name:30}{cpu:8.2f}{wall:8.2f}  {answer}", flush=True)
PY
