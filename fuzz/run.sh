#!/bin/sh
# Explores with the fuzz targets: builds them with clang (libFuzzer, ASan,
# UBSan) and runs each for N seconds (default 60), then prints a line per
# target with its executions and crashes.
#   fuzz/run.sh [seconds] [target ...]
# BUILD (default build/fuzz in this tree) and JOBS (processes per target,
# default 1) may be set.
#
# What a run finds is kept in the repository's folders, to be committed:
# every input that broke a target goes into fuzz/crashes/<target>/ (the test
# command replays those from then on, so commit them with the fix). The
# working corpus grows in $BUILD/corpus/<target>/ from run to run; with
# KEEP_SEEDS=1 the inputs of it that reach code the seeds do not are merged
# into fuzz/seeds/<target>/ as well (often hundreds of files: look before
# committing them). The test command never explores: it replays fuzz/seeds
# and fuzz/crashes only (fuzz/replay.sh).
set -eu
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/fuzz}
JOBS=${JOBS:-1}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVX_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR="${VX_WERROR:-OFF}" >/dev/null
TARGETS=${*:-$(cd "$ROOT/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')}
cmake --build "$BUILD" -j "${VX_JOBS:-$(nproc)}" --target $TARGETS >"$BUILD/build.log" 2>&1 ||
  { grep -v '^\[[0-9]*/[0-9]*\] ' "$BUILD/build.log"; echo "The fuzz build failed ($BUILD/build.log)."; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
summary="$BUILD/summary-$$.txt"  # runs side by side keep their own
printf '%-24s %8s %12s %8s %10s %10s\n' target seconds executions crashes hangs/ooms "new seeds" >"$summary"
status=0
for t in $TARGETS; do
  corpus="$BUILD/corpus/$t"
  crashes="$ROOT/fuzz/crashes/$t"
  seeds="$ROOT/fuzz/seeds/$t"
  mkdir -p "$corpus" "$crashes" "$seeds"
  max_len=4096
  case "$t" in
    fat12_image_fuzz|read_disk_fuzz) max_len=20000 ;;
    container_fuzz) max_len=400000 ;;
    scp_fuzz|hfe_fuzz) max_len=80000 ;;
  esac
  seeds_before=$(ls "$seeds" | wc -l)
  log="$BUILD/$t.log"
  echo "== $t: $SECONDS_EACH s (log: $log)"
  start=$(date +%s)
  # Fork mode goes on after a crash, so that every run takes its time.
  "$BUILD/fuzz/$t" -fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$SECONDS_EACH" -max_len=$max_len -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" "$seeds" >"$log" 2>&1 || true
  took=$(( $(date +%s) - start ))
  # The last progress line of fork mode: "#N: cov: ... oom/timeout/crash: O/T/C ...".
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)
  execs=$(printf '%s\n' "$last" | sed -n 's/^#\([0-9]*\):.*/\1/p')
  otc=$(printf '%s\n' "$last" | sed -n 's|.*oom/timeout/crash: \([0-9]*\)/\([0-9]*\)/\([0-9]*\).*|\1 \2 \3|p')
  set -- ${otc:-0 0 0}
  ooms=$1 hangs=$2 crashed=$3
  # What reached new code goes into the seeds when asked, only what adds to them.
  if [ "${KEEP_SEEDS:-0}" = 1 ]; then
    "$BUILD/fuzz/$t" -merge=1 -max_len=$max_len "$seeds" "$corpus" >>"$log" 2>&1 || true
  fi
  new_seeds=$(( $(ls "$seeds" | wc -l) - seeds_before ))
  printf '%-24s %8s %12s %8s %10s %10s\n' "$t" "$took" "${execs:-0}" "$crashed" \
    "$((hangs + ooms))" "$new_seeds" >>"$summary"
  if [ "$crashed" -gt 0 ] || [ "$hangs" -gt 0 ] || [ "$ooms" -gt 0 ]; then
    status=1
    grep -E 'invariant failed|ERROR: |SUMMARY: ' "$log" | sort | uniq -c | head -n 20
  fi
  rmdir "$crashes" "$seeds" 2>/dev/null || true
  # Scratch folders of the disk targets left behind when a run aborted: only
  # those whose process is gone (other runs may be going on beside this one).
  for d in /dev/shm/vx-fuzz-* /tmp/vx-fuzz-*; do
    [ -e "$d" ] || continue
    pid=${d##*-}
    pid=${pid%%.*}  # the image of the diskette target is <pid>.img
    kill -0 "$pid" 2>/dev/null || rm -rf "$d"
  done
done
echo
cat "$summary"
[ $status -eq 0 ] || echo "Inputs that broke a target are in fuzz/crashes/<target>/."
exit $status
