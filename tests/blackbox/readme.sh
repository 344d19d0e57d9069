#!/usr/bin/env bash
# The README's firmware loads with the simulated device, as a newcomer types them: its image
# line and its program line (with the test build in place of build/) run with a scratch home;
# after the agreement and Send, the simulated flash holds the image byte for byte and the log
# ends with the entries the README quotes. Then the failing load's program line: the log ends
# with the entries quoted for it, and the flash holds the image up to the refused packet. The
# sanitized example gives the simulator the settings of the first program line.
. "$(dirname "$0")/common.bash"
. "$(dirname "$0")/mainwindow.bash"
program=$1
source_dir=${ZARNO_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${ZARNO_BINARY_DIR:-$(dirname "$program")}
readme=$source_dir/README.md
bb_init

# The indented blocks after the README's marker comment: the commands, the log entries quoted
# after the load, the failing load's program line, the entries quoted for it, and the
# sanitized example. Each block goes into a file of its own.
marker='<!-- blackbox_readme '
awk -v marker="$marker" -v dir="$BB_DIR" '
  index($0, marker) { found = 1; next }
  !found || blocks == 5 { next }
  /^      / { sub(/^      /, ""); print > (dir "/block" (blocks + 1)); inside = 1; next }
  inside && !/^ *$/ { blocks++; inside = 0 }
  END { if (inside) blocks++ }
' "$readme"
[ -s "$BB_DIR/block1" ] || fail "no command block after the marker in $readme"
[ -s "$BB_DIR/block2" ] || fail "no quoted log block after the commands in $readme"
[ -s "$BB_DIR/block3" ] || fail "no failing load's program line after the quoted log in $readme"
[ -s "$BB_DIR/block4" ] || fail "no quoted log block after the failing load's program line in $readme"
[ -s "$BB_DIR/block5" ] || fail "no sanitized example after the failing load in $readme"

# one_line PATTERN [BLOCK]: the one command line of the block (1) that matches.
one_line() {
  local lines
  lines=$(grep -E -- "$1" "$BB_DIR/block${2:-1}")
  [ -n "$lines" ] && [ "$(wc -l <<<"$lines")" = 1 ] || return 1
  printf '%s\n' "$lines"
}
image_line=$(one_line 'tools/make_sim_firmware\.py') || fail "not one image line in the README's block"
program_line=$(one_line '^LD_PRELOAD=') || fail "not one program line in the README's block"
failing_line=$(one_line '^LD_PRELOAD=' 3) || fail "not one program line in the README's failing load"
sanitized_line=$(one_line '^LD_PRELOAD=' 5) || fail "not one program line in the README's sanitized example"
echo "image line:   $image_line"
echo "program line: $program_line"
echo "failing load: $failing_line"

# The sanitized example starts the simulator as the first program line does.
simulator_settings() { grep -oE 'ZARNOSIM_[A-Z_]+=[^ ]*' <<<"$1" | sort; }
[ "$(simulator_settings "$sanitized_line")" = "$(simulator_settings "$program_line")" ] ||
  fail "the sanitized example's simulator settings differ from the first program line's: $sanitized_line"

bb_start_xvfb
bb_scratch_home
cd "$source_dir" || fail "no source folder"
# The image line as a shell runs it, $HOME being the scratch home.
eval "$image_line" >"$BB_DIR/image.log" 2>&1 || { cat "$BB_DIR/image.log" >&2; fail "the image line failed"; }
folder=$HOME/Brontel/Zarno_Firmware
images=("$folder"/*)
[ ${#images[@]} = 1 ] && [ -f "${images[0]}" ] || fail "not one file in the default firmware folder: ${images[*]}"
image=${images[0]}
[[ $(basename "$image") =~ ^zarno[0-9]+\.hex$ ]] || fail "not a firmware name: $image"
# The bytes the HEX file gives the application region, read by srecord rather than by the
# script that wrote them.
srec_cat "$image" -intel -offset -0x1D008000 -o "$BB_DIR/expected.bin" -binary ||
  fail "srec_cat cannot read $image"
[ "$(stat -c %s "$BB_DIR/expected.bin")" = 229376 ] ||
  fail "the image does not cover the application region 0x1D008000 to 0x1D03FFFF"

# program_settings LINE: the line's words into settings (VAR=VALUE, build/ become the test
# build, the sanitizer runtime first in LD_PRELOAD), checking that it starts build/zarnoutil.
program_settings() {
  local word name value library libraries words readme_program
  eval "words=($1)"
  settings=()
  for word in "${words[@]:0:${#words[@]}-1}"; do
    [[ $word =~ ^[A-Z_][A-Z0-9_]*= ]] || fail "not a VAR=VALUE setting in the program line: $word"
    name=${word%%=*} value=${word#*=}
    if [ "$name" = LD_PRELOAD ]; then
      libraries=()
      for library in $value; do libraries+=("${library/#build\//$build/}"); done
      value=$(bb_preload "$program" "${libraries[@]}")
    fi
    settings+=("$name=$value")
  done
  readme_program=${words[${#words[@]}-1]}
  [ "${readme_program/#build\//$build/}" -ef "$program" ] ||
    fail "the program line does not start build/zarnoutil: $readme_program"
}

# ends_with_quote BLOCK: the log's last lines, without the time at the start of each entry,
# are the README's quote.
ends_with_quote() {
  local quoted count shown
  quoted=$(cat "$BB_DIR/$1")
  count=$(wc -l <"$BB_DIR/$1")
  shown=$(sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2} //' <<<"$MW_LOG" | tail -n "$count")
  [ "$shown" = "$quoted" ] ||
    { diff <(echo "$quoted") <(echo "$shown") >&2; fail "the log does not end with the entries the README quotes ($1)"; }
}

program_settings "$program_line"
mw_simulated_load complete "$BB_DIR/expected.bin" "${settings[@]}" "$program"
ends_with_quote block2
echo "the README's simulator load: ok"

# The device refuses the packet the failing line names, so what came before it is in the flash.
[[ $failing_line =~ ZARNOSIM_REPLIES=\'?program\#([0-9]+): ]] ||
  fail "the failing load's program line names no refused program packet"
head -c $((BASH_REMATCH[1] * 16)) "$BB_DIR/expected.bin" >"$BB_DIR/before-refusal.bin"
program_settings "$failing_line"
mw_simulated_load failed "$BB_DIR/before-refusal.bin" "${settings[@]}" "$program"
ends_with_quote block4
echo "the README's failing simulator load: ok"
