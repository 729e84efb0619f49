#!/usr/bin/env bash
# CTest fixture of the development server.
#   ctest-fixture.sh start BINARY STATE_DIR   starts it on a free port; writes STATE_DIR/devserver.address
#   ctest-fixture.sh stop STATE_DIR           stops it
set -euo pipefail
case "$1" in
start)
  bin=$2 dir=$3
  mkdir -p "$dir"
  rm -f "$dir/devserver.port" "$dir/devserver.address"
  # No inherited pipes: CTest would wait for the server to close them.
  "$bin" --port 0 --port-file "$dir/devserver.port" </dev/null >"$dir/devserver.log" 2>&1 &
  echo $! >"$dir/devserver.pid"
  for _ in $(seq 1 400); do
    if [ -s "$dir/devserver.port" ]; then
      echo "http://127.0.0.1:$(tr -d '\n' <"$dir/devserver.port")/" >"$dir/devserver.address"
      cat "$dir/devserver.address"
      exit 0
    fi
    kill -0 "$(cat "$dir/devserver.pid")" 2>/dev/null || break
    sleep 0.05
  done
  echo "devserver did not start:" >&2
  cat "$dir/devserver.log" >&2
  exit 1
  ;;
stop)
  dir=$2
  [ -f "$dir/devserver.pid" ] || exit 0
  pid=$(cat "$dir/devserver.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  rm -f "$dir/devserver.pid" "$dir/devserver.address" "$dir/devserver.port"
  ;;
*)
  echo "usage: $0 start BINARY STATE_DIR | stop STATE_DIR" >&2
  exit 2
  ;;
esac
