#!/usr/bin/env bash
# The real program under its own X server: F1 opens the help window on the home page with
# its contents; the keyboard opens a page two chapters deep from the contents; Back returns
# to the home page; "Open Help In Browser" hands the home page's file URL to the desktop
# (a stand-in xdg-open, first on PATH, records it). Screenshots of the help window on the
# home page and on the nested page go to the build folder.
set -uo pipefail
program=$1
work=$(mktemp -d)
shots=${ZARNO_BINARY_DIR:-$work}/help-blackbox
mkdir -p "$shots"
xvfb=
pid=

cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/out.log" ] && cat "$work/out.log" >&2
  exit 1
}

# This run's own X server; it picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || fail "no X server"
export DISPLAY=:$(head -n 1 "$work/display")

# window REGEX [SECONDS]: a visible window of the program with that title.
window() {
  local id
  for _ in $(seq 1 $((${2:-20} * 10))); do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# page_text WINDOW: the text of the page shown, copied from the view through the clipboard.
page_text() {
  printf '' | xclip -selection clipboard 2>/dev/null
  xdotool key --window "$1" ctrl+a ctrl+c
  local text=
  for _ in $(seq 1 30); do
    text=$(xclip -o -selection clipboard 2>/dev/null)
    [ -n "$text" ] && break
    sleep 0.1
  done
  echo "$text"
}

# wait_page WINDOW TEXT: waits until the page shown holds the text.
wait_page() {
  for _ in $(seq 1 30); do
    grep -q "$2" <<<"$(page_text "$1")" && return 0
    sleep 0.2
  done
  return 1
}

shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/$2" 2>/dev/null
}

export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$work/bin"
printf 'First\n1\n' > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
cat > "$work/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$*" >> "$work/xdg-open.log"
STANDIN
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
unset BROWSER XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

"$program" > "$work/out.log" 2>&1 &
pid=$!
main=$(window "Brontel Zarno Utility Revision" 30) || fail "no main window"
sleep 0.5

# F1 opens the help on its home page, with the contents in the tree.
xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key --window "$main" F1
help=$(window "^Zarno Utility Help$" 15) || fail "F1 opened no help window"
xdotool windowfocus --sync "$help" 2>/dev/null
sleep 0.5
# The contents tree has the keyboard focus first: Shift+Tab reaches the page.
xdotool key --window "$help" shift+Tab
wait_page "$help" "keeps the firmware of your Brontel Zarno" || fail "the help window does not show the home page"
shot "$help" home.png
echo "F1: help window on the home page"

# Into the contents: the home row is selected; down to "Using the Utility", open it, down to
# its chapter "Firmware", open that, down to its first page and press Return.
xdotool key --window "$help" Tab
sleep 0.2
xdotool key --delay 150 --window "$help" Down Down Right Down Down Down Right Down Return
sleep 0.5
xdotool key --window "$help" shift+Tab
wait_page "$help" "Under Firmware Revisions the main window shows two revisions" \
  || fail "the nested contents row did not show its page: $(page_text "$help" | head -n 3)"
shot "$help" nested.png
echo "contents: nested page shown"

# Back, in the navigation bar (window coordinates of the button's middle).
xdotool mousemove --window "$help" 127 18 click 1
wait_page "$help" "keeps the firmware of your Brontel Zarno" || fail "Back did not return to the home page"
echo "Back: home page again"

# Help > Open Help In Browser (the last item of the fourth menu).
url=$(cd "$(dirname "$program")" && pwd -P)/Help/ZarnoUtility.htm
xdotool windowfocus --sync "$main" 2>/dev/null
for x in 175 160 190; do
  xdotool mousemove --window "$main" "$x" 10 click 1
  sleep 0.4
  xdotool key Up Return
  for _ in $(seq 1 30); do
    [ -s "$work/xdg-open.log" ] && break 2
    sleep 0.1
  done
  xdotool key Escape
done
[ -s "$work/xdg-open.log" ] || fail "nothing was handed to xdg-open"
grep -qx "file://$url" "$work/xdg-open.log" || fail "xdg-open got $(cat "$work/xdg-open.log"), not file://$url"
echo "Open Help In Browser: file://$url"

xdotool key --window "$main" ctrl+q 2>/dev/null
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "program still running after Quit"
wait "$pid"
rc=$?
pid=
[ "$rc" = 0 ] || fail "exit code $rc"
echo "help black-box run: ok (screenshots in $shots)"
