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
  { "${sudo[@]}" apt-get update &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; } || rc=$?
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
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DZARNO_SANITIZE=ON -DZARNO_WERROR=ON
    cmake --build "$here/build-test" -j "$jobs"
    cd "$here/build-test"
    status=0
    ctest --output-on-failure -j "$jobs" --timeout 900 || status=$?
    # The FTP tests once more with every process on one CPU (the first this shell may
    # use): a socket signal's handler and the steps after it then run in the orders a
    # loaded machine gives them, so a fault that needs one of those shows here too.
    cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
    echo "The FTP tests pinned to CPU $cpu:"
    taskset -c "$cpu" ctest --output-on-failure -R '^ftp' -j "$((jobs < 4 ? jobs : 4))" --timeout 900 || status=$?
    exit "$status"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
