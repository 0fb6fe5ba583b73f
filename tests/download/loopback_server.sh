#!/usr/bin/env bash
# Starts or stops the download tests' loopback HTTP server, which lives as long as the tests that need
# it. "start" also lays out the fixtures: the archive it serves (the stand-in runtime) and folders whose
# "jre.tar.gz" is a link to /dev/full, where every write fails.
# Usage: loopback_server.sh start DIR RUNTIME_ARCHIVE | loopback_server.sh stop DIR
set -euo pipefail
command="$1" dir="$2"
stop() {
  if [ -f "$dir/server.pid" ]; then
    kill "$(cat "$dir/server.pid")" 2>/dev/null || true
    rm -f "$dir/server.pid" "$dir/port"
  fi
}
case "$command" in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir/full-small" "$dir/full-large"
    cp "$3" "$dir/jre.tar.gz"
    ln -s /dev/full "$dir/full-small/jre.tar.gz"
    ln -s /dev/full "$dir/full-large/jre.tar.gz"
    # Detached from ctest's pipes, which ctest would otherwise wait on.
    setsid python3 "$(dirname "$0")/loopback_server.py" "$dir/jre.tar.gz" "$dir/port" \
      </dev/null >"$dir/server.log" 2>&1 &
    echo $! > "$dir/server.pid"
    for _ in $(seq 1 100); do
      [ -f "$dir/port" ] && exit 0
      kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "the loopback server did not start:" >&2
    cat "$dir/server.log" >&2
    stop
    exit 1
    ;;
  stop) stop ;;
  *) echo "usage: $0 start DIR ARCHIVE | stop DIR" >&2; exit 2 ;;
esac
