#!/usr/bin/env bash
# The real program's first start in a real X server: the agreement gate and the
# missing licence text.
set -uo pipefail
. "$(dirname "$0")/common.bash"
in_xvfb "$@"
program=$1


# First start: the agreement comes up while the main window stays hidden; "No" ends the
# program with code 0 and the preference file is written without "First".
scratch_home
"$program" > "$dir/out.log" 2>&1 &
pid=$!
agreement=$(wait_for_window "Software License Agreement" 30) || fail "no agreement window"
sleep 0.3
if xdotool search --onlyvisible --name "Brontel Zarno Utility Revision" >/dev/null 2>&1; then
  fail "main window visible during the agreement"
fi
click "$agreement" 690 478
wait_exit "$pid" 10 || fail "program still running after No"
[ "$rc" = 0 ] || { cat "$dir/out.log"; fail "exit code $rc after No"; }
prefs=$XDG_CONFIG_HOME/.ZarnoUtilPrefs
[ -f "$prefs" ] || fail "no preference file after No"
grep -qx "winLEFT" "$prefs" || fail "geometry not saved"
grep -qx "FolderPath" "$prefs" || fail "folder not saved"
if grep -qx "First" "$prefs"; then fail "First saved although declined"; fi
echo "declined agreement: ok"

# Missing License.rtf: a message, then exit code 0; the preference file stays as it was.
scratch_home
mkdir -p "$dir/app/Help"
cp "$program" "$dir/app/zarnoutil"
printf 'First\n1\nFolderPath\n/somewhere/\n' > "$XDG_CONFIG_HOME/.ZarnoUtilPrefs"
cp "$XDG_CONFIG_HOME/.ZarnoUtilPrefs" "$dir/prefs.before"
"$dir/app/zarnoutil" > "$dir/out.log" 2>&1 &
pid=$!
box=$(wait_for_pid_window "$pid" 30) || fail "no message after the missing licence"
if xdotool search --onlyvisible --name "Brontel Zarno Utility Revision" >/dev/null 2>&1; then
  fail "main window visible on the missing-licence path"
fi
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
xdotool key --window "$box" Return
wait_exit "$pid" 10 || fail "program still running after the message"
[ "$rc" = 0 ] || { cat "$dir/out.log"; fail "exit code $rc after the message"; }
cmp -s "$dir/prefs.before" "$XDG_CONFIG_HOME/.ZarnoUtilPrefs" || fail "preference file changed"
echo "missing licence: ok"
