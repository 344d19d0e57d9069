# Helpers for a firmware load through the real main window, for the scripts beside it that
# have sourced common.bash. Not a test of its own.
#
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

mw_send_and_keep() {
  local question
  bb_wait_until 60 mw_load_begun || fail "Send did not begin the load"
  question=$(bb_window "$MW_PID" "$MW_QUESTION" 240) || fail "no question after the load"
  # The question offers to quit; Escape answers "No" and the program keeps running.
  bb_keys "$question" Escape || fail "the question did not take the keyboard"
  bb_wait_until 30 bb_window_gone "$MW_PID" "$question" || fail "the question stayed open"
}
