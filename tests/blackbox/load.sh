#!/usr/bin/env bash
# The real program against the simulated bootloader (preloaded in front of hidapi):
# press the send button, and the image ends up in the device's flash with the success
# lines in the log.
set -uo pipefail
. "$(dirname "$0")/common.bash"
in_xvfb "$@"
program=$1
here=$(cd "$(dirname "$0")" && pwd)
preload=$ZARNO_BINARY_DIR/tools/hidsim/libzarnohidsim_preload.so
[ -f "$preload" ] || fail "no simulator library at $preload"

scratch_home
fw=$dir/firmware
mkdir -p "$fw"
/usr/bin/python3 "$here/make_hex.py" "$fw/zarno0105.hex" "$dir/image.bin" || fail "no image"
printf 'First\n1\nFolderPath\n%s/\n' "$fw" > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"

# A sanitized program needs the sanitizer runtime first in the preload list.
asan=$(g++ -print-file-name=libasan.so)
if ldd "$program" | grep -q libasan; then
  export LD_PRELOAD="$asan $preload"
else
  export LD_PRELOAD=$preload
fi
export ZARNOSIM_REVISION=104 ZARNOSIM_REVISION_AFTER_LOAD=105 ZARNOSIM_FLASH_DUMP=$dir/flash.bin
"$program" > "$dir/out.log" 2>&1 &
pid=$!
unset LD_PRELOAD

main=$(wait_for_window "Brontel Zarno Utility Revision" 30) || fail "no main window"
sleep 1
# The send button, below the menu bar (whose height the toolkit decides).
menu=24
click "$main" 457 $((248 + 12 + menu))

# The progress window comes and goes; then the question after a successful load.
other=
for _ in $(seq 1 1200); do
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    # A window that is being destroyed (the progress window) has no name to read.
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    case "$name" in
      "Brontel Zarno Utility Revision"*|"Loading Zarno Firmware") ;;
      *) other=$id ;;
    esac
  done
  [ -n "$other" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$other" ] || { cat "$dir/out.log"; fail "no question after the load"; }
# The question offers to quit; "No" (Escape) keeps the program running.
xdotool windowactivate --sync "$other" 2>/dev/null || true
xdotool key --window "$other" Escape 2>/dev/null
sleep 1

# Read the activity log from outside, through the clipboard.
click "$main" 300 $((420 + menu))
xdotool key --window "$main" ctrl+a ctrl+c
sleep 0.5
log=$(xclip -o -selection clipboard 2>/dev/null)
echo "$log"
grep -q 'Zarno verification succeeded' <<<"$log" || fail "no success line in the log"
grep -q 'Zarno firmware load is complete' <<<"$log" || fail "no completion line in the log"
if grep -q 'Zarno firmware load failed' <<<"$log"; then fail "the load reported a failure"; fi

xdotool key --window "$main" ctrl+q 2>/dev/null
wait_exit "$pid" 20 || fail "program still running after Quit"
[ "$rc" = 0 ] || { cat "$dir/out.log"; fail "exit code $rc"; }
cmp "$dir/image.bin" "$dir/flash.bin" || fail "the simulated flash differs from the image"
echo "load through the preloaded simulator: ok"
