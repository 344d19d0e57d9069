#!/usr/bin/env bash
# Sets up a Debian 12 machine for the Zarno Utility, builds it, and then either starts
# the program ("run") or runs the whole test suite headless ("test").
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libhidapi-dev libpugixml-dev libgtest-dev
  curl xdg-utils
  xvfb xauth xdotool xclip
  python3-pyftpdlib python3-openssl openssl srecord wget
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)

case "$mode" in
  run)
    install_missing
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$here/build" --target zarnoutil help_folder
    exec "$here/build/zarnoutil"
    ;;
  test)
    install_missing
    cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARNO_SANITIZE=ON
    cmake --build "$here/build-test" -j "$jobs"
    cd "$here/build-test"
    ctest --output-on-failure -j "$jobs" --timeout 900
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
