#!/usr/bin/env bash
# The real program in a real X server: Help > About Zarno Utility opens the about box,
# and its "View License Agreement" button opens the licence in the document window.
. "$(dirname "$0")/common.bash"
program=$1
bb_init
bb_start_xvfb

bb_scratch_home
printf 'First\n1\n' > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
bb_start_program "$program"
pid=$BB_PID
main=$(bb_window "$pid" '^Brontel Zarno Utility Revision') || fail "no main window"

# Alt alone takes the keyboard to the menu bar; Help is the fourth menu, About its third item.
bb_keys "$main" alt Right Right Right Down || fail "the main window did not take the keyboard"
bb_new_window "$pid" 30 "$main" >/dev/null || fail "the Help menu did not open"
xdotool key Down Down Return
about=$(bb_window "$pid" '^About$') || fail "no about box"

# The about box gives the keyboard to its default button, Close; Tab moves it on to "View
# License Agreement", the only other control that takes the keyboard.
bb_keys "$about" Tab space || fail "the about box did not take the keyboard"
bb_window "$pid" '^Zarno Utility License Agreement$' >/dev/null || fail "no licence window"
bb_has_window "$pid" '^About$' || fail "the about box closed"
echo "about box and licence: ok"

bb_keys "$main" ctrl+q || fail "the main window did not take the keyboard"
bb_wait_exit "$pid" 60 || fail "program still running after Quit"
[ "$rc" = 0 ] || fail "exit code $rc"
