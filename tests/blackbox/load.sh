#!/usr/bin/env bash
# The real program against the simulated bootloader (preloaded in front of hidapi), with its
# firmware folder set in the preferences: press the send button, and the image ends up in the
# device's flash with the success lines in the log.
. "$(dirname "$0")/common.bash"
. "$(dirname "$0")/mainwindow.bash"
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

mw_simulated_load complete "$BB_DIR/image.bin" LD_PRELOAD="$(bb_preload "$program" "$preload")" \
  ZARNOSIM_REVISION=104 ZARNOSIM_REVISION_AFTER_LOAD=105 "$program"
grep -q 'Zarno firmware revision 01\.04' <<<"$MW_LOG" || fail "the start-up check did not read 01.04"
grep -q 'Zarno verification succeeded' <<<"$MW_LOG" || fail "no success line in the log"
if grep -q 'Zarno firmware load failed' <<<"$MW_LOG"; then fail "the load reported a failure"; fi
echo "load through the preloaded simulator: ok"
