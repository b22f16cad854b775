#!/usr/bin/env bash
# The pace of the PC, case by case, timed in a real terminal (tmux, 80x25)
# from a log of every byte the programs send, with the time each piece
# arrived (tmux pipe-pane into tests/timed_bytes.pl). With "pace = 3" only
# text drawn and not seen yet is kept, and only when the program clears it
# or leaves its page:
#   - each program's start shows its first question at once (no blank kept);
#   - a hand-over keeps the text of the program before for the pace, once
#     (START's title, READ's "LOADING DATA..."), and the next program's
#     first question follows at once;
#   - option 7 of VX7-READ without VX7-SORT keeps "LOADING DATA..." once,
#     not again for each drive it tries;
#   - VX7-SORT's report of 200 disks to the screen, a page for each disk and
#     no pause, keeps none of its pages.
# Each case runs again with a key typed 0.3 s into it: a key typed once the
# question is up is taken; a key typed during a hold ends it, and the next
# question treats it as that question treats keys typed ahead (VX7-READ's
# questions empty the type-ahead, VX7-CAT's first drops the one key waiting,
# a key during a report is the report's interruption). Times are printed as
# a table; bounds are generous, and only where a bound is the point.
#
#   tests/tmux_pace_cases_test.sh BUILD_DIR
#
# Exit status 0 when it passes, 1 when it fails, 77 when tmux or perl's
# Time::HiRes are not installed (skipped).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: tmux_pace_cases_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vx_need_tools tmux cmake perl
perl -MTime::HiRes -e1 2>/dev/null || { echo "SKIP: perl's Time::HiRes is not installed"; exit 77; }

vx_tmux_work vxcases cases
cmake --install "$build" --prefix "$work/prefix" >/dev/null
home="$work/volarix"
VOLARIX_HOME="$home" "$work/prefix/bin/volarix" setup >/dev/null 2>&1 || fail "volarix setup failed"
printf 'A: = disks/UTILS1.IMG\nB: = disks/GAMES.IMG\nsound = off\npace = 3\n' >"$home/volarix.cfg"

# A catalogue of 200 disks (the most there can be), each its volume name and
# one file, laid out by hand: records of 82 bytes, the index with its counts.
record() { printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' "$1" "$2" "$3" "$4" "$5" "$6"; }
{
  for i in $(seq 1 200); do
    d=$(printf 'DISK%03d' "$i")
    record "$d" "$d" "Vol. Name" "" "03/05/85" "0"
    record "$(printf 'FILE%04d.COM' "$i")" "$d" "" "" "03/05/85" "1900"
  done
  printf '\\\032%78s\r\n' ""
} >"$home/VX7-FILE.DTA"
{
  printf '200\r\n400\r\n'
  for i in $(seq 1 200); do
    printf '"DISK%03d  Double-Sided 9-sect 350K free%5d%5d"\r\n' "$i" $((2 * i - 1)) $((2 * i))
  done
} >"$home/VX7-FILE.DT2"

vx_tmux_shell cases "$home" "PS1='$ '"
screen() { tmux -L "$sock" capture-pane -p -t cases; }
log="$work/bytes.log"
tmux -L "$sock" pipe-pane -t cases -o "perl '$src/tests/timed_bytes.pl' '$log'"

wait_for() { vx_wait_for_text "$sock" cases "$1" || fail "the screen never showed: $1"; }
key() { vx_send_keys "$sock" cases "$@" || fail "the program never took the keys: $*"; }
now() { date +%s.%N; }
run() {  # a command line typed at the shell prompt; it ends with END-<status>
  tmux -L "$sock" send-keys -t cases "clear; $1; echo END-\$?" Enter
}
ended() { wait_for "END-0"; }

# ---- Times from the byte log -----------------------------------------------
# The times after FROM at which the texts came into view ("=" and bytes: the
# bytes arrived), once all of them have.
times_from() {  # from, text...
  local out
  arrived() {
    out=$(perl "$src/tests/screen_times.pl" "$log" "$@" | cut -d' ' -f1)
    ! grep -q '^-' <<<"$out"
  }
  vx_until arrived "$@" || { echo "the byte log never brought: ${*:2}"; return 1; }
  echo $out
}
seconds() { perl -e 'printf "%.2f", $ARGV[1] - $ARGV[0]' "$1" "$2"; }
# within VALUE LOW HIGH
within() { perl -e 'exit !($ARGV[0] >= $ARGV[1] && $ARGV[0] < $ARGV[2])' "$@"; }
table=()
broken=()
# figure CASE SECONDS LOW HIGH: a line of the table, and a failure unless
# the time lies in [LOW, HIGH).
figure() {
  table+=("$(printf '%-46s %7s s   [%s, %s)' "$1" "$2" "$3" "$4")")
  within "$2" "$3" "$4" || broken+=("$1: $2 s, not in [$3, $4)")
}
# The time from a text (or bytes) to another, both after FROM.
between() {  # from, first, then
  local t
  t=$(times_from "$1" "$2" "$3") || { echo "$t"; return 1; }
  t=($t)
  seconds "${t[0]}" "${t[1]}"
}
# timed CASE LOW HIGH FROM FIRST THEN: the time between, as a figure.
timed() {
  local d
  d=$(between "$4" "$5" "$6") || fail "$d"
  figure "$1" "$d" "$2" "$3"
}
# Sets $shown to the time a text came into view after FROM.
shown_at() {  # from, text
  shown=$(times_from "$1" "$2") || fail "$shown"
}
# Types keys 0.3 s into a case (from the time given), and says when.
type_into() {  # since, keys...
  local since=$1
  shift
  perl -MTime::HiRes=time,sleep -e 'my $d = $ARGV[0] + 0.3 - time; sleep($d) if $d > 0' "$since"
  local at
  at=$(now)
  tmux -L "$sock" send-keys -t cases "$@"
  echo "$at"
}
# Text the screen shows once the program waits for a key again.
settled_shows() {
  vx_until vx_pane_waits "$sock" cases || fail "the program never waited"
  screen | grep -qF -- "$1"
}

# ---- Each program's start: the first question at once ----------------------
# A start shows nothing before its first question but a blank: the question
# comes at once. A key typed 0.3 s after the program was started comes once
# the question is up, and is the question's.
start_case() {  # program, its first question, a key that answers it, what that shows
  local from sent
  from=$(now)
  run "./$1.EXE"
  timed "$1 starts: first question" 0 1 "$from" $'=\e[?1049h' "$2"
  key "$3"
  wait_for "$4"
  quit_from "$1"
  from=$(now)
  run "./$1.EXE"
  sent=$(type_into "$from" "$3")
  timed "$1 starts, key at 0.3 s: first question" 0 1 "$from" $'=\e[?1049h' "$2"
  shown_at "$from" "$2"
  if within "$shown" 0 "$sent"; then
    wait_for "$4"
  else
    # A machine slow enough to start the program later than the key came:
    # the key was typed ahead, and the question's own rule applies.
    table+=("  ($1: the key came before the question, typed ahead)")
    settled_shows "$4" || key "$3"
    wait_for "$4"
  fi
  quit_from "$1"
}
quit_from() {
  case "$1" in
    VX7-READ) key Q ;;
    VX7-CAT) key 3 ;;
  esac
  ended
}
start_case VX7-READ "to continue." Enter "Select an option."
start_case VX7-SORT "Press any key during printing" 8 "END-0"

# VX7-CAT draws "LOADING DATA..." while it reads the catalogue, and leaves
# that page for its entry screen: text not seen yet, kept once. A key typed
# 0.3 s into it ends that; VX7-CAT's first question drops the one key
# waiting, and takes the next.
from=$(now)
run "./VX7-CAT.EXE"
timed "VX7-CAT starts: LOADING DATA..., question" 2.5 4.5 "$from" "LOADING DATA..." "Hold  [Alt]"
timed "VX7-CAT starts: blank before LOADING DATA..." 0 1 "$from" $'=\e[?1049h' "LOADING DATA..."
key M-q
wait_for "4  Resume"
quit_from VX7-CAT
from=$(now)
run "./VX7-CAT.EXE"
shown_at "$from" "LOADING DATA..."
type_into "$shown" M-q M-q >/dev/null
wait_for "4  Resume"
timed "VX7-CAT starts, two keys at 0.3 s: quit menu" 0 1.5 "$from" "LOADING DATA..." "4  Resume"
quit_from VX7-CAT

# ---- A hand-over: START's title kept once, then VX7-READ at once ------------
start_to_read() {  # the key typed 0.3 s into the title, or none
  local from
  run "./VX7-START.EXE"
  wait_for "t o   c o n t i n u e"
  key Enter
  wait_for "D o   y o u   w i s h"
  from=$(now)
  if [ -z "${1:-}" ]; then
    key n
    timed "VX7-START's title, then VX7-READ's question" 2.5 4.5 \
      "$from" "V O L A R I X" "to continue."
  else
    tmux -L "$sock" send-keys -t cases n
    shown_at "$from" "V O L A R I X"
    type_into "$shown" "$1" >/dev/null
    timed "VX7-START's title, key at 0.3 s: VX7-READ's" 0 1.5 \
      "$from" "V O L A R I X" "to continue."
    # The question empties the type-ahead: the key that ended the hold is
    # not its answer.
    settled_shows "to continue." || fail "VX7-READ took a key typed during the title"
  fi
  key Enter
  wait_for "Select an option."
}
start_to_read
key Q
ended
start_to_read Enter

# ---- A hand-over: READ's "LOADING DATA..." kept once, then VX7-CAT ------------
# VX7-CAT draws the same words in the same place: they were seen.
read_to_cat() {  # the keys typed 0.3 s into "LOADING DATA...", or none
  local from
  from=$(now)
  tmux -L "$sock" send-keys -t cases 2
  if [ $# -eq 0 ]; then
    timed "VX7-READ option 2, then VX7-CAT's question" 2.5 4.5 \
      "$from" "LOADING DATA..." "Hold  [Alt]"
    key M-q
  else
    shown_at "$from" "LOADING DATA..."
    type_into "$shown" "$@" >/dev/null
    wait_for "4  Resume"
    timed "VX7-READ option 2, two keys at 0.3 s: VX7-CAT's" 0 1.5 \
      "$from" "LOADING DATA..." "4  Resume"
  fi
  wait_for "4  Resume"
  key 1  # back to VX7-READ
  wait_for "to continue."
  key Enter
  wait_for "Select an option."
}
read_to_cat
read_to_cat M-q M-q

# ---- Option 7 without VX7-SORT: "LOADING DATA..." kept once -----------------
# Each drive tried draws the same words again: they go at once.
option_seven() {  # the key typed 0.3 s into it, or none
  local from
  mv "$home/VX7-SORT.EXE" "$work/VX7-SORT.EXE"
  from=$(now)
  tmux -L "$sock" send-keys -t cases 7
  if [ -z "${1:-}" ]; then
    timed "VX7-READ option 7 without VX7-SORT: question" 2.5 4.5 \
      "$from" "LOADING DATA..." "Which drive is VX7-SORT on?"
  else
    shown_at "$from" "LOADING DATA..."
    type_into "$shown" "$1" >/dev/null
    timed "VX7-READ option 7 without VX7-SORT, key at 0.3 s" 0 1.5 \
      "$from" "LOADING DATA..." "Which drive is VX7-SORT on?"
  fi
  wait_for "Which drive is VX7-SORT on?"
  mv "$work/VX7-SORT.EXE" "$home/VX7-SORT.EXE"
  key Escape
  wait_for "Select an option."
}
option_seven
option_seven x

# ---- VX7-SORT's report of 200 disks to the screen, no pause ------------------
from=$(now)
key 7
timed "VX7-READ option 7, then VX7-SORT's question" 2.5 4.5 \
  "$from" "LOADING DATA..." "Press any key during printing"
report() {  # the key typed 0.3 s into the report, or none
  local from
  wait_for "Press any key during printing"
  key 3
  wait_for "to START with"
  key Enter
  key Enter
  wait_for "Name of data file"
  key Enter
  asked_for_drive() { screen | grep -qF "Which drive has" || screen | grep -qF "To screen"; }
  vx_until asked_for_drive || fail "VX7-SORT asked neither for the drive nor where to"
  if screen | grep -qF "Which drive has"; then key C; fi
  wait_for "To screen"
  key 2
  wait_for "Pause for each screen?"
  key N
  wait_for "Skip to top of next page"
  from=$(now)
  tmux -L "$sock" send-keys -t cases 3
  if [ -z "${1:-}" ]; then
    timed "VX7-SORT report of 200 disks, a page each" 0 30 "$from" "" "DONE"
    wait_for "DONE"
    key Enter
  else
    # The report is drawn long before 0.3 s have gone: the key answers the
    # question after it. Had the report still been drawing, the key would
    # be its interruption, and only that.
    shown_at "$from" "Disk File Catalog"
    type_into "$shown" "$1" >/dev/null
    menu_or_break() {
      screen | grep -qF "Press any key during printing" || screen | grep -qF "1-Continue  2-Start"
    }
    vx_until menu_or_break || fail "the key typed after the report went nowhere"
    if screen | grep -qF "1-Continue  2-Start"; then
      table+=("  (the report was still drawing at 0.3 s: the key interrupted it)")
      key 1
      wait_for "DONE"
      key Enter
    else
      table+=("  (report, key at 0.3 s: the question after it took the key)")
    fi
  fi
}
report
report Enter
wait_for "Press any key during printing"
key 8
ended

echo "Times (pace = 3 s), each with its bounds:"
printf '  %s\n' "${table[@]}"
if [ ${#broken[@]} -gt 0 ]; then
  fail "$(printf '%s; ' "${broken[@]}")"
fi
echo "PASS: only unseen text is kept, once; every start, hand-over, retry and report page at once"
