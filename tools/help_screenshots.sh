#!/usr/bin/env bash
# Takes the screenshots shown in the help pages from the real program: each at its real size
# (one screen pixel is one picture pixel, never scaled) and cropped to what its page talks
# about. The program runs under an X server of its own, with the simulated bootloader
# preloaded in front of hidapi, and with a home folder of its own at /home/user, in a private
# /home of a mount namespace, so that the pictures show an ordinary folder path.
#
#   tools/help_screenshots.sh [build-folder] [output-folder]
#
# Defaults: build/ and resources/Help/images/. Needs Xvfb, xdotool, ImageMagick and unshare
# (util-linux) with user namespaces; without these namespaces the pictures show the scratch
# folder instead, and the script says so.
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tests/blackbox/common.bash"
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$top/resources/Help/images}
program=$build/zarnoutil
preload=$build/tools/hidsim/libzarnohidsim_preload.so
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
[ -f "$preload" ] || { echo "no simulator at $preload" >&2; exit 1; }
[ -d "$build/Help" ] || { echo "no Help folder beside $program (build the help_folder target)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
bb_init
bb_start_xvfb

home=/home/user
private_home=yes
if ! unshare --user --map-root-user --mount sh -c 'mount -t tmpfs tmpfs /home' 2>/dev/null; then
  private_home=
  echo "warning: no private /home (user namespaces unavailable): the pictures show the scratch folder" >&2
fi

# prepare NAME [PREFS]: a home folder for a run (and a fresh simulator log), with the image zarno0105.hex in the default
# firmware folder and PREFS (printf format) as the preference file.
prepare() {
  run_home=$BB_DIR/$1
  rm -f "$BB_DIR/hid.log"
  mkdir -p "$run_home/.config" "$run_home/Brontel/Zarno_Firmware"
  /usr/bin/python3 "$top/tools/make_sim_firmware.py" 01.05 "$run_home/Brontel/Zarno_Firmware" >/dev/null ||
    fail "no firmware image"
  [ -n "${2:-}" ] && printf '%b' "$2" > "$run_home/.config/.ZarnoUtilPrefs"
}

# start [VAR=VALUE...]: the program with the home folder of the last prepare and the simulator.
start() {
  local env=(LD_PRELOAD="$(bb_preload "$program" "$preload")" "$@")
  if [ -n "$private_home" ]; then
    # unshare and sh hand their process on to the program (exec), so BB_PID is the program's.
    bb_start_program unshare --user --map-root-user --mount sh -c \
      'mount -t tmpfs tmpfs /home && mkdir -p "$1" && cp -a "$2/." "$1/" && shift 2 && exec "$@"' \
      sh "$home" "$run_home" env HOME="$home" XDG_CONFIG_HOME="$home/.config" "${env[@]}" "$program"
  else
    bb_start_program HOME="$run_home" XDG_CONFIG_HOME="$run_home/.config" "${env[@]}" "$program"
  fi
}

stop() {
  bb_stop "$BB_PID"
  BB_PID=
}

# shot WINDOW FILE [WIDTHxHEIGHT+X+Y]: the window, or that part of it (in its own pixels).
shot() {
  bb_geometry "$1" || fail "no geometry of window $1"
  local part=${3:-${WIN_W}x${WIN_H}+0+0}
  import -window root -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage "$BB_DIR/window.png" \
    || fail "no screenshot"
  convert "$BB_DIR/window.png" -crop "$part" +repage "$out/$2" || fail "no crop $part"
  echo "$out/$2 ($(identify -format '%wx%h' "$out/$2"))"
}

# menu_bar MAIN: the height of the main window's menu bar, where its content area begins; the
# Help menu opens right below the bar.
menu_bar() {
  bb_keys "$1" alt Right Right Right Down || fail "the main window did not take the keyboard"
  local menu
  menu=$(bb_new_window "$BB_PID" 30 "$1") || fail "the Help menu did not open"
  bb_geometry "$menu" || fail "no geometry of the Help menu"
  local menu_top=$WIN_Y
  xdotool key Escape Escape
  bb_wait_until 30 bb_window_gone "$BB_PID" "$menu" || fail "the Help menu stayed open"
  bb_geometry "$1" || fail "no geometry of the main window"
  bar=$((menu_top - WIN_Y))
  ((bar > 0 && bar < 100)) || fail "implausible menu bar height $bar"
}

# The start-up ends with the device check: once the simulator has seen the program open the
# device (or fail to), a moment more lets the log show the check's line.
started() {
  bb_wait_until 30 grep -q ' open ' "$BB_DIR/hid.log" || fail "the program did not look for the device"
  sleep 1
}

# The question at the end of the agreement of the first start, with its two buttons.
prepare agreement
start
id=$(bb_window "$BB_PID" '^Software License Agreement$') || fail "no agreement window"
sleep 1
bb_geometry "$id"
shot "$id" agreement.png "${WIN_W}x84+0+$((WIN_H - 84))"
stop

# No Zarno: the revisions and the first lines of the log.
prepare nodevice 'First\n1\n'
start ZARNOSIM_PRESENT=0 ZARNOSIM_LOG="$BB_DIR/hid.log"
main=$(bb_window "$BB_PID" '^Brontel Zarno Utility Revision') || fail "no main window"
started
menu_bar "$main"
shot "$main" no-device.png "548x172+26+$((bar + 205))"
stop

# A Zarno with revision 01.04 and the image 01.05 in the folder: the whole window, its
# revisions, then the progress window half-way through the load. Eight program packets from
# the 7,001st on are answered late, which holds the load there for about seven seconds.
prepare device 'First\n1\n'
late=
for n in $(seq 7000 7007); do late+="${late:+,}program#$n:ack@900"; done
start ZARNOSIM_REVISION=104 ZARNOSIM_REVISION_AFTER_LOAD=105 ZARNOSIM_REPLIES="$late" ZARNOSIM_LOG="$BB_DIR/hid.log"
main=$(bb_window "$BB_PID" '^Brontel Zarno Utility Revision') || fail "no main window"
started
menu_bar "$main"
shot "$main" main-window.png
shot "$main" revisions.png "548x90+26+$((bar + 205))"
bb_click "$main" $((352 + 105)) $((bar + 248 + 12))
progress=$(bb_window "$BB_PID" '^Loading Zarno Firmware$') || fail "no progress window"
# Nine commands come before the first program packet: the revision checks at start-up and
# before the load, and the bootloader's preparation.
held() { (($(grep -c ' write ' "$BB_DIR/hid.log" 2>/dev/null) >= 9 + 7001)); }
bb_wait_until 60 held || fail "the load did not reach the late packets"
sleep 1
shot "$progress" progress.png
stop

# The help window after a page of the contents was opened: its left side with the buttons at
# the top, the contents and the tool row below them.
prepare help 'First\n1\n'
start ZARNOSIM_REVISION=104
main=$(bb_window "$BB_PID" '^Brontel Zarno Utility Revision') || fail "no main window"
bb_keys "$main" F1 || fail "the main window did not take the keyboard"
help=$(bb_window "$BB_PID" '^Zarno Utility Help$') || fail "F1 opened no help window"
sleep 1
# The tool row's Expand Contents List opens every chapter; a click on the first row gives the
# contents the keyboard, and the last row but one, "The Help Window", is opened from there.
bb_geometry "$help"
xdotool mousemove $((WIN_X + 120)) $((WIN_Y + 385)) click 1
xdotool mousemove $((WIN_X + 100)) $((WIN_Y + 54)) click 1
sleep 0.5
xdotool key End Up Return
sleep 1.5
# The pointer away from the buttons, whose frames show under it.
xdotool mousemove $((WIN_X + 400)) $((WIN_Y + 390))
sleep 0.5
shot "$help" help-window.png "240x400+0+0"
stop
