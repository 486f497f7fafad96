#!/usr/bin/env bash
# Redraws the committed icon files in icons/ from the generator's artwork. The build never does
# this: the icons are sources, and the default window icon is taken from icons/icon.ico.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-icons}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DOMBREVALLINE_BUILD_TESTS=OFF
fi
cmake --build "$build" --target ov_icon_gen
"$build/tools/ov_icon_gen" "$root/icons"
ls -l "$root/icons"
