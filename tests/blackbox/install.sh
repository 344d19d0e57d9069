#!/usr/bin/env bash
# cmake --install into a prefix of its own: every file lands inside the prefix (also with
# DESTDIR), the desktop entry and the AppStream metainfo pass their validators, one id names
# the entry, its icons and the metainfo, and the installed program starts from the prefix
# with its windows of the entry's StartupWMClass.
. "$(dirname "$0")/common.bash"
program=$1
build=${ZARNO_BINARY_DIR:-$(dirname "$program")}
bb_init

# Staged first: DESTDIR in front of a prefix that is not the scratch folder shows an
# install destination that ignores the prefix, or DESTDIR, without writing outside.
root=$BB_DIR/root
staged=/opt/zarnoutil-check
DESTDIR=$root cmake --install "$build" --prefix "$staged" >"$BB_DIR/install-staged.log" 2>&1 ||
  { cat "$BB_DIR/install-staged.log" >&2; fail "cmake --install with DESTDIR failed"; }
while IFS= read -r path; do
  case $path in
    "$root" | "$root/opt" | "$root$staged" | "$root$staged"/*) ;;
    *) fail "written outside DESTDIR and the prefix: $path" ;;
  esac
done < <(find "$root")
[ -L "$root$staged/bin/zarnoutil" ] || fail "no bin/zarnoutil link under DESTDIR and the prefix"
echo "DESTDIR and prefix: ok"

prefix=$BB_DIR/prefix
cmake --install "$build" --prefix "$prefix" >"$BB_DIR/install.log" 2>&1 ||
  { cat "$BB_DIR/install.log" >&2; fail "cmake --install --prefix failed"; }
manifest=$build/install_manifest.txt
[ -s "$manifest" ] || fail "no install manifest"
listed=0
while IFS= read -r path; do
  [[ $path == "$prefix"/* ]] || fail "installed outside the prefix: $path"
  [ -e "$path" ] || [ -L "$path" ] || fail "listed but missing: $path"
  listed=$((listed + 1))
done <"$manifest"
# Everything in the prefix is listed (the Help folder's files are listed one by one).
while IFS= read -r path; do
  grep -qxF "$path" "$manifest" || fail "in the prefix but not in the manifest: $path"
done < <(find "$prefix" -type f -o -type l)
echo "prefix: ok ($listed files)"

# The program, its Help folder beside it, the link in bin/ and the udev rule.
target=$(readlink -f "$prefix/bin/zarnoutil") || fail "bin/zarnoutil does not resolve"
[[ $target == "$prefix"/* ]] || fail "bin/zarnoutil points outside the prefix: $target"
[ -x "$target" ] || fail "bin/zarnoutil is not the program: $target"
[ -f "$(dirname "$target")/Help/License.rtf" ] || fail "no Help folder beside the program"
[ -f "$prefix/lib/udev/rules.d/70-zarno.rules" ] || fail "no udev rule under lib/udev/rules.d"

# One id names the desktop entry, its icon, the icons' files, the metainfo and its launchable.
entries=("$prefix"/share/applications/*.desktop)
[ ${#entries[@]} = 1 ] && [ -f "${entries[0]}" ] || fail "not one desktop entry: ${entries[*]}"
entry=${entries[0]}
id=$(basename "$entry" .desktop)
[[ $id =~ ^[a-z0-9-]+(\.[a-z0-9-]+)+\.zarnoutil$ ]] || fail "desktop id not in reverse-domain form: $id"
grep -qx "Icon=$id" "$entry" || fail "the entry's Icon is not $id"
icon48=$prefix/share/icons/hicolor/48x48/apps/$id.png
svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
[ "$(identify -format '%wx%h %A' "$icon48" 2>/dev/null)" = "48x48 True" ] ||
  fail "the 48 px icon is not a 48x48 picture with transparency"
grep -q '<svg' "$svg" || fail "the scalable icon is not an SVG picture"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo named after $id"
grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
echo "desktop id $id: ok"

desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
echo "validators: ok"

# The entry's command, found through the prefix's bin/, on a first start with a scratch
# HOME: the agreement comes up (so the program found its Help folder in the prefix); No
# ends it with code 0.
exec_line=$(grep -m1 '^Exec=' "$entry") || fail "the entry has no Exec"
command=${exec_line#Exec=}
bb_start_xvfb
bb_scratch_home
# The entry names the program without arguments; the words of its command are split here.
bb_start_program PATH="$prefix/bin:$PATH" $command
pid=$BB_PID
agreement=$(bb_window "$pid" '^Software License Agreement$') || fail "no agreement from the installed program"
# The entry's StartupWMClass is the X11 class of the running program's windows, by which
# desktops match the windows to the entry. xdotool matches without regard to letter case, so
# the exact spelling is checked against the program's file name, which Qt takes as the class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "the entry has no StartupWMClass"
classed=$(xdotool search --all --onlyvisible --pid "$pid" --class "^${wm_class//./\\.}\$" 2>/dev/null)
grep -qx "$agreement" <<<"$classed" || fail "the agreement window's class is not $wm_class"
[ "$wm_class" = "$(basename "$target")" ] || fail "StartupWMClass=$wm_class is not spelt as the program's name"
echo "window class $wm_class: ok"
bb_keys "$agreement" Tab space || fail "the agreement did not take the keyboard"
bb_wait_exit "$pid" 60 || fail "the installed program still runs after No"
[ "$rc" = 0 ] || fail "exit code $rc after No"
[ -f "$XDG_CONFIG_HOME/.ZarnoUtilPrefs" ] || fail "no preference file in the scratch HOME"
echo "installed program: ok"
