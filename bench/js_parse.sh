#!/usr/bin/env bash
# JavaScript parse throughput: varn's front end (bench_js_parse, with its
# lexer-only baseline and peak heap per source byte) against acorn under
# Node.js, on the same files in one run. The inputs and acorn are the pinned
# packages of bench/js_inputs (installed here with `npm ci` when missing).
#
# Usage: bench/js_parse.sh [path/to/bench_js_parse]   (RUNS=10 by default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build-bench/bench/bench_js_parse}
if [[ ! -x $bench ]]; then
  echo "js_parse: no bench_js_parse binary (build with 'make bench' or pass its path)" >&2
  exit 1
fi
inputs=$here/js_inputs
[[ -d $inputs/node_modules ]] || (cd "$inputs" && npm ci --no-audit --no-fund --silent)
modules=$inputs/node_modules

files=(jquery/dist/jquery.js lodash/lodash.js three/build/three.js typescript/lib/typescript.js)
names=(jquery lodash three typescript)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tiny=$work/tiny_statements.js
awk 'BEGIN { for (i = 0; i < 800000; i++) printf "a;" }' > "$tiny"
literals=$work/tiny_literals.js
awk 'BEGIN { for (i = 0; i < 800000; i++) printf "0;" }' > "$literals"

VARN_JS_INPUTS=$modules "$bench" --benchmark_format=json --benchmark_min_time=1 > "$work/varn.json"
paths=()
for f in "${files[@]}"; do paths+=("$modules/$f"); done
node "$inputs/acorn_parse.mjs" "${paths[@]}" "$tiny" "$literals" > "$work/acorn.txt"

python3 - "$work/varn.json" "$work/acorn.txt" "${names[@]}" tiny_statements tiny_literals <<'PY'
import json, sys
varn = {b["name"].removesuffix("/real_time"): b for b in json.load(open(sys.argv[1]))["benchmarks"]}
acorn = [float(line.split()[1]) for line in open(sys.argv[2])]
print(f"{'input':<16}{'varn MB/s':>11}{'lex MB/s':>10}{'acorn MB/s':>12}{'varn/acorn':>12}{'heap B/B':>10}")
for name, acorn_mbs in zip(sys.argv[3:], acorn):
    parse = varn.get("parse/" + name)
    if parse is None:
        continue
    if parse.get("error_occurred"):
        print(f"{name:<16}{'refused':>11}{'':>10}{acorn_mbs:>12.1f}  ({parse.get('error_message', '')})")
        continue
    mbs = parse["bytes_per_second"] / 1e6
    lex = varn["baseline_lex/" + name]["bytes_per_second"] / 1e6
    print(f"{name:<16}{mbs:>11.1f}{lex:>10.1f}{acorn_mbs:>12.1f}{mbs / acorn_mbs:>12.2f}"
          f"{parse['peak_heap_per_source_byte']:>10.1f}")
PY
