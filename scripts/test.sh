#!/usr/bin/env bash
# Builds the package and runs every test: a normal build and one under the
# address and undefined-behaviour sanitizers. Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake g++ ninja-build pkg-config libgtest-dev libvterm-dev libdsk4-dev libdsk-utils libarchive-dev libarchive-tools zip p7zip-full xz-utils bzip2 libasound2-dev sox libcairo2-dev fonts-dejavu-core poppler-utils mtools dosfstools tmux python3-pcbasic clang libcli11-dev nlohmann-json3-dev libsqlite3-dev sqlite3 chromium man-db zsh; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

jobs=${VX_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Builds one folder, warnings as errors: the progress goes to build.log in
# it; when the build fails, what the compiler said is shown.
build() {  # folder, then cmake's configure options
  local dir=$1 start=$SECONDS
  shift
  cmake -S . -B "$dir" -G Ninja -DVX_WERROR=ON "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
    grep -v '^\[[0-9]*/[0-9]*\] ' "$dir/build.log"
    echo "The build in $dir failed (its whole log: $dir/build.log)."
    return 1
  fi
  echo "Built $dir in $((SECONDS - start)) s."
}
mkdir -p build
for variant in release asan; do
  dir=build/$variant
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON)
  build "$dir" "${flags[@]}"
  echo "Testing $dir:"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" | awk -f scripts/ctest_compact.awk
done
# Every fuzz target replays the inputs kept in the repository (its seeds and
# every input that once broke it): no exploring here, so the same commit
# gives the same result. Exploring is fuzz/run.sh (libFuzzer comes with clang).
if command -v clang++ >/dev/null 2>&1; then
  echo "Replaying the fuzz targets' kept inputs:"
  BUILD=build/fuzz VX_WERROR=ON sh fuzz/replay.sh
else
  echo "Fuzz targets skipped: clang is not installed and could not be."
fi
echo "All tests passed."
