#!/usr/bin/env bash
# The real program against the simulated bootloader (preloaded in front of hidapi):
# press the send button, and the image ends up in the device's flash with the success
# lines in the log.
. "$(dirname "$0")/common.bash"
program=$1
source_dir=${ZARNO_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
preload=$ZARNO_BINARY_DIR/tools/hidsim/libzarnohidsim_preload.so
[ -f "$preload" ] || fail "no simulator library at $preload"
bb_init
bb_start_xvfb

bb_scratch_home
fw=$BB_DIR/firmware
mkdir -p "$fw"
/usr/bin/python3 "$source_dir/tools/make_sim_firmware.py" --bin "$BB_DIR/image.bin" 01.05 "$fw" >/dev/null ||
  fail "no image"
[ -f "$fw/zarno0105.hex" ] || fail "the image is not named zarno0105.hex"
printf 'First\n1\nFolderPath\n%s/\n' "$fw" > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"

bb_start_program LD_PRELOAD="$(bb_preload "$program" "$preload")" \
  ZARNOSIM_REVISION=104 ZARNOSIM_REVISION_AFTER_LOAD=105 ZARNOSIM_FLASH_DUMP="$BB_DIR/flash.bin" \
  "$program"
pid=$BB_PID
main=$(bb_window "$pid" '^Brontel Zarno Utility Revision') || fail "no main window"

# The send button has no key of its own, and the log keeps the Tab key, so two controls are
# reached with the mouse at their designed places in the content area, which begins below
# the menu bar. The bar's height depends on the fonts: the Help menu opens right below it.
bb_keys "$main" alt Right Right Right Down || fail "the main window did not take the keyboard"
menu=$(bb_new_window "$pid" 30 "$main") || fail "the Help menu did not open"
bb_geometry "$menu" || fail "no geometry of the Help menu"
menu_bottom=$WIN_Y
xdotool key Escape Escape
bb_wait_until 30 bb_window_gone "$pid" "$menu" || fail "the Help menu stayed open"
bb_geometry "$main" || fail "no geometry of the main window"
bar=$((menu_bottom - WIN_Y))
((bar > 0 && bar < 100)) || fail "implausible menu bar height $bar"
send_x=$((352 + 105)) send_y=$((bar + 248 + 12))
log_x=$((34 + 200)) log_y=$((bar + 323 + 100))

# Copies the whole log to the clipboard (the click puts the keyboard in the log) and
# succeeds once it holds every pattern given.
copied_log=
log_holds() {
  local pattern
  bb_click "$main" "$log_x" "$log_y"
  bb_keys "$main" ctrl+a ctrl+c || return 1
  copied_log=$(bb_clipboard 5) || return 1
  for pattern in "$@"; do
    grep -q -- "$pattern" <<<"$copied_log" || return 1
  done
}

# The start-up check has read the device's revision, and so turned Send on.
bb_wait_until 60 log_holds 'Zarno firmware revision 01\.04' \
  || { echo "$copied_log"; fail "the start-up check did not read the device"; }

# Press Send until the load has begun: the progress window, or already the question after
# a successful load (the auxiliary windows without a title of their own show a blank).
question='^ $'
load_begun() {
  bb_has_window "$pid" '^Loading Zarno Firmware$' || bb_has_window "$pid" "$question" && return 0
  bb_click "$main" "$send_x" "$send_y"
  return 1
}
bb_wait_until 60 load_begun || { fail "Send did not begin the load"; }
question=$(bb_window "$pid" "$question" 240) || { fail "no question after the load"; }
# The question offers to quit; Escape answers "No" and the program keeps running.
bb_keys "$question" Escape || fail "the question did not take the keyboard"
bb_wait_until 30 bb_window_gone "$pid" "$question" || fail "the question stayed open"

bb_wait_until 60 log_holds 'Zarno firmware load is complete' \
  || { echo "$copied_log"; fail "no completion line in the log"; }
echo "$copied_log"
grep -q 'Zarno verification succeeded' <<<"$copied_log" || fail "no success line in the log"
if grep -q 'Zarno firmware load failed' <<<"$copied_log"; then fail "the load reported a failure"; fi

bb_keys "$main" ctrl+q || fail "the main window did not take the keyboard"
bb_wait_exit "$pid" 60 || fail "program still running after Quit"
[ "$rc" = 0 ] || fail "exit code $rc"
cmp "$BB_DIR/image.bin" "$BB_DIR/flash.bin" || fail "the simulated flash differs from the image"
echo "load through the preloaded simulator: ok"
