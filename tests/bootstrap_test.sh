#!/usr/bin/env bash
# The README's test command ends with one line that gives its verdict, and with an exit status
# that agrees, however it ends: both runs passed, either or both failed (naming their failed
# tests), or a step before them failed. A copy of tools/bootstrap.sh runs in a scratch tree
# with stand-ins for the programs it calls first on PATH; each case tells the stand-ins what
# to do through STANDIN_* variables, which the command itself never reads.
set -uo pipefail
source_dir=${ZARNO_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zarno-bootstrap.XXXXXX") || { echo "FAIL: no scratch folder" >&2; exit 1; }
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir -p "$bin"

standin() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
# Every package is installed unless the case says some are missing.
standin dpkg-query '[ -z "${STANDIN_MISSING:-}" ] && printf "install ok installed"'
# Never root, so that the command goes through the stand-in sudo and touches nothing real.
standin id 'echo 1000'
standin sudo 'case $1 in apt-get) exec "$@" ;; tee) cat >/dev/null ;; esac'
standin apt-get 'exit "${STANDIN_APT_STATUS:-0}"'
standin nproc 'echo 8'
standin cmake '
if [ "$1" = --build ]; then
  [ "${STANDIN_CMAKE_FAILS:-}" != build ] || { echo "ninja: build stopped: subcommand failed."; exit 1; }
else
  [ "${STANDIN_CMAKE_FAILS:-}" != configure ] || { echo "CMake Error: configuration failed"; exit 1; }
  while [ $# -gt 0 ] && [ "$1" != -B ]; do shift; done
  mkdir -p "$2"
fi'
standin taskset '
if [ "$1" = -pc ]; then echo "pid $2'"'"'s current affinity list: 0-7"; exit 0; fi
shift 2
exec "$@"'
# ctest, as the real one: the tests a run is told to fail go into LastTestsFailed.log, which
# each run writes afresh, with "The following tests FAILED" and exit status 8.
standin ctest '
failing=${STANDIN_SUITE_FAILS:-}
[[ " $* " != *" -R "* ]] || failing=${STANDIN_FTP_FAILS:-}
mkdir -p Testing/Temporary
if [ -z "$failing" ]; then echo "100% tests passed, 0 tests failed out of 18"; exit 0; fi
: >Testing/Temporary/LastTestsFailed.log
echo "The following tests FAILED:"
n=0
for t in $failing; do
  n=$((n + 1))
  echo "$n:$t" >>Testing/Temporary/LastTestsFailed.log
  echo "	  $n - $t (Failed)"
done
echo "Errors while running CTest"
exit 8'

# name | STANDIN_* settings | the last line | the exit status
cases=(
  "both runs pass||Test command passed: the whole suite passed; the FTP tests pinned to CPU 0 passed.|0"
  "the whole suite fails|STANDIN_SUITE_FAILS='blackbox_load erasewait_test'|Test command FAILED: the whole suite failed (blackbox_load, erasewait_test); the FTP tests pinned to CPU 0 passed.|8"
  "the pinned run fails|STANDIN_FTP_FAILS=ftptiming_test|Test command FAILED: the whole suite passed; the FTP tests pinned to CPU 0 failed (ftptiming_test).|8"
  "both runs fail|STANDIN_SUITE_FAILS='blackbox_load ftpdata_test' STANDIN_FTP_FAILS=ftptiming_test|Test command FAILED: the whole suite failed (blackbox_load, ftpdata_test); the FTP tests pinned to CPU 0 failed (ftptiming_test).|8"
  "the install fails|STANDIN_MISSING=1 STANDIN_APT_STATUS=100|Test command FAILED while installing the packages (exit status 100).|100"
  "the configuration fails|STANDIN_CMAKE_FAILS=configure|Test command FAILED while configuring the test build (exit status 1).|1"
  "the build fails|STANDIN_CMAKE_FAILS=build|Test command FAILED while building the test build (exit status 1).|1"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name settings want_line want_status <<<"$row"
  tree=$scratch/tree
  rm -rf "$tree"
  mkdir -p "$tree/tools"
  cp "$source_dir/tools/bootstrap.sh" "$tree/tools/bootstrap.sh"
  eval "env_settings=($settings)"
  output=$(env PATH="$bin:$PATH" "${env_settings[@]}" bash "$tree/tools/bootstrap.sh" test 2>&1 </dev/null)
  status=$?
  last=$(tail -n 1 <<<"$output")
  if [ "$last" = "$want_line" ] && [ "$status" = "$want_status" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name" >&2
    echo "  last line:   $last" >&2
    echo "  wanted:      $want_line" >&2
    echo "  exit status: $status, wanted $want_status" >&2
    echo "--- output ---" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
done
((failures == 0)) || { echo "FAIL: $failures of ${#cases[@]} cases" >&2; exit 1; }
echo "the test command's verdict: ok"
