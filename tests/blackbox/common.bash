# Helpers for the black-box runs of the real program, each in an X server of its own.
# Sourced by the scripts beside it; not a test of its own. Every script runs alone and in
# parallel with the others, on a loaded machine: nothing here sleeps a fixed time, looks at
# another process's windows or leaves a process behind.
#
#   bb_init                      scratch folder $BB_DIR and the clean-up trap; call first.
#   bb_start_xvfb                an Xvfb of its own (the server picks a free display through
#                                -displayfd, and never resets); exports DISPLAY.
#   bb_scratch_home              a fresh HOME and XDG_CONFIG_HOME under $BB_DIR.
#   bb_start_program [VAR=VALUE...] PROGRAM [ARGS...]
#                                starts it in the background with those variables added to its
#                                environment only, output to $BB_DIR/program.log; sets BB_PID
#                                (the program's own PID, which its windows carry).
#   bb_track PID                 another child of the script to stop at the end (a server, ...).
#   bb_wait_until SECONDS COMMAND...
#                                runs COMMAND every 0.1 s until it succeeds (0) or the deadline
#                                passes (1).
#   bb_window PID REGEX [SECONDS]
#                                prints the id of a visible window of that process whose title
#                                matches the extended regex, once there is one.
#   bb_has_window PID REGEX      true while such a window is visible.
#   bb_new_window PID SECONDS ID...
#                                prints the id of a visible window of that process other than
#                                the given ones (a menu, a message), once there is one.
#   bb_windows PID               "id<TAB>title" of each visible window of the process.
#   bb_window_gone PID WINDOW    true once that window of the process is no longer visible.
#   bb_geometry WINDOW           sets WIN_X WIN_Y WIN_W WIN_H (client area, on the screen).
#   bb_focus WINDOW              gives the window the keyboard.
#   bb_keys WINDOW KEY...        focuses the window and types the keys (xdotool key names).
#   bb_click WINDOW X Y          a left click at a point of the window's client area; only
#                                where the keyboard cannot reach a control.
#   bb_clipboard SECONDS [REGEX] the clipboard's text once it holds text (matching REGEX).
#   bb_wait_exit PID SECONDS     waits for a child to end and sets rc to its exit code.
#   bb_preload PROGRAM LIBRARY...
#                                the LD_PRELOAD value for PROGRAM: the sanitizer runtime first
#                                when the program is sanitized, then the libraries.
#   fail MESSAGE                 reports, shows the program's output and windows, and ends the
#                                script (the trap stops what it started; the scratch folder is
#                                kept for a look).
#
# Key presses go through the XTEST extension to the window that has the keyboard, as a user's
# would; there is no window manager, so bb_focus sets the focus itself.

set -uo pipefail

BB_DIR=
BB_PID=
BB_PIDS=()

bb_init() {
  BB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zarno-blackbox.XXXXXX") || { echo "FAIL: no scratch folder" >&2; exit 1; }
  trap bb_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$BB_DIR" ] && [ -s "$BB_DIR/program.log" ]; then
    echo "--- program output ---" >&2
    tail -n 40 "$BB_DIR/program.log" >&2
  fi
  if [ -n "$BB_PID" ] && bb_alive "$BB_PID"; then
    echo "--- its windows ---" >&2
    bb_windows "$BB_PID" >&2
  fi
  exit 1
}

# Milliseconds on a monotonic-enough clock (bash's own, no process per call).
bb_now_ms() {
  local t=${EPOCHREALTIME/[.,]/}
  echo $((t / 1000))
}

bb_wait_until() {
  local seconds=$1
  shift
  local deadline=$(($(bb_now_ms) + seconds * 1000))
  while :; do
    "$@" && return 0
    (($(bb_now_ms) >= deadline)) && return 1
    sleep 0.1
  done
}

# A process is known by its number and its start time: once a child has ended, bash reaps
# it and the number is free for any new process (pid_max may be as low as 32768).
declare -A BB_START=()

# Sets BB_STATE and BB_STARTED from /proc; fails when there is no such process.
bb_proc() {
  local stat fields
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -r -a fields <<<"${stat##*) }"
  BB_STATE=${fields[0]} BB_STARTED=${fields[19]}
}

bb_track() {
  BB_PIDS+=("$1")
  if bb_proc "$1"; then BB_START[$1]=$BB_STARTED; else BB_START[$1]=ended; fi
}

bb_untrack() {
  local i
  for i in "${!BB_PIDS[@]}"; do
    [ "${BB_PIDS[i]}" = "$1" ] && unset 'BB_PIDS[i]'
  done
  BB_PIDS=("${BB_PIDS[@]}")
  unset 'BB_START[$1]'
}

# The process we started under that number is still running.
bb_alive() {
  bb_proc "$1" || return 1
  [[ $BB_STATE != Z ]] || return 1
  [ -z "${BB_START[$1]:-}" ] || [ "${BB_START[$1]}" = "$BB_STARTED" ]
}

bb_gone() { ! bb_alive "$1"; }

# Ends one tracked child: TERM, then KILL if it is still there after a while.
bb_stop() {
  local pid=$1
  if bb_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null
    if ! bb_wait_until 10 bb_gone "$pid" && bb_alive "$pid"; then
      kill -KILL "$pid" 2>/dev/null
    fi
  fi
  wait "$pid" 2>/dev/null
  bb_untrack "$pid"
  return 0
}

bb_cleanup() {
  local status=$?
  local pids=("${BB_PIDS[@]}") i
  # The last started goes first: the program before its X server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    bb_stop "${pids[i]}"
  done
  BB_PIDS=()
  if [ -n "$BB_DIR" ]; then
    if [ "$status" -eq 0 ]; then
      rm -rf "$BB_DIR"
    else
      echo "(scratch folder kept: $BB_DIR)" >&2
    fi
  fi
  exit "$status"
}

bb_start_xvfb() {
  local fdfile=$BB_DIR/xvfb.display
  : >"$fdfile"
  # -noreset: xdotool is often the only client for a moment; each time the last client
  # leaves, the server would reset and refuse the program's connection meanwhile.
  Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$fdfile" >"$BB_DIR/xvfb.log" 2>&1 &
  local xpid=$!
  bb_track "$xpid"
  # The server writes its display number, with a line end, once it accepts clients.
  bb_wait_until 60 bb_display_ready "$fdfile" "$xpid" || { cat "$BB_DIR/xvfb.log" >&2; fail "no X server"; }
  bb_alive "$xpid" || { cat "$BB_DIR/xvfb.log" >&2; fail "the X server ended at start"; }
  local number
  number=$(head -n 1 "$fdfile")
  export DISPLAY=:$number
  unset XAUTHORITY
}

bb_display_ready() {
  grep -q '^[0-9][0-9]*$' "$1" 2>/dev/null || bb_gone "$2"
}

bb_scratch_home() {
  local home
  home=$(mktemp -d "$BB_DIR/home.XXXXXX")
  export HOME=$home/home XDG_CONFIG_HOME=$home/config
  mkdir -p "$HOME" "$XDG_CONFIG_HOME"
}

bb_start_program() {
  env "$@" >"$BB_DIR/program.log" 2>&1 &
  BB_PID=$!
  bb_track "$BB_PID"
}

bb_windows() {
  local id name
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    # A window that is going away may have no name to read any more.
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    printf '%s\t%s\n' "$id" "$name"
  done
}

# Prints the first matching window's id; fails when there is none now.
bb_find_window() {
  local pid=$1 regex=$2 id name
  while IFS=$'\t' read -r id name; do
    if [[ $name =~ $regex ]]; then
      echo "$id"
      return 0
    fi
  done < <(bb_windows "$pid")
  return 1
}

bb_has_window() { bb_find_window "$1" "$2" >/dev/null; }

# Runs COMMAND until it prints something, and prints that; gives up when the deadline
# passes or the process PID has ended.
bb_poll_output() {
  local seconds=$1 pid=$2 out
  shift 2
  local deadline=$(($(bb_now_ms) + seconds * 1000))
  while :; do
    out=$("$@") && [ -n "$out" ] && { echo "$out"; return 0; }
    bb_gone "$pid" && return 1
    (($(bb_now_ms) >= deadline)) && return 1
    sleep 0.1
  done
}

bb_window() { bb_poll_output "${3:-60}" "$1" bb_find_window "$1" "$2"; }

bb_other_window() {
  local pid=$1 id name known
  shift
  while IFS=$'\t' read -r id name; do
    for known in "$@"; do
      [ "$id" = "$known" ] && continue 2
    done
    echo "$id"
    return 0
  done < <(bb_windows "$pid")
  return 1
}

bb_new_window() {
  local pid=$1 seconds=$2
  shift 2
  bb_poll_output "$seconds" "$pid" bb_other_window "$pid" "$@"
}

bb_window_gone() {
  local id name
  while IFS=$'\t' read -r id name; do
    [ "$id" = "$2" ] && return 1
  done < <(bb_windows "$1")
  return 0
}

bb_geometry() {
  local line
  WIN_X= WIN_Y= WIN_W= WIN_H=
  while read -r line; do
    case $line in
      Position:*) line=${line#Position: }; line=${line%% *}; WIN_X=${line%,*}; WIN_Y=${line#*,} ;;
      Geometry:*) line=${line#Geometry: }; WIN_W=${line%x*}; WIN_H=${line#*x} ;;
    esac
  done < <(xdotool getwindowgeometry "$1" 2>/dev/null)
  [ -n "$WIN_X" ] && [ -n "$WIN_H" ]
}

bb_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

bb_focus() {
  bb_wait_until 20 bb_try_focus "$1"
}

bb_try_focus() {
  bb_focused "$1" && return 0
  xdotool windowfocus --sync "$1" 2>/dev/null
  bb_focused "$1"
}

bb_keys() {
  local win=$1
  shift
  bb_focus "$win" || return 1
  xdotool key --clearmodifiers "$@"
}

bb_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

bb_clipboard() {
  local seconds=$1 regex=${2:-.}
  BB_CLIP=
  bb_wait_until "$seconds" bb_clipboard_holds "$regex" || return 1
  printf '%s\n' "$BB_CLIP"
}

bb_clipboard_holds() {
  BB_CLIP=$(xclip -o -selection clipboard 2>/dev/null) || return 1
  [[ $BB_CLIP =~ $1 ]]
}

bb_wait_exit() {
  local pid=$1 seconds=$2
  if ! bb_wait_until "$seconds" bb_gone "$pid"; then
    return 1
  fi
  wait "$pid"
  rc=$?
  bb_untrack "$pid"
  return 0
}

bb_preload() {
  local program=$1
  shift
  local list="$*"
  if [[ $(ldd "$program" 2>/dev/null) == *libasan* ]]; then
    list="$(g++ -print-file-name=libasan.so) $list"
  fi
  echo "$list"
}
