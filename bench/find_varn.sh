# Sourced by the benchmark scripts: sets `varn` to the binary given as the
# first argument, or else to a Release build's binary. Usage:
#   source "$here/find_varn.sh" <script name> "${1:-}"
varn=${2:-}
if [[ -z $varn ]]; then
  for candidate in "$(dirname "${BASH_SOURCE[0]}")/../build-bench/varn" "$(dirname "${BASH_SOURCE[0]}")/../build/varn"; do
    if [[ -x $candidate ]]; then varn=$candidate; break; fi
  done
fi
if [[ -z $varn || ! -x $varn ]]; then
  echo "$1: no varn binary (build with 'make bench' or pass its path)" >&2
  exit 1
fi
