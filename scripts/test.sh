#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test (unit and end-to-end),
# then cross-builds for Windows and runs the Windows checks and unit tests under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
status=0
(cd "${BUILD_DIR:-$root/build}" && ctest --output-on-failure --timeout 600 -j "$(nproc)") || status=$?
# The Windows cross build: the executable's checks and the portable unit tests under wine.
"$root/scripts/build-windows.sh"
(cd "${WIN_BUILD_DIR:-$root/build-win}" && ctest --output-on-failure --timeout 600 -j "$(nproc)") ||
  status=$?
exit $status
