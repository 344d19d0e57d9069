# Helpers for a firmware load through the real main window, for the scripts beside it that
# have sourced common.bash. Not a test of its own.
#
#   mw_simulated_load OUTCOME EXPECTED [VAR=VALUE...] PROGRAM
#                                the whole of a load with the simulated device: starts PROGRAM
#                                with the variables added (LD_PRELOAD naming the simulator among
#                                them) and the simulator's flash dump in MW_FLASH, accepts the
#                                agreement should it come (a first start), presses Send once the
#                                start-up check has read the device, and waits until the log
#                                ends with "Ready" after the load's last line: OUTCOME
#                                "complete" answers the question of a successful load with No,
#                                "failed" waits for the failure line instead. Then it quits and
#                                compares the simulated flash with the file EXPECTED byte for
#                                byte: all of it, or for "failed" as far as EXPECTED goes (the
#                                chunks sent before the failure). MW_LOG holds the log.
#   mw_layout PID MAIN           reads the menu bar's height of the main window MAIN of the
#                                program PID and sets where Send and the log are; call first.
#   mw_log_holds PATTERN...      copies the whole log into MW_LOG; true once it holds every
#                                pattern (basic grep regex).
#   mw_send_and_keep             presses Send until a load begins, waits for the question at
#                                the end of a successful load and answers No; fails when the
#                                load ends without the question.
#
# The send button has no key of its own, and the log keeps the Tab key, so the two are
# reached with the mouse at their designed places in the content area, which begins below
# the menu bar. The bar's height depends on the fonts: the Help menu opens right below it.

MW_PID=
MW_MAIN=
MW_LOG=
MW_FLASH=
MW_LOADS=0

mw_layout() {
  MW_PID=$1 MW_MAIN=$2
  local menu menu_top bar
  bb_keys "$MW_MAIN" alt Right Right Right Down || fail "the main window did not take the keyboard"
  menu=$(bb_new_window "$MW_PID" 30 "$MW_MAIN") || fail "the Help menu did not open"
  bb_geometry "$menu" || fail "no geometry of the Help menu"
  menu_top=$WIN_Y
  xdotool key Escape Escape
  bb_wait_until 30 bb_window_gone "$MW_PID" "$menu" || fail "the Help menu stayed open"
  bb_geometry "$MW_MAIN" || fail "no geometry of the main window"
  bar=$((menu_top - WIN_Y))
  ((bar > 0 && bar < 100)) || fail "implausible menu bar height $bar"
  MW_SEND_X=$((352 + 105)) MW_SEND_Y=$((bar + 248 + 12))
  MW_LOG_X=$((34 + 200)) MW_LOG_Y=$((bar + 323 + 100))
}

# The click puts the keyboard in the log.
mw_log_holds() {
  local pattern
  bb_click "$MW_MAIN" "$MW_LOG_X" "$MW_LOG_Y"
  bb_keys "$MW_MAIN" ctrl+a ctrl+c || return 1
  MW_LOG=$(bb_clipboard 5) || return 1
  for pattern in "$@"; do
    grep -q -- "$pattern" <<<"$MW_LOG" || return 1
  done
}

# The auxiliary windows without a title of their own, the question among them, show a blank.
MW_QUESTION='^ $'

# True once the load has begun: the progress window, or already the question; else a click.
mw_load_begun() {
  bb_has_window "$MW_PID" '^Loading Zarno Firmware$' || bb_has_window "$MW_PID" "$MW_QUESTION" && return 0
  bb_click "$MW_MAIN" "$MW_SEND_X" "$MW_SEND_Y"
  return 1
}

mw_send() {
  bb_wait_until 60 mw_load_begun || fail "Send did not begin the load"
}

mw_send_and_keep() {
  local question
  mw_send
  question=$(bb_window "$MW_PID" "$MW_QUESTION" 240) || fail "no question after the load"
  # The question offers to quit; Escape answers "No" and the program keeps running.
  bb_keys "$question" Escape || fail "the question did not take the keyboard"
  bb_wait_until 30 bb_window_gone "$MW_PID" "$question" || fail "the question stayed open"
}

# True once the log holds the pattern and ends with "Ready".
mw_load_ended() {
  mw_log_holds "$1" && [[ $(tail -n 1 <<<"$MW_LOG") =~ ^[0-9:]+\ Ready$ ]]
}

mw_simulated_load() {
  local outcome=$1 expected=$2 pid first main last_line
  shift 2
  case $outcome in
    complete) last_line='Zarno firmware load is complete' ;;
    failed) last_line='Zarno firmware load failed' ;;
    *) fail "mw_simulated_load: no outcome $outcome" ;;
  esac
  MW_LOADS=$((MW_LOADS + 1))
  MW_FLASH=$BB_DIR/flash$MW_LOADS.bin
  bb_start_program "${@:1:$#-1}" ZARNOSIM_FLASH_DUMP="$MW_FLASH" "${@: -1}"
  pid=$BB_PID
  first=$(bb_window "$pid" '^(Software License Agreement|Brontel Zarno Utility Revision.*)$') ||
    fail "neither the agreement nor the main window came up"
  if [ "$(xdotool getwindowname "$first" 2>/dev/null)" = "Software License Agreement" ]; then
    # A first start: Yes, which has the focus, accepts the agreement.
    bb_keys "$first" space || fail "the agreement did not take the keyboard"
  fi
  main=$(bb_window "$pid" '^Brontel Zarno Utility Revision') || fail "no main window"
  mw_layout "$pid" "$main"

  # The start-up check has read the device's revision, and so turned Send on.
  bb_wait_until 60 mw_log_holds '^[0-9:]* Zarno firmware revision ' \
    || { echo "$MW_LOG"; fail "the start-up check did not read the device"; }
  if [ "$outcome" = complete ]; then mw_send_and_keep; else mw_send; fi
  bb_wait_until 240 mw_load_ended "$last_line" \
    || { echo "$MW_LOG"; fail "the log does not end with \"$last_line\" and then \"Ready\""; }
  echo "$MW_LOG"

  bb_keys "$main" ctrl+q || fail "the main window did not take the keyboard"
  bb_wait_exit "$pid" 60 || fail "program still running after Quit"
  [ "$rc" = 0 ] || fail "exit code $rc"
  [ -f "$MW_FLASH" ] || fail "the simulator wrote no flash dump"
  if [ "$outcome" = complete ]; then
    cmp "$expected" "$MW_FLASH" || fail "the simulated flash differs from the image"
  else
    cmp -n "$(stat -c %s "$expected")" "$expected" "$MW_FLASH" ||
      fail "the simulated flash differs from the image before the failure"
  fi
}
