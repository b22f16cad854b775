#!/usr/bin/env bash
# Builds VOLARIX, installs it into the build folder, makes (or refreshes) a
# package folder and starts VX7-START in this terminal from that folder.
#
#   scripts/run.sh            package folder ~/volarix
#   VOLARIX_HOME=DIR scripts/run.sh
#   VOLARIX_BUILD=DIR   build folder (default build/ in the source tree)
#   VOLARIX_NO_INSTALL=1   never call apt-get (the tests set it)
#   VOLARIX_TESTS=1     build the tests too (they need libgtest-dev); without
#                       it a new build folder is configured without them
#
# Missing build tools are installed with apt-get when this is a Debian-style
# system and root or sudo is available. The package's data files (parameter
# file, guide, catalogue, volarix.cfg, diskette images) are made only when
# missing: a second run keeps everything the first one and the user made;
# the programs in the folder are renewed when they were rebuilt.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
home_dir=${VOLARIX_HOME:-$HOME/volarix}
build=${VOLARIX_BUILD:-$root/build}

say() { printf 'volarix: %s\n' "$*" >&2; }

# ---- Tools ------------------------------------------------------------------
packages=(cmake g++ ninja-build mtools dosfstools pkg-config libdsk4-dev libarchive-dev libcli11-dev nlohmann-json3-dev libsqlite3-dev libasound2-dev libcairo2-dev fonts-dejavu-core)
[ -n "${VOLARIX_TESTS:-}" ] && packages+=(libgtest-dev)

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

install_tools() {
  [ -n "${VOLARIX_NO_INSTALL:-}" ] && return 0
  command -v dpkg-query >/dev/null 2>&1 || return 0
  local missing
  missing=$(missing_packages | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      say "these Debian packages are missing: $missing"
      say "install them (as root: apt-get install $missing) and run this again."
      exit 1
    fi
  fi
  say "installing $missing"
  # shellcheck disable=SC2086
  "${sudo[@]}" apt-get update -q && "${sudo[@]}" apt-get install -y -q $missing
}

install_tools
for tool in cmake ninja c++ mformat mcopy; do
  command -v "$tool" >/dev/null 2>&1 || { say "$tool is needed but not installed."; exit 1; }
done

# ---- Build ------------------------------------------------------------------
tests=OFF
[ -n "${VOLARIX_TESTS:-}" ] && tests=ON
if [ ! -f "$build/CMakeCache.txt" ] || [ -n "${VOLARIX_TESTS:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TESTS=$tests >/dev/null
fi
# The programs that this source tree builds (VX7-READ at least).
targets=$(ninja -C "$build" -t targets all 2>/dev/null | cut -d: -f1)
programs=()
for p in vx7-read vx7-cat vx7-sort vx7-find vx7-start volarix-cli; do
  if grep -qx "$p" <<<"$targets"; then programs+=("$p"); fi
done
[ ${#programs[@]} -gt 0 ] || { say "no program targets found in $build"; exit 1; }
if [ -n "${VOLARIX_TESTS:-}" ]; then
  say "building everything, the tests too"
  cmake --build "$build"
else
  say "building ${programs[*]}"
  cmake --build "$build" --target "${programs[@]}"
  # The manual page is installed with them (listed once the build has
  # brought an older build folder up to date).
  if ninja -C "$build" -t targets all 2>/dev/null | cut -d: -f1 | grep -qx volarix-man; then
    cmake --build "$build" --target volarix-man
  fi
fi

# ---- Install and start ------------------------------------------------------
# The programs and the package's files are installed into a folder of the
# build, and the installed `volarix` command makes the package folder from
# there (copies of the programs, never links into the build) and starts
# VX7-START in it.
prefix="$build/install"
cmake --install "$build" --prefix "$prefix" >/dev/null
export VOLARIX_HOME="$home_dir"
exec "$prefix/bin/volarix"
