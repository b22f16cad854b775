#!/usr/bin/env bash
# Measures the tones of a WAV file with sox: the file is cut at its
# silences (50 ms or longer), and for each piece one line gives
#   FREQUENCY DURATION
# the frequency in Hz as the peak of its spectrum (taken at 4410 Hz, so a
# bin is 1.08 Hz wide; tones up to 2 kHz), the duration in seconds as the
# part of the piece at full level (a square wave is always at its full
# level: length x mean level / maximum level). The spectrum of a piece
# shorter than a quarter second is taken over its first clock tick (1/18.2
# s): tones with no pause between them make one piece, read by its first.
#
#   tests/wav_tones.sh FILE.wav
set -euo pipefail
in=${1:?usage: wav_tones.sh FILE.wav}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox "$in" "$tmp/piece.wav" silence 1 1s 0.5% 1 0.05 0.5% : newfile : restart
for piece in "$tmp"/piece*.wav; do
  [ -e "$piece" ] || continue
  stats=$(sox "$piece" -n stat 2>&1)
  length=$(awk '/^Length/ {print $3}' <<<"$stats")
  [ "$length" = 0.000000 ] && continue
  norm=$(awk '/^Mean +norm/ {print $3}' <<<"$stats")
  peak=$(awk '/^Maximum amplitude/ {print $3}' <<<"$stats")
  window=()
  awk -v l="$length" 'BEGIN {exit !(l < 0.25)}' && window=(trim 0 0.0549)
  hz=$(sox "$piece" -n "${window[@]}" rate 4410 stat -freq 2>&1 |
    awk 'NF == 2 && $1 + 0 > 0 && $2 + 0 > best {best = $2 + 0; hz = $1} END {print hz}')
  awk -v hz="$hz" -v l="$length" -v n="$norm" -v p="$peak" \
    'BEGIN {printf "%.1f %.4f\n", hz, (p > 0 ? l * n / p : 0)}'
done
