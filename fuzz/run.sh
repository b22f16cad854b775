#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for N seconds (default 60). Inputs that break a target are written under
# fuzz/crashes/<target>/; the corpus grows in $BUILD/corpus/<target>/.
#   fuzz/run.sh [seconds] [target ...]
# BUILD (default /work/build-fuzz) and JOBS (default 1) may be set.
set -eu
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-/work/build-fuzz}
JOBS=${JOBS:-1}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVX_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
TARGETS=${*:-$(cd "$ROOT/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')}
cmake --build "$BUILD" --target $TARGETS

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in $TARGETS; do
  corpus="$BUILD/corpus/$t"
  crashes="$ROOT/fuzz/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  seeds="$ROOT/fuzz/seeds/$t"
  [ -d "$seeds" ] || seeds=
  max_len=4096
  case "$t" in fat12_image_fuzz|read_disk_fuzz) max_len=20000 ;; esac
  echo "== $t: $SECONDS_EACH s"
  parallel=
  [ "$JOBS" -gt 1 ] && parallel="-fork=$JOBS -ignore_crashes=1"
  log="$BUILD/$t.log"
  if "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len=$max_len $parallel \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" $seeds >"$log" 2>&1; then
    tail -n 12 "$log"
  else
    status=1
    tail -n 60 "$log"
  fi
  rmdir "$crashes" 2>/dev/null || true
  # Scratch folders of the disk targets left behind when a run aborted: only
  # those whose process is gone (other runs may be going on beside this one).
  for d in /dev/shm/vx-fuzz-* /tmp/vx-fuzz-*; do
    [ -e "$d" ] || continue
    pid=${d##*-}
    pid=${pid%%.*}  # the image of the diskette target is <pid>.img
    kill -0 "$pid" 2>/dev/null || rm -rf "$d"
  done
done
exit $status
