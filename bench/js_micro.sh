#!/usr/bin/env bash
# Hot paths of the engine, this build against another, side by side: each
# program of bench/js_micro/ (one hot path each: calls with spread, class
# definitions, private access, throws, regexp source, sorts) runs through
# two bench_js_engine binaries, alternating, in fresh processes. Printed per
# row: each binary's median CPU time, the ratio of the first to the second
# and, when /usr/bin/time is installed, each one's peak RSS. Both runs must
# end the same way, or the row says so.
#
# Usage: bench/js_micro.sh NEW OLD [RUNS] [ROW...]
#   NEW, OLD  Release bench_js_engine binaries (say this build's and the
#             previous commit's: build-bench/bench/bench_js_engine)
#   RUNS      runs per binary and row (default 7)
#   ROW       file names of bench/js_micro/ without .js (default: all)
# On a shared machine, pin it to one core (taskset -c 3 bench/js_micro.sh ...)
# so that both binaries meet the same load.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -lt 2 || ! -x $1 || ! -x $2 ]]; then
  echo "usage: bench/js_micro.sh NEW OLD [RUNS] [ROW...] (two bench_js_engine binaries)" >&2
  exit 2
fi
new=$1 old=$2
runs=${3:-7}
shift 2
shift || true
rows=("$@")
if ((${#rows[@]} == 0)); then
  for f in "$here"/js_micro/*.js; do rows+=("$(basename "$f" .js)"); done
fi
timer=()
[[ -x /usr/bin/time ]] && timer=(/usr/bin/time -f 'peak %M')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: prints "<cpu ms> <peak KiB or -> <outcome line>".
run_one() {
  local out=$work/out err=$work/err
  "${timer[@]}" "$1" --run "$2" > "$out" 2> "$err" || true
  local ms peak outcome
  ms=$(sed -n 's/^\([0-9.]*\) CPU ms$/\1/p' "$out" | tail -1)
  peak=$(sed -n 's/^peak \([0-9]*\)$/\1/p' "$err" | tail -1)
  # A run that died prints neither: the row says so instead of ending here.
  outcome=$(grep -E '^(completed|ended):' "$out" | tail -1 || true)
  echo "${ms:-nan} ${peak:--} ${outcome:-no outcome}"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "nan") }'; }
mib() { awk -v k="$1" 'BEGIN { if (k ~ /^[0-9]+$/) printf "%.1f", k / 1024; else print "-" }'; }

printf '%-22s %10s %10s %7s %10s %10s\n' row "new ms" "old ms" ratio "new MiB" "old MiB"
for row in "${rows[@]}"; do
  file=$here/js_micro/$row.js
  [[ -f $file ]] || { echo "$row: no such row" >&2; continue; }
  : > "$work/new" && : > "$work/old"
  new_end="" old_end=""
  for ((i = 0; i < runs; i++)); do
    read -r ms peak end < <(run_one "$new" "$file"); echo "$ms $peak" >> "$work/new"; new_end=$end
    read -r ms peak end < <(run_one "$old" "$file"); echo "$ms $peak" >> "$work/old"; old_end=$end
  done
  nm=$(cut -d' ' -f1 "$work/new" | median) om=$(cut -d' ' -f1 "$work/old" | median)
  np=$(cut -d' ' -f2 "$work/new" | median) op=$(cut -d' ' -f2 "$work/old" | median)
  ratio=$(awk -v a="$nm" -v b="$om" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  note=""
  [[ $new_end == "$old_end" ]] || note="  (ends differ: new '$new_end', old '$old_end')"
  printf '%-22s %10s %10s %7s %10s %10s%s\n' "$row" "$nm" "$om" "$ratio" "$(mib "$np")" "$(mib "$op")" "$note"
done
