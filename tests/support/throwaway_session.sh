# What test scripts share that run Wine in a throwaway prefix of their own. Source it after setting
# WINEPREFIX and `work` (the folder of the run's logs and display number).

xvfb_pid=""

end_session() {
  wineserver -k </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
}

# Ends the session and the display, and removes the prefix and the logs.
end_throwaway_session() {
  end_session
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$WINEPREFIX" "$work"
}

fail() {
  echo "FAIL: $*"
  echo "--- Wine output:"
  tail -n 40 "$work/wine.log" 2>/dev/null
  exit 1
}

# Waits until a check succeeds, at most $1 seconds (a bound for a stuck Wine, not a measurement).
wait_for() {
  local limit=$1
  shift
  for ((i = 0; i < limit * 4; i++)); do
    "$@" && return 0
    sleep 0.25
  done
  "$@"
}

# A virtual display of its own for the session started next; DISPLAY names it.
start_virtual_display() {
  Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp 5>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 grep -q '[0-9]' "$work/display" || fail "the virtual display did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
}
