#!/usr/bin/env bash
# The real program under its own X server: a search typed into the help window's search
# field lists the matching topics; opening one shows it with the keyword highlighted (bold
# capitals on yellow, seen in the page's text and on the screen); the splitter drags the
# page to the right. Screenshots of both go to the build folder.
. "$(dirname "$0")/common.bash"
program=$1
bb_init
bb_start_xvfb
shots=${ZARNO_BINARY_DIR:-$BB_DIR}/help-blackbox
mkdir -p "$shots"

bb_scratch_home
printf 'First\n1\n' > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
bb_start_program "$program"
pid=$BB_PID
main=$(bb_window "$pid" '^Brontel Zarno Utility Revision') || fail "no main window"

bb_keys "$main" F1 || fail "the main window did not take the keyboard"
help=$(bb_window "$pid" '^Zarno Utility Help$') || fail "F1 opened no help window"

# shot FILE: the help window's client area as it is on the screen.
shot() {
  bb_geometry "$help" || return 1
  import -window root -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage "$shots/$1" 2>/dev/null
}
# yellow FILE: how many pixels of the page carry the highlight's colour.
yellow() {
  convert "$shots/$1" -fill black +opaque '#FFFF66' -fill white -opaque '#FFFF66' \
    -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}
highlight_shown() { shot "$1" && (($(yellow "$1") > 20)); }

# The search tab has no key: a click on it gives the search field the keyboard.
bb_focus "$help" || fail "the help window did not take the keyboard"
bb_click "$help" 90 20
sleep 0.3
xdotool type --delay 40 "unable to open"
xdotool key Return
# The results list follows the field: Space selects its first row (a page that mentions the
# text further down), Down the second, the page of a Zarno that is not found, which opens.
xdotool key Tab space Down
bb_wait_until 30 highlight_shown search.png || fail "no highlighted keyword on the screen (yellow pixels: $(yellow search.png))"
echo "search: the opened result shows the keyword highlighted ($(yellow search.png) yellow pixels)"

# The splitter: a drag in the strip between the lists and the page moves the page right.
xdotool mousemove --window "$help" 235 250 mousedown 1
sleep 0.2
xdotool mousemove --window "$help" 330 250
sleep 0.2
xdotool mousemove --window "$help" 420 250 mouseup 1
# The page now begins 190 pixels further right: the strip left of it shows no page.
dragged() {
  shot splitter.png || return 1
  local colour
  colour=$(convert "$shots/splitter.png" -format '%[pixel:p{300,200}]' info: 2>/dev/null)
  [ "$colour" != "$(convert "$shots/search.png" -format '%[pixel:p{300,200}]' info: 2>/dev/null)" ] \
    || [ "$(convert "$shots/splitter.png" -format '%[pixel:p{425,120}]' info:)" != "$(convert "$shots/search.png" -format '%[pixel:p{425,120}]' info:)" ]
}
bb_wait_until 20 dragged || fail "the splitter did not move"
highlight_shown splitter.png || fail "the highlight went away after the drag"
echo "splitter: dragged"

# The page's text holds the keyword in capitals where it was found.
xdotool key Tab ctrl+a ctrl+c
text=$(bb_clipboard 10 'UNABLE TO OPEN') || fail "the page text holds no highlighted keyword: $(xclip -o -selection clipboard 2>/dev/null | head -n 3)"
grep -q 'When the Zarno Is Not Found' <<<"$text" || fail "not the page of a Zarno that is not found"
echo "search: page text holds UNABLE TO OPEN"

bb_keys "$main" ctrl+q || fail "the main window did not take the keyboard"
bb_wait_exit "$pid" 60 || fail "program still running after Quit"
[ "$rc" = 0 ] || fail "exit code $rc"
echo "help search black-box run: ok (screenshots in $shots)"
