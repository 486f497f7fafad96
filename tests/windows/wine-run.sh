#!/usr/bin/env bash
# Runs a cross-built Windows program under wine for the tests (the cross build's emulator):
#   wine-run.sh <wine prefix> <program.exe> [arguments...]
# The tests use a wine prefix of their own, created by the first run. A crash must fail the test,
# not open wine's debugger dialog and hang it; wine's own chatter is kept out of the output.
set -euo pipefail

prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d"

# Debian puts no wine64 on the PATH.
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)

# ctest starts several programs at once: the first creates the prefix, the others wait for it.
if [[ ! -e $prefix.ready ]]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [[ ! -e $prefix.ready ]]; then
      "$wine" wineboot --init >/dev/null 2>&1 </dev/null
      touch "$prefix.ready"
    fi
  ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
