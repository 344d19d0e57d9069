# Helpers for the black-box runs of the real program under Xvfb.
# Sourced by the scripts beside it; not a test of its own.

# Re-runs the calling script inside a fresh X server.
in_xvfb() {
  if [ -z "${ZARNO_IN_XVFB:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env ZARNO_IN_XVFB=1 bash "$0" "$@"
  fi
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_for_window NAME [SECONDS]: prints the id of a visible window whose title matches.
wait_for_window() {
  wait_for --name "$1" "${2:-20}"
}

# wait_for_pid_window PID [SECONDS]: a visible window of that process.
wait_for_pid_window() {
  wait_for --pid "$1" "${2:-20}"
}

# wait_for OPTION VALUE SECONDS: the first visible window xdotool finds that way.
wait_for() {
  local id
  for _ in $(seq 1 $(($3 * 10))); do
    id=$(xdotool search --onlyvisible "$1" "$2" 2>/dev/null | head -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# wait_exit PID SECONDS: waits for the process and sets rc to its exit code; fails on
# time-out. (Not in a subshell: only the parent shell can wait for its child.)
wait_exit() {
  local pid=$1 limit=$2
  for _ in $(seq 1 $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      rc=$?
      return 0
    fi
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  return 1
}

# click WINDOW X Y: a left click at a point of the window's client area.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# A scratch home and configuration folder for one run; sets dir to the scratch folder.
scratch_home() {
  dir=$(mktemp -d)
  export HOME=$dir/home XDG_CONFIG_HOME=$dir/config
  mkdir -p "$HOME" "$XDG_CONFIG_HOME"
}
