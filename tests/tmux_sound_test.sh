#!/usr/bin/env bash
# The title of VX7-START as it is heard, in a real terminal (tmux, 80x25):
#  1. with "sound = wav:title.wav" the tones land in the file; sox measures
#     each one's frequency and time (tests/wav_tones.sh) against the title's
#     score, and the file's length holds the pauses between them;
#  2. where no sound device answers, the title still takes the tones' time.
#
#   tests/tmux_sound_test.sh BUILD_DIR
#
# Exit status 0 when both pass, 1 when one fails, 77 when tmux or sox is
# missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: tmux_sound_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe="$build/vx7-start"

vx_need_tools tmux sox
[ -x "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }

vx_tmux_work vxsound none
session=none
screen() { tmux -L "$sock" capture-pane -p -t "$session"; }
shows() { screen | grep -qF -- "$1"; }
wait_for() { vx_until shows "$1" || fail "the screen never showed: $1"; }

# A run of the title in folder $1 with the environment words after it; the
# seconds from its start to the prompt go to $1/took.
run_title() {
  local dir=$1
  shift
  session=$(basename "$dir")
  vx_panes=("$session")
  local start
  start=$(date +%s.%N)
  tmux -L "$sock" -f /dev/null new-session -d -s "$session" -x 80 -y 25 -c "$dir" \
    "env TERM=xterm-256color $* '$exe'; sleep 600"
  tmux -L "$sock" set-option -t "$session" status off >/dev/null
  wait_for "c o n t i n u e"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f\n", b - a}' >"$dir/took"
}

# ---- 1. The title into a WAV file -------------------------------------------
mkdir -p "$work/wav"
printf 'sound = wav:title.wav\n' >"$work/wav/volarix.cfg"
run_title "$work/wav"
screen | grep -qF "P R O G R A M" || fail "the title is not on the screen"
[ -s "$work/wav/title.wav" ] || fail "no title.wav was written"

# The title's score, one clock tick being 1/18.2 s: 311, 392 and 467 Hz as
# the letters move, then 467, 424, 392 and 349 Hz as the word is completed
# (the two 467 Hz tones follow each other with only a letter printed
# between: one tone of two ticks), 311 Hz for two ticks under "PROGRAM" and
# 37 Hz for 20 ticks.
expected="311 0.0549
392 0.0549
467 0.1099
424 0.0549
392 0.0549
349 0.0549
311 0.1099
37 1.0989"
measured=$(bash "$src/tests/wav_tones.sh" "$work/wav/title.wav")
[ "$(wc -l <<<"$measured")" = 8 ] ||
  fail "the WAV should hold 8 tones, sox found: $(tr '\n' ';' <<<"$measured")"
paste -d' ' <(echo "$expected") <(echo "$measured") | while read -r hz secs got_hz got_secs; do
  awk -v a="$hz" -v b="$got_hz" -v s="$secs" -v t="$got_secs" \
    'BEGIN {d = a - b; e = s - t; exit !(d < 1.5 && d > -1.5 && e < 0.0006 && e > -0.0006)}' ||
    fail "a tone of $hz Hz for $secs s was measured as $got_hz Hz for $got_secs s"
done
# From the first tone to the end of the last: the tones (29 ticks, 1.593 s)
# and the pauses between them (600 + 600 + 4 x 300 + 1000 ms).
length=$(sox "$work/wav/title.wav" -n stat 2>&1 | awk '/^Length/ {print $3}')
awk -v l="$length" 'BEGIN {exit !(l >= 4.99 && l < 6)}' ||
  fail "the WAV lasts $length s, the title 4.993 s"
echo "title.wav: $(tr '\n' ';' <<<"$measured") length $length s"

# ---- 2. No sound device: silent, in time -------------------------------------
# An empty ALSA configuration has no device at all.
mkdir -p "$work/silent"
printf '# sound = on\n' >"$work/silent/volarix.cfg"
run_title "$work/silent" ALSA_CONFIG_PATH=/dev/null
took=$(cat "$work/silent/took")
awk -v t="$took" 'BEGIN {exit !(t >= 4.95)}' ||
  fail "the silent title took $took s; its tones and pauses take 4.993 s"
screen | grep -qi "alsa" && fail "ALSA's messages reached the screen"
echo "silent title: $took s"
echo "PASS"
