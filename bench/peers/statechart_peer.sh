#!/usr/bin/env bash
# Statechart engine against a Qt 6 SCXML peer on the same input: events per
# second through the 50-state benchmark chart (one by one and batched) and
# the cost of loading a 1 MiB chart. Builds the peer with g++ from Debian's
# qt6-scxml-dev (not part of the main build, not part of make test) and our
# benchmark from a Release build, then prints both figures and their ratio.
#
# Usage: bench/peers/statechart_peer.sh [path/to/bench_statechart_events]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=${1:-}
if [[ -z $bench ]]; then
  for candidate in "$root/build-bench/bench/bench_statechart_events"; do
    if [[ -x $candidate ]]; then bench=$candidate; break; fi
  done
fi
if [[ -z $bench || ! -x $bench ]]; then
  echo "statechart_peer: no bench_statechart_events (build with 'make bench' or pass its path)" >&2
  exit 1
fi
if ! pkg-config --exists Qt6Scxml; then
  echo "statechart_peer: Qt 6 SCXML is not installed (apt-get install qt6-scxml-dev)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -fPIC "$here/statechart_qt.cpp" -o "$work/statechart_qt" $(pkg-config --cflags --libs Qt6Scxml)
"$bench" --write-charts "$work"

qt=$("$work/statechart_qt" "$work")
ours=$("$bench" --benchmark_filter='BM_Events|BM_Parse' --benchmark_format=json --benchmark_min_time=1)

figure() { awk -v k="$1" '$1 == k { print $2 }' <<<"$qt"; }
ours_rate() {
  python3 -c 'import json,sys; d=json.load(sys.stdin); print([b for b in d["benchmarks"] if b["name"]==sys.argv[1]][0][sys.argv[2]])' "$1" "$2" <<<"$ours"
}

one=$(ours_rate BM_EventsOneByOne items_per_second)
batch=$(ours_rate BM_EventsBatched items_per_second)
parse_ms=$(ours_rate BM_ParseScxml1MiB real_time)
qt_one=$(figure qt_events_one_by_one_per_second)
qt_batch=$(figure qt_events_batched_per_second)
qt_load=$(figure qt_load_1mib_ms)

printf '%-28s %14s %14s %8s\n' figure varn qt ratio
awk -v a="$one" -v b="$qt_one" 'BEGIN { printf "%-28s %14.0f %14.0f %7.1fx\n", "events/s one by one", a, b, a / b }'
awk -v a="$batch" -v b="$qt_batch" 'BEGIN { printf "%-28s %14.0f %14.0f %7.1fx\n", "events/s batched", a, b, a / b }'
awk -v a="$parse_ms" -v b="$qt_load" 'BEGIN { printf "%-28s %14.2f %14.2f %7.1fx\n", "1 MiB chart load (ms)", a, b, b / a }'
