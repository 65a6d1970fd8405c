#!/bin/bash
# Writes cmake/hot_code.ld: the functions that runs of the engine execute,
# in the order a Release build places them at the head of the code (see
# the top-level CMakeLists.txt for why).
#
# An empty script and each benchmark script of bench_js_engine run once
# under callgrind, in that order. A function goes with the first run that
# executes it: the empty run's functions (what every run executes) first,
# then what the first script adds, and so on, so that the first scripts map
# one stretch each and a later one the shared head and its own additions;
# within one run's additions, the functions more runs share come first.
# The programs of bench/js_micro/ then add, at the end, what only they run.
#
# Usage: bench/hot_code.sh [BENCH_BINARY] [SCRIPT...]
#   BENCH_BINARY  a Release bench_js_engine (default build-bench/bench/bench_js_engine)
#   SCRIPT        names of bench_js_engine's scripts (default: all of them)
# Needs valgrind. Rebuild afterwards: the link does not track the list.
# Run it whenever tests/hot_code_test.cpp finds a listed function gone.
set -euo pipefail

cd "$(dirname "$0")/.."
binary=${1:-build-bench/bench/bench_js_engine}
shift || true
scripts=("$@")
if [ ${#scripts[@]} -eq 0 ]; then
    # The small scripts first: there the code is most of what a run maps.
    scripts=(fib arith_loop nbody generator_pipeline class_methods object_churn closures regexp_match
             bigint_factorial array_ops string_build json_roundtrip task_scheduler constraint_solver
             tree_list data_pipeline nbody_es5 method_depth_1 method_depth_9 richards_es5 richards_class
             deltablue_es5 deltablue_class havlak_es5 havlak_class)
fi
binary=$(realpath "$binary")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.js"

# The functions of `binary` one run executes, by symbol name, one a line.
profile() {
    local out=$1
    shift
    valgrind --tool=callgrind --demangle=no --compress-strings=no --callgrind-out-file="$out.cg" \
        "$binary" "$@" > /dev/null 2>&1 || true  # a run cut at a limit has still run its code
    # Code in the ordered stretch is of no object callgrind knows ("???").
    awk -v bin="$binary" '
        /^ob=/ { ob = substr($0, 4); ours = (ob == bin || ob == "???") }
        /^fn=/ && ours { print substr($0, 4) }
    ' "$out.cg" | sort -u > "$out"
}

# The functions of the given profiles, in link order. Key: the first run
# that executes the function, then how many do. Only symbols name sections:
# code callgrind could not name, main and the static initialisers (placed
# above as a group) are left out; a split-off cold part (name.cold) counts
# for its function.
ordered() {
    awk 'FNR == 1 { run++ }
         { sub(/\.cold$/, "") }
         !($0 in first) { first[$0] = run }
         { runs[$0]++ }
         END { for (name in first) printf "%d %d %s\n", first[name], runs[name], name }' "$@" |
        awk '$3 ~ /^[A-Za-z_][A-Za-z0-9_.$]*$/ && $3 != "main" && $3 !~ /^_GLOBAL__sub_I/' |
        sort -k1,1n -k2,2nr -k3,3 |
        awk '{ print $3 }
             # A constructor or destructor is named by its complete-object
             # symbol, its section by the base-object one it aliases.
             $3 ~ /[CD]1[EI]/ { alias = $3; sub(/C1E/, "C2E", alias); sub(/C1I/, "C2I", alias)
                                sub(/D1E/, "D2E", alias); sub(/D1I/, "D2I", alias); print alias }'
}

profile "$work/00.fns" --run "$work/empty.js"
index=0
for name in "${scripts[@]}"; do
    index=$((index + 1))
    profile "$work/$(printf %02d $index).fns" --child sandboxed "$name"
done
index=0
for program in bench/js_micro/*.js; do
    index=$((index + 1))
    profile "$work/m$(printf %02d $index).fns" --run "$program"
done

{
    echo "/* Written by bench/hot_code.sh: functions in the order a Release build"
    echo "   places them at the head of the code. */"
    echo "SECTIONS"
    echo "{"
    echo "  .text.varn_hot :"
    echo "  {"
    echo "    *(SORT(.text.sorted.*))"
    echo "    *(.text.startup .text.startup.*)"
    ordered "$work"/[0-9]*.fns > "$work/order"
    # The hot-path table's programs come after, adding only what no
    # benchmark script runs: the order above stays as it was.
    ordered "$work"/m*.fns | grep -vxFf "$work/order" >> "$work/order" || true
    awk '{ printf "    *(.text.%s)\n", $0 }' "$work/order"
    # Then the cold parts of the same functions (and those the compiler
    # took for cold whole), which runs reach now and then: together at the
    # end rather than spread over all the cold code.
    awk '{ printf "    *(.text.unlikely.%s)\n", $0 }' "$work/order"
    echo "  }"
    echo "}"
    echo "INSERT BEFORE .text;"
} > cmake/hot_code.ld
echo "cmake/hot_code.ld: $(grep -c '^    \*(\.text\._' cmake/hot_code.ld || true) functions"
