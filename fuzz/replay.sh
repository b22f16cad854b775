#!/bin/sh
# Replays what the repository keeps for every fuzz target, or those named:
# its seeds (fuzz/seeds/<target>/) and every input that once broke it
# (fuzz/crashes/<target>/), each run once. Nothing is explored and nothing
# is written: the same tree gives the same result. Exploring is fuzz/run.sh.
#   fuzz/replay.sh [target ...]
# BUILD (default build/fuzz in this tree) may be set.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/fuzz}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVX_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR="${VX_WERROR:-OFF}" >/dev/null
TARGETS=${*:-$(cd "$ROOT/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')}
cmake --build "$BUILD" -j "${VX_JOBS:-$(nproc)}" --target $TARGETS >"$BUILD/build.log" 2>&1 ||
  { grep -v '^\[[0-9]*/[0-9]*\] ' "$BUILD/build.log"; echo "The fuzz build failed ($BUILD/build.log)."; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
status=0
for t in $TARGETS; do
  seeds=$(find "$ROOT/fuzz/seeds/$t" -type f 2>/dev/null | wc -l)
  kept=$(find "$ROOT/fuzz/crashes/$t" -type f 2>/dev/null | wc -l)
  log="$BUILD/$t.replay.log"
  if [ $((seeds + kept)) -eq 0 ]; then
    # No files: the empty input only.
    set -- -runs=0 "$empty"
  else
    set -- $(find "$ROOT/fuzz/seeds/$t" "$ROOT/fuzz/crashes/$t" -type f 2>/dev/null | sort)
  fi
  if "$BUILD/fuzz/$t" "$@" >"$log" 2>&1; then
    printf '%-24s %4d seeds %4d kept crashes  ok\n' "$t" "$seeds" "$kept"
  else
    status=1
    printf '%-24s %4d seeds %4d kept crashes  FAILED\n' "$t" "$seeds" "$kept"
    tail -n 40 "$log"
  fi
done
exit $status
