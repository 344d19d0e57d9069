#!/usr/bin/env bash
# The real program under its own X server: F1 opens the help window on the home page with
# its contents; the keyboard opens a page two chapters deep from the contents; Back returns
# to the home page; "Open Help In Browser" hands the home page's file URL to the desktop
# (a stand-in xdg-open, first on PATH, records it). Screenshots of the help window on the
# home page and on the nested page go to the build folder.
. "$(dirname "$0")/common.bash"
program=$1
bb_init
bb_start_xvfb
shots=${ZARNO_BINARY_DIR:-$BB_DIR}/help-blackbox
mkdir -p "$shots"

# page_holds WINDOW REGEX: the page shown (which has the keyboard) copied through the
# clipboard holds the text.
page_holds() {
  printf '' | xclip -selection clipboard 2>/dev/null
  bb_keys "$1" ctrl+a ctrl+c || return 1
  bb_clipboard 2 "$2" >/dev/null
}

shot() {
  bb_geometry "$1" || return 1
  import -window root -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage "$shots/$2" 2>/dev/null
}

bb_scratch_home
printf 'First\n1\n' > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
mkdir -p "$BB_DIR/bin"
cat > "$BB_DIR/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$*" >> "$BB_DIR/xdg-open.log"
STANDIN
chmod +x "$BB_DIR/bin/xdg-open"
unset BROWSER XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

bb_start_program PATH="$BB_DIR/bin:$PATH" "$program"
pid=$BB_PID
main=$(bb_window "$pid" '^Brontel Zarno Utility Revision') || fail "no main window"

# F1 opens the help on its home page, with the contents in the tree, which has the keyboard
# first: Shift+Tab reaches the page.
bb_keys "$main" F1 || fail "the main window did not take the keyboard"
help=$(bb_window "$pid" '^Zarno Utility Help$') || fail "F1 opened no help window"
bb_keys "$help" shift+Tab || fail "the help window did not take the keyboard"
bb_wait_until 30 page_holds "$help" "keeps the firmware of your Brontel Zarno" \
  || fail "the help window does not show the home page"
shot "$help" home.png
echo "F1: help window on the home page"

# Into the contents: the home row is selected; down to "Using the Utility", open it, down to
# its chapter "Firmware", open that, down to its first page and press Return.
bb_keys "$help" Tab Down Down Right Down Down Down Right Down Return || fail "no keyboard"
bb_keys "$help" shift+Tab || fail "no keyboard"
bb_wait_until 30 page_holds "$help" "Under Firmware Revisions the main window shows two revisions" \
  || fail "the nested contents row did not show its page"
shot "$help" nested.png
echo "contents: nested page shown"

# Back is drawn in the navigation bar, which takes no keyboard; the window has no menu bar,
# so its designed place is its place in the client area.
bb_click "$help" 127 18
bb_wait_until 30 page_holds "$help" "keeps the firmware of your Brontel Zarno" \
  || fail "Back did not return to the home page"
echo "Back: home page again"

# Help > Open Help In Browser: Alt takes the keyboard to the menu bar, Help is the fourth
# menu and the command its last item.
url=$(cd "$(dirname "$program")" && pwd -P)/Help/ZarnoUtility.htm
bb_keys "$main" alt Right Right Right Down || fail "the main window did not take the keyboard"
bb_new_window "$pid" 30 "$main" "$help" >/dev/null || fail "the Help menu did not open"
xdotool key Up Return
bb_wait_until 30 test -s "$BB_DIR/xdg-open.log" || fail "nothing was handed to xdg-open"
grep -qx "file://$url" "$BB_DIR/xdg-open.log" || fail "xdg-open got $(cat "$BB_DIR/xdg-open.log"), not file://$url"
echo "Open Help In Browser: file://$url"

bb_keys "$main" ctrl+q || fail "the main window did not take the keyboard"
bb_wait_exit "$pid" 60 || fail "program still running after Quit"
[ "$rc" = 0 ] || fail "exit code $rc"
echo "help black-box run: ok (screenshots in $shots)"
