#!/usr/bin/env bash
# Takes the screenshots shown in the help pages from the real program, each run under its
# own X server, with a scratch home folder and, where a Zarno is needed, the simulated
# bootloader preloaded in front of hidapi.
#
#   tools/help_screenshots.sh [build-folder] [output-folder]
#
# Defaults: build/ and resources/Help/images/. Needs Xvfb, xdotool and ImageMagick's import.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$top/resources/Help/images}
program=$build/zarnoutil
preload=$build/tools/hidsim/libzarnohidsim_preload.so
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
[ -f "$preload" ] || { echo "no simulator at $preload" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
xvfb=
app=

stop_app() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  app=
}
stop_x() {
  stop_app
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  xvfb=
}
trap 'stop_x; rm -rf "$work"' EXIT

# A fresh X server for each run; the server picks its display and writes its number.
start_x() {
  stop_x
  : > "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  export DISPLAY=:$(head -n 1 "$work/display")
}

# start_app NAME [PREFS]: the program with a scratch home; PREFS is the preference file.
start_app() {
  export HOME=$work/$1/home XDG_CONFIG_HOME=$work/$1/config
  mkdir -p "$HOME" "$XDG_CONFIG_HOME"
  [ -n "${2:-}" ] && printf '%b' "$2" > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
  "$program" > "$work/$1.log" 2>&1 &
  app=$!
}

# window NAME-REGEX: waits for a visible window of the program with that title.
window() {
  local id
  for _ in $(seq 1 300); do
    id=$(xdotool search --all --onlyvisible --pid "$app" --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window \"$1\"" >&2
  return 1
}

# shot WINDOW FILE [DELAY]: the window's area of the screen (there is no window manager,
# so that is exactly the window's content).
shot() {
  sleep "${3:-1}"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$2" && echo "$out/$2"
}

firmware=$work/firmware
mkdir -p "$firmware"
/usr/bin/python3 "$top/tests/blackbox/make_hex.py" "$firmware/zarno0105.hex" "$work/image.bin"
prefs="First\n1\nFolderPath\n$firmware/\n"

# The agreement of the first start.
start_x
start_app agreement
id=$(window "Software License Agreement") && shot "$id" agreement.png

# No Zarno connected.
start_x
start_app nodevice "$prefs"
id=$(window "Brontel Zarno Utility Revision") && shot "$id" no-device.png 2

# A Zarno with revision 01.04 and the image 01.05 in the folder; then the load.
start_x
export LD_PRELOAD=$preload ZARNOSIM_REVISION=104 ZARNOSIM_REVISION_AFTER_LOAD=105 ZARNOSIM_ERASE_DELAY_MS=3000
start_app device "$prefs"
unset LD_PRELOAD
if id=$(window "Brontel Zarno Utility Revision"); then
  shot "$id" main-window.png 2
  # The send button, below the menu bar.
  xdotool mousemove --window "$id" 457 284 click 1
  progress=$(window "Loading Zarno Firmware") && shot "$progress" progress.png 1.5
fi

# The help window on its home page.
start_x
export LD_PRELOAD=$preload
start_app help "$prefs"
unset LD_PRELOAD
if id=$(window "Brontel Zarno Utility Revision"); then
  sleep 1
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
  xdotool key --window "$id" F1
  help=$(window "Zarno Utility Help") && shot "$help" help-window.png 1.5
fi
stop_x
