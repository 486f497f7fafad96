#!/usr/bin/env bash
# Cross-builds the Windows program (ombrevalline.exe) and its tests into build-win.
#
# Installs what is missing (scripts/install-windows-deps.sh), then cross-builds the libraries that
# Debian ships for Linux only (Brotli, libidn2) from Debian's own source packages, once: they are
# kept in build-win/third-party and a second run does not touch them. Then configures and builds
# the project with cmake/toolchain-mingw-w64.cmake. The tests run with `ctest` in build-win, under
# wine.
#
# Environment: WIN_BUILD_DIR (default <repo>/build-win), CMAKE_BUILD_TYPE (default RelWithDebInfo, as the Linux build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WIN_BUILD_DIR:-$root/build-win}
deps=$build/third-party
prefix=$deps/prefix
toolchain=$root/cmake/toolchain-mingw-w64.cmake
jobs=$(nproc)
triple=x86_64-w64-mingw32

"$root/scripts/install-windows-deps.sh"
mkdir -p "$deps/src" "$prefix/lib/pkgconfig" "$prefix/include"

# Prints the folder of the unpacked Debian source package $1, fetching it first if needed.
source_dir() {
  local dir
  dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
  if [[ -z $dir ]]; then
    "$root/scripts/install-windows-deps.sh" --sources >&2
    (cd "$deps/src" && apt-get source -qq "$1" >&2)
    dir=$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)
  fi
  [[ -n $dir ]] || { echo "build-windows: no source of $1" >&2; exit 1; }
  echo "$dir"
}

# Runs a third-party build step with its output in $log, shown only when the step fails.
quietly() {
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "build-windows: failed, see $log" >&2; exit 1; }
}

write_pc() {  # name, requires, libs
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
Name: $1
Description: $1, cross-built for Windows from Debian's sources
Version: $4
Requires: $2
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib $3
PC
}

build_brotli() {
  [[ -e $prefix/.brotli.done ]] && return
  local src version
  src=$(source_dir brotli)
  version=${src##*/brotli-}
  echo "== Brotli $version for Windows"
  local log=$deps/brotli.log
  : >"$log"
  quietly cmake -S "$src" -B "$deps/brotli-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBROTLI_DISABLE_TESTS=ON
  quietly cmake --build "$deps/brotli-build" -j "$jobs" --target brotlidec-static brotlienc-static
  cp "$deps/brotli-build"/libbrotli{common,dec,enc}-static.a "$prefix/lib/"
  cp -r "$src/c/include/brotli" "$prefix/include/"
  write_pc libbrotlicommon "" "-lbrotlicommon-static" "$version"
  write_pc libbrotlidec libbrotlicommon "-lbrotlidec-static" "$version"
  write_pc libbrotlienc libbrotlicommon "-lbrotlienc-static" "$version"
  touch "$prefix/.brotli.done"
}

# The library alone (no tools, documentation or translations), with its bundled Unicode tables
# since Debian has no libunistring for Windows either.
build_idn2() {
  [[ -e $prefix/.libidn2.done ]] && return
  local src version b=$deps/libidn2-build
  src=$(source_dir libidn2)
  version=${src##*/libidn2-}
  echo "== libidn2 $version for Windows"
  local log=$deps/libidn2.log
  : >"$log"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && quietly "$src/configure" --host=$triple CC=$triple-gcc-posix --prefix="$prefix" \
    --enable-static --disable-shared --with-included-libunistring --disable-doc --disable-nls \
    --without-libiconv-prefix --disable-valgrind-tests)
  # The bundled portability layer first: it writes headers the Unicode tables need.
  for dir in gl unistring lib; do quietly make -C "$b/$dir" -j "$jobs"; done
  quietly make -C "$b/lib" install-libLTLIBRARIES install-includeHEADERS
  write_pc libidn2 "" "-lidn2" "$version"
  touch "$prefix/.libidn2.done"
}

build_brotli
build_idn2

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DOV_WINDOWS_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$build" -j "$jobs"
