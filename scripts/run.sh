#!/usr/bin/env bash
# Builds VOLARIX, makes (or refreshes) a package folder and starts VX7-READ
# in this terminal from that folder.
#
#   scripts/run.sh            package folder ~/volarix
#   VOLARIX_HOME=DIR scripts/run.sh
#   VOLARIX_BUILD=DIR   build folder (default build/ in the source tree)
#   VOLARIX_NO_INSTALL=1   never call apt-get (the tests set it)
#
# Missing build tools are installed with apt-get when this is a Debian-style
# system and root or sudo is available. The package's data files (parameter
# file, catalogue, volarix.cfg, diskette images) are made only when missing:
# a second run keeps everything the first one and the user made.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
home_dir=${VOLARIX_HOME:-$HOME/volarix}
build=${VOLARIX_BUILD:-$root/build}

say() { printf 'volarix: %s\n' "$*" >&2; }

# ---- Tools ------------------------------------------------------------------
packages=(cmake g++ ninja-build mtools dosfstools libgtest-dev pkg-config)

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
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The programs that this source tree builds (VX7-READ at least).
targets=$(ninja -C "$build" -t targets all 2>/dev/null | cut -d: -f1)
programs=()
for p in vx7-read vx7-cat vx7-sort vx7-find vx7-start; do
  if grep -qx "$p" <<<"$targets"; then programs+=("$p"); fi
done
[ ${#programs[@]} -gt 0 ] || { say "no program targets found in $build"; exit 1; }
say "building ${programs[*]}"
cmake --build "$build" --target "${programs[@]}"

# ---- Package folder ---------------------------------------------------------
mkdir -p "$home_dir/disks"
for p in "${programs[@]}"; do
  exe="$build/$p"
  [ -x "$exe" ] || continue
  ln -sfn "$exe" "$home_dir/$(echo "$p" | tr '[:lower:]' '[:upper:]').EXE"
done

copy_if_missing() {  # source, destination
  [ -e "$2" ] || cp "$1" "$2"
}
copy_if_missing "$root/package/VX7-PGM.DTA" "$home_dir/VX7-PGM.DTA"
copy_if_missing "$root/package/VX7.DOC" "$home_dir/VX7.DOC"
bash "$root/package/make_demo_disks.sh" "$home_dir/disks"
if [ ! -e "$home_dir/volarix.cfg" ]; then
  cat >"$home_dir/volarix.cfg" <<'EOF'
# What the PC of this package has. Paths are taken from this folder.
# C: is this folder itself, the current drive: the programs, VX7-PGM.DTA
# and the catalogue. (A line "C: = path" maps C: elsewhere and makes that
# the current drive; "current = D:" then gives this folder the letter D:.)
A: = disks/UTILS1.IMG     # 360K diskette with volume label UTILS1
B: = disks/GAMES.IMG      # 180K diskette without a volume label
printer = PRINTER.PRN     # printed pages are appended here
# sound = off
# dos = 1
# display = mono
EOF
fi

# ---- Start ------------------------------------------------------------------
cd "$home_dir"
if [ ! -t 0 ] || [ ! -t 1 ]; then
  say "package ready in $home_dir; VX7-READ needs a terminal to run."
  exit 0
fi
exec ./VX7-READ.EXE
