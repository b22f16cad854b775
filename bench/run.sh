#!/usr/bin/env bash
# Prints the package's figures against the tools a user would use instead
# (see bench/figures.py). Installs what it needs, builds the release build,
# then measures:   bench/run.sh [runs [--only find,sort,read,purge,bytes,real,shell,captures,archive,collection,page]]
# Where valgrind is installed the figures carry instruction counts too
# (--no-instructions leaves them out).
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for pkg in cmake g++ ninja-build pkg-config libgtest-dev libarchive-dev mtools dosfstools zip unzip python3; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec python3 bench/figures.py "$dir" --runs "${1:-15}" "${@:2}"
