#!/usr/bin/env bash
# The real program's first start in a real X server: the agreement gate and the
# missing licence text.
. "$(dirname "$0")/common.bash"
program=$1
bb_init
bb_start_xvfb

main_title='^Brontel Zarno Utility Revision'

# First start: the agreement comes up while the main window stays hidden; "No" ends the
# program with code 0 and the preference file is written without "First".
bb_scratch_home
bb_start_program "$program"
pid=$BB_PID
agreement=$(bb_window "$pid" '^Software License Agreement$') || fail "no agreement window"
bb_has_window "$pid" "$main_title" && fail "main window visible during the agreement"
# Yes and No are the agreement's only controls in the focus chain; the window gives the
# first of them, Yes, the focus.
bb_has_window "$pid" "$main_title" && fail "main window visible during the agreement"
bb_keys "$agreement" Tab space || fail "the agreement did not take the keyboard"
bb_wait_exit "$pid" 60 || fail "program still running after No"
[ "$rc" = 0 ] || fail "exit code $rc after No"
prefs=$XDG_CONFIG_HOME/.ZarnoUtilPrefs
[ -f "$prefs" ] || fail "no preference file after No"
grep -qx "winLEFT" "$prefs" || fail "geometry not saved"
grep -qx "FolderPath" "$prefs" || fail "folder not saved"
if grep -qx "First" "$prefs"; then fail "First saved although declined"; fi
echo "declined agreement: ok"

# Missing License.rtf: a message, then exit code 0; the preference file stays as it was.
bb_scratch_home
app=$(dirname "$HOME")/app
mkdir -p "$app/Help"
cp "$program" "$app/zarnoutil"
printf 'First\n1\nFolderPath\n/somewhere/\n' > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
cp "$XDG_CONFIG_HOME/.ZarnoUtilPrefs" "$app/prefs.before"
bb_start_program "$app/zarnoutil"
pid=$BB_PID
box=$(bb_window "$pid" '.*') || fail "no message after the missing licence"
bb_has_window "$pid" "$main_title" && fail "main window visible on the missing-licence path"
bb_keys "$box" Return || fail "the message did not take the keyboard"
bb_wait_exit "$pid" 60 || fail "program still running after the message"
[ "$rc" = 0 ] || fail "exit code $rc after the message"
cmp -s "$app/prefs.before" "$XDG_CONFIG_HOME/.ZarnoUtilPrefs" || fail "preference file changed"
echo "missing licence: ok"
