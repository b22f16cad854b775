#!/usr/bin/env bash
# The pace of the PC in a real terminal (tmux, 80x25), with a log of every
# byte the programs send (tmux pipe-pane). With "pace = 60" (longer than any
# wait of the test) each screen that is replaced before it was seen stays on
# view until a key ends the wait:
# the guide's last page (which waits for its key in any case), the title
# between VX7-START and VX7-READ, the list of a diskette with "Sorting file
# names", "Adding to catalog", "deleting" and "purging". Between the
# programs the terminal is handed over as it is: the log holds one switch
# to the alternate screen and one back, at the very start and end. Text
# pasted during a wait goes whole into the next field, its line break a
# blank. Last, VX7-FIND is given both its answers before it asks.
#
#   tests/tmux_pace_test.sh BUILD_DIR
#
# Exit status 0 when it passes, 1 when it fails, 77 when tmux or mtools are
# not installed (skipped).
set -euo pipefail
# Every wait gives up well before a pace of 60 seconds would end by itself:
# only a key ends one in time.
VX_TMUX_WAIT=40
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: tmux_pace_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vx_need_tools tmux mformat mcopy cmake

vx_tmux_work vxpace pace
# A package folder as the volarix command makes it, with a long pace.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
home="$work/volarix"
VOLARIX_HOME="$home" "$work/prefix/bin/volarix" setup 2>/dev/null || fail "volarix setup failed"
printf 'A: = disks/UTILS1.IMG\nB: = disks/GAMES.IMG\nsound = off\npace = 60\n' >"$home/volarix.cfg"

vx_tmux_shell pace "$home"
log="$work/bytes.log"
tmux -L "$sock" pipe-pane -t pace -o "cat >> '$log'"
tmux -L "$sock" send-keys -t pace "./VX7-START.EXE; echo DONE-\$?" Enter

screen() { tmux -L "$sock" capture-pane -p -t pace; }
wait_for() { vx_wait_for_text "$sock" pace "$1" || fail "the screen never showed: $1"; }
key() { vx_send_keys "$sock" pace "$@" || fail "the program never took the keys: $*"; }
row() { printf '%-80s' "$(screen | sed -n "${1}p")"; }
expect_row() {  # row, column, text
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || fail "row $1 column $2 should read '$3' but reads '$line'"
}
# The screen the bytes sent so far make (the log played on an 80x25 grid).
log_shows() { perl "$src/tests/screen_from_bytes.pl" "$log" "$(stat -c %s "$log")" | grep -qF -- "$1"; }
on_view() {  # on the pane, and in the bytes the terminal was sent
  wait_for "$1"
  vx_until log_shows "$1" || fail "the byte log never brought: $1"
}
# A paced screen stays until a key: it is on view now, and a key typed ends
# the wait (the key is typed ahead, and the next question drops it).
paced() {  # text that must be on view, then the key that ends the wait
  on_view "$1"
  key "$2"
}

# ---- VX7-START: the guide to its last page, then the title of the hand-over
wait_for "t o   c o n t i n u e"
key Enter
wait_for "D o   y o u   w i s h"
key y
wait_for "W o u l d   y o u   l i k e   a   p r i n t o u t ?"
key n
last_page=0
for _ in $(seq 40); do
  wait_for "to Continue"
  if screen | grep -qF "End of the guide."; then last_page=1; break; fi
  before=$(screen)
  key Enter
  changed() { [ "$(screen)" != "$before" ]; }
  vx_until changed || fail "the guide page stayed after Enter"
done
[ $last_page = 1 ] || fail "the guide's last page never waited for its key"
on_view "End of the guide."
expect_row 25 29 "Press "
key Enter
on_view "V O L A R I X"
expect_row 12 35 "V O L A R I X"
key Space

# ---- VX7-READ: a new catalogue, two diskettes read and added
wait_for "Drive containing VX7-FILE:"
key Escape
wait_for "to continue."
key Enter
wait_for "Select an option."
key 1
wait_for "Which drive (A,B,etc.) has the disk to be read?"
key A
# The list of the diskette and "Sorting file names" stay; a paste (two
# lines) ends the wait and becomes the disk's name, the line break a blank.
on_view "Sorting file names"
on_view "COMMAND .COM      03/08/85   17,792"
tmux -L "$sock" set-buffer -- $'my\ndisk'
before=$(vx_pane_reads "$sock" pace)
tmux -L "$sock" paste-buffer -p -t pace
vx_until vx_keys_taken "$sock" pace "$before" || fail "the paste was never read"
wait_for "Name or Number of disk being read:"
wait_for "MY DISK"
key Enter
wait_for "data is in drive"
key Enter
wait_for "Add to catalog?"
key Y
paced "Adding to catalog" Space
wait_for "Which drive (A,B,etc.) has the disk to be read?"
key B
paced "Sorting file names" Space
wait_for "Name or Number of disk being read:"
key G A M E S Enter
wait_for "Add to catalog?"
key Y
paced "Adding to catalog" Space
wait_for "Which drive (A,B,etc.) has the disk to be read?"
key Escape
grep -q '^"MY DISK ' "$home/VX7-FILE.DT2" || fail "the pasted name is not in the index: $(cat "$home/VX7-FILE.DT2")"

# ---- Delete GAMES, purge, quit
wait_for "Select an option."
key 4
wait_for "Disk name:"
key C-End G A M E S Enter
wait_for "(Y/N)"
key Y
paced "deleting" Space
wait_for "Select an option."
key 8
paced "purging" Space
wait_for "Select an option."
key Q
wait_for "DONE-0"

# ---- What reached the terminal ---------------------------------------------
count() { grep -aoF -- "$1" "$log" | wc -l; }
[ "$(count $'\e[?1049h')" -eq 1 ] || fail "the alternate screen was entered $(count $'\e[?1049h') times"
[ "$(count $'\e[?1049l')" -eq 1 ] || fail "the alternate screen was left $(count $'\e[?1049l') times"
# (VX7-START handed the terminal over to VX7-READ: had the hand-over left
# the alternate screen and entered it again, there would be two of each.)
[ "$(tmux -L "$sock" display -p -t pace '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"

# ---- VX7-FIND with both answers typed before it asks -------------------------
tmux -L "$sock" send-keys -t pace "clear; ./VX7-FIND.EXE; echo FOUND-\$?" Enter "VX7-FILE.DTA" Enter "command" Enter
wait_for "FOUND-0"
screen | grep -q "^MY DISK  COMMAND .COM" || fail "VX7-FIND lost an answer typed ahead"

echo "PASS: paced screens, one terminal for all programs, a paste and typed-ahead answers in tmux"
