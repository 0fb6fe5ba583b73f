# Environment shared by every Wine run of the build: its own prefix, an English UTF-8 locale
# (ANSI code page 1252) and quiet Wine diagnostics. Source it; WINE_BUILD_DIR may name the build tree.
: "${WINE_BUILD_DIR:=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
: "${WINEPREFIX:=$WINE_BUILD_DIR/wineprefix}"
export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LC_ALL=en_US.UTF-8
unset DISPLAY

# Closes the caller's descriptors other than the standard three: a wineserver, Wine service or display
# server started from a script would otherwise keep a pipe of the caller (ctest) open, and the caller
# would wait for it. Call it first in a script that starts any of them.
close_caller_descriptors() {
  local fd
  for fd in /proc/$$/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-" 2>/dev/null
  done
}

# Creates the prefix once (serialized by a lock) and makes sure a wineserver and Wine's services run.
# Both are started detached from the caller's pipes and lock file, so a waiting caller (ctest) is
# never held up by them.
# Inside a test run (scripts/test.sh) the session of the build's prefix is already up: starting Wine's
# boot program again for every test program would only race the running services.
wine_prepare_prefix() {
  if [ "${TVK_WINE_SESSION_READY:-}" = "$WINEPREFIX" ] && [ -f "$WINEPREFIX/.prepared" ]; then
    return 0
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.prepared" ]; then
      # The first boot of a new prefix leaves two service managers running, each with a database of
      # its own (measured): a service created through one is unknown to the other. A fresh session
      # has one.
      wine wineboot -i 9>&- </dev/null >/dev/null 2>&1 && touch "$WINEPREFIX/.prepared"
      wineserver -k </dev/null >/dev/null 2>&1
      wineserver -w </dev/null >/dev/null 2>&1
    fi
  ) 9>"$(dirname "$WINEPREFIX")/.wineprefix.lock"
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1 || true
}

# Ends a test script as skipped (77, which ctest reports as a skip) where this machine lacks what it
# needs. CI's machine must have everything: there a skip is a failure.
skip_test() {
  if [ "${CI:-}" = "true" ]; then
    echo "FAIL: $* (a test may not be skipped in CI)"
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}
