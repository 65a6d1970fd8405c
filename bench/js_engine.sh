#!/usr/bin/env bash
# The JavaScript engine against its peers (bench_js_engine): installs the
# peer engines `duk`, `mujs` and `node` (Debian packages duktape, mujs and
# nodejs; Node.js runs both as a peer with --jitless and as the reference)
# when they are missing, then runs the benchmark. `install` only installs
# the peers.
#
# Usage: bench/js_engine.sh [install | path/to/bench_js_engine [options]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

missing=()
command -v duk > /dev/null || missing+=(duktape)
command -v mujs > /dev/null || missing+=(mujs)
command -v node > /dev/null || missing+=(nodejs)
if ((${#missing[@]})); then
  echo "js_engine: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[[ ${1:-} == install ]] && exit 0

bench=${1:-$here/../build-bench/bench/bench_js_engine}
shift || true
if [[ ! -x $bench ]]; then
  echo "js_engine: no bench_js_engine binary (build with 'make bench' or pass its path)" >&2
  exit 1
fi
exec "$bench" "$@"
