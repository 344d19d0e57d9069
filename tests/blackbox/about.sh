#!/usr/bin/env bash
# The real program in a real X server: Help > About Zarno Utility opens the about box,
# and its "View License Agreement" button opens the licence in the document window.
set -uo pipefail
. "$(dirname "$0")/common.bash"
in_xvfb "$@"
program=$1

scratch_home
printf 'First\n1\n' > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
"$program" > "$dir/out.log" 2>&1 &
pid=$!
main=$(wait_for_window "Brontel Zarno Utility Revision" 30) || fail "no main window"
sleep 0.5

# Open the Help menu (fourth in the bar) and choose its third item.
xdotool windowactivate --sync "$main" 2>/dev/null || true
for x in 175 160 190; do
  click "$main" "$x" 10
  sleep 0.4
  xdotool key Down Down Down Return
  about=$(wait_for_window "^About$" 3) && break
  xdotool key Escape
done
[ -n "${about:-}" ] || { cat "$dir/out.log"; fail "no about box"; }

click "$about" 111 188
licence=$(wait_for_window "Zarno Utility License Agreement" 10) || fail "no licence window"
echo "about box and licence: ok"

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key ctrl+q
wait_exit "$pid" 20 || fail "program still running after Quit"
[ "$rc" = 0 ] || { cat "$dir/out.log"; fail "exit code $rc"; }
