#!/usr/bin/env bash
# Installs what the Windows cross build and its checks under wine need, and only what is missing.
# With everything present it only asks dpkg and returns.
#
#   install-windows-deps.sh            the cross toolchain, wine and the resource reader
#   install-windows-deps.sh --sources  also makes sure apt knows source packages (deb-src), for
#                                      the libraries that Debian ships for Linux only
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
  wine64 wine
  python3 python3-pefile
  # apt-get source, and the unit tests' googletest built from its sources
  dpkg-dev googletest cmake ninja-build make nlohmann-json3-dev
)

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

updated=false
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  updated=true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" == "--sources" ]]; then
  # A deb-src entry mirroring the system's first deb entry, the main archive (same address,
  # suites, components and key), added once. The security archive's mirror may lack the sources
  # of its updates, and the packages built from source here come from the main archive.
  has_sources() {
    grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
      grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
  }
  if ! has_sources; then
    list=/etc/apt/sources.list.d/ombrevalline-deb-src.sources
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      awk -v RS= '/(^|\n)Types:[[:space:]]*deb[[:space:]]*(\n|$)/ { print; exit }' \
        /etc/apt/sources.list.d/debian.sources |
        sed -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' | $sudo tee "$list" >/dev/null
    elif [[ -f /etc/apt/sources.list ]]; then
      sed -nE '0,/^[[:space:]]*deb[[:space:]]/s/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list |
        $sudo tee "${list%.sources}.list" >/dev/null
    else
      echo "install-windows-deps: no apt source list to mirror" >&2
      exit 1
    fi
    updated=false
  fi
  if [[ $updated == false ]] && ! apt-cache showsrc brotli 2>/dev/null | grep -q '^Package:'; then
    $sudo apt-get update -qq
  fi
fi
