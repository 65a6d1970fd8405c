# Sourced by the HTTP benchmark scripts after find_varn.sh. Defines
# start_streamable_server, which starts `varn serve` on Streamable HTTP at a
# free port of 127.0.0.1, with the workspace $work/ws and the audit database
# $work/audit.db, any VAR=value words given added to its environment, and
# waits until it answers. Sets `port` and `server` (its pid); its output
# goes to $work/serve.out and $work/serve.log.
start_streamable_server() {
  local name
  for name in $(env | sed -n 's/^\(VARN_[A-Z_]*\)=.*/\1/p'); do unset "$name"; done
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  mkdir -p "$work/ws"
  env "$@" VARN_HTTP_ADDR="127.0.0.1:$port" VARN_HTTP_MODE=streamable VARN_WORKSPACE="$work/ws" \
    VARN_AUDIT_DB="$work/audit.db" "$varn" serve > "$work/serve.out" 2> "$work/serve.log" &
  server=$!
  local i
  for ((i = 0; i < 200; i++)); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    sleep 0.05
  done
  echo "no answer from varn serve on port $port" >&2
  return 1
}
