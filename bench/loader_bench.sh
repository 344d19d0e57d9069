#!/usr/bin/env bash
# Runs loader_bench offscreen and under an X server of its own (Xvfb), and prints both.
#
#   bench/loader_bench.sh [path/to/loader_bench] [runs]
#
# Build it without sanitizers first, e.g.
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build-rel loader_bench
set -u

bench=${1:-$(dirname "$0")/../build-rel/bench/loader_bench}
runs=${2:-3}
[ -x "$bench" ] || { echo "no loader_bench at $bench" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$bench" "$runs" 2>/dev/null
rc_offscreen=$?

echo "== Xvfb"
# The server picks a free display and writes its number to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display=
for _ in $(seq 1 200); do
  display=$(tr -dc '0-9' <"$work/display")
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$bench" "$runs" 2>/dev/null
rc_xvfb=$?

echo "cores: $(nproc)"
[ "$rc_offscreen" -eq 0 ] && [ "$rc_xvfb" -eq 0 ]
