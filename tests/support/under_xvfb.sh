#!/usr/bin/env bash
# Runs a test program on the xcb platform under an X server of its own (Xvfb), so that what
# it reads back from the screen is what the X server holds.
#
#   under_xvfb.sh PROGRAM [ARGS...]
. "$(dirname "$0")/../blackbox/common.bash"
bb_init
bb_start_xvfb
QT_QPA_PLATFORM=xcb "$@"
