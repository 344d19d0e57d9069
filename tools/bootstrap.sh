#!/usr/bin/env bash
# Sets up a Debian 12 machine for the Zarno Utility, builds it, and then either starts
# the program ("run") or runs the whole test suite headless ("test").
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}

# What building and running the program needs.
run_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libhidapi-dev libpugixml-dev
  curl xdg-utils python3
)
# What the tests and benchmarks add: GoogleTest, an X server and its tools for the
# black-box runs, FTP servers and certificates, the install checks, and the benchmarks'
# reference tools.
test_packages=(
  libgtest-dev
  xvfb xauth xdotool xclip imagemagick
  python3-pyftpdlib python3-openssl openssl vsftpd
  desktop-file-utils appstream
  srecord wget
)

# install_missing PACKAGE...: installs those not yet installed. No service a package
# brings (vsftpd's FTP server) is started: a policy-rc.d refuses every start while apt
# runs, unless the machine already has one of its own, and vsftpd is disabled afterwards.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  local policy=/usr/sbin/policy-rc.d own_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    own_policy=1
  fi
  local rc=0
  # Another install running beside this one (a second checkout's first run) holds the
  # package locks for a while: wait for them instead of failing.
  local wait=(-o DPkg::Lock::Timeout=600)
  { "${sudo[@]}" apt-get "${wait[@]}" update &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y --no-install-recommends "${missing[@]}"; } || rc=$?
  [ -z "$own_policy" ] || "${sudo[@]}" rm -f "$policy"
  ((rc == 0)) || return "$rc"
  # The tests start vsftpd themselves; a fresh install leaves it neither running nor
  # enabled at boot.
  if [[ " ${missing[*]} " == *" vsftpd "* ]]; then
    if [ -d /run/systemd/system ]; then
      "${sudo[@]}" systemctl disable --now vsftpd.service >/dev/null 2>&1 || true
    else
      "${sudo[@]}" update-rc.d vsftpd disable >/dev/null 2>&1 || true
      "${sudo[@]}" /etc/init.d/vsftpd stop >/dev/null 2>&1 || true
    fi
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

# run_tests NAME COMMAND...: one ctest run; adds "NAME passed" or "NAME failed (its failed
# tests)" to runs. Each ctest run rewrites Testing/Temporary/LastTestsFailed.log, so the list
# is read before the next run.
run_tests() {
  local name=$1 rc=0 list failed=()
  shift
  step="running $name"
  rm -f Testing/Temporary/LastTestsFailed.log
  "$@" || rc=$?
  step=
  if ((rc == 0)); then
    runs+=("$name passed")
    return 0
  fi
  [ ! -f Testing/Temporary/LastTestsFailed.log ] ||
    mapfile -t failed < <(cut -d: -f2- Testing/Temporary/LastTestsFailed.log)
  printf -v list '%s, ' "${failed[@]}"
  list=${list%, }
  runs+=("$name failed (${list:-exit status $rc, no failed test listed})")
  return "$rc"
}

# test_verdict STATUS: the test command's last line, from the step it ended in (none when it
# ended between steps) and the runs' results.
test_verdict() {
  local status=$1 line=
  ((${#runs[@]} == 0)) || printf -v line '%s; ' "${runs[@]}"
  line=${line%; }
  if [ -n "$step" ]; then
    echo "Test command FAILED while $step (exit status $status)${line:+, after: $line}."
  elif ((status == 0)); then
    echo "Test command passed: $line."
  else
    echo "Test command FAILED: $line."
  fi
}

case "$mode" in
  run)
    install_missing "${run_packages[@]}"
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZARNO_BUILD_TESTS=OFF -DZARNO_BUILD_BENCH=OFF
    cmake --build "$here/build" --target zarnoutil help_folder zarnohidsim_preload
    # The program runs on X11 only (Wayland desktops set DISPLAY for XWayland); without an
    # X server Qt aborts with a message that suggests reinstalling.
    if [ -z "${DISPLAY:-}" ]; then
      echo "The Zarno Utility is built but needs a display, and DISPLAY is not set: start $here/build/zarnoutil later in a desktop session." >&2
      exit 1
    fi
    exec "$here/build/zarnoutil"
    ;;
  test)
    # The last line gives the verdict: both runs passed, which run failed with its failed
    # tests, or which step before them failed. The trap writes it however the script ends
    # (set -e included).
    step="installing the packages"
    runs=()
    trap 'test_verdict $?' EXIT
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    step="configuring the test build"
    cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DZARNO_SANITIZE=ON -DZARNO_WERROR=ON
    step="building the test build"
    cmake --build "$here/build-test" -j "$jobs"
    cd "$here/build-test"
    step=
    status=0
    run_tests "the whole suite" ctest --output-on-failure -j "$jobs" --timeout 900 || status=$?
    # The FTP tests once more with every process on one CPU (the first this shell may
    # use): a socket signal's handler and the steps after it then run in the orders a
    # loaded machine gives them, so a fault that needs one of those shows here too.
    step="choosing the CPU of the pinned run"
    cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
    echo "The FTP tests pinned to CPU $cpu:"
    run_tests "the FTP tests pinned to CPU $cpu" \
      taskset -c "$cpu" ctest --output-on-failure -R '^ftp' -j "$((jobs < 4 ? jobs : 4))" --timeout 900 || status=$?
    exit "$status"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
