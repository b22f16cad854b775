#!/usr/bin/env bash
# The road a newcomer takes, in a real terminal (tmux, 80x25): the README's
# run command installs the package, makes a fresh package folder and starts
# VX7-START in it: the title, the guide read page by page, then VX7-READ;
# begin a new catalogue, read the demo diskette in A:, add it, list its
# files (option 5), list the disk names (option 6); VX7-CAT describes a
# file and goes on to VX7-SORT, which lists the catalogue on the screen and
# returns to VX7-READ; quit. The terminal must be left as it was found. A
# second run skips the guide and finds the catalogue the first one made.
# Last, option 2 of VX7-READ hands over to a stand-in VX7-CAT.EXE, which
# must really start, and find the terminal handed over as it was.
#
#   tests/tmux_road_test.sh BUILD_DIR
#
# Exit status 0 when the road passes, 1 when it fails, 77 when tmux or
# mtools are not installed (skipped).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: tmux_road_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe="$build/vx7-start"

vx_need_tools tmux mformat mcopy cmake ninja
[ -x "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }

vx_tmux_work vxroad road
# ---- The package folder, made by the README's run command -----------------
# scripts/run.sh builds (nothing to do when the build is current), installs
# into the build folder, makes the package folder and starts VX7-START in it.
home="$work/volarix"
run_cmd="VOLARIX_NO_INSTALL=1 VOLARIX_HOME='$home' VOLARIX_BUILD='$build' '$src/scripts/run.sh'"

# ---- The terminal ----------------------------------------------------------
vx_tmux_shell road "$work"
tmux -L "$sock" send-keys -t road "stty -a > before.stty; $run_cmd; echo DONE-\$?; stty -a > after.stty" Enter

screen() { tmux -L "$sock" capture-pane -p -t road; }

# Waits until the screen shows the text (a fixed string).
wait_for() { vx_wait_for_text "$sock" road "$1" || fail "the screen never showed: $1"; }

# The text of one screen row (1-based), blank-padded to 80 columns (tmux
# drops trailing blanks).
row() { printf '%-80s' "$(screen | sed -n "${1}p")"; }

expect_row() {  # row, column, text
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || fail "row $1 column $2 should read '$3' but reads '$line'"
}

# Each key is read by the program before the next is sent.
key() { vx_send_keys "$sock" road "$@" || fail "the program never took the keys: $*"; }

started() {
  screen | grep -qF -- "$1" && return 0
  screen | grep -q "DONE-[0-9]" && fail "scripts/run.sh ended early"
  return 1
}
wait_for_long() {  # the first start builds what is not built yet
  VX_TMUX_WAIT=300 vx_until started "$1" || fail "the screen never showed: $1"
}

# ---- VX7-START: the title in 40 columns (each letter two terminal columns)
wait_for_long "t o   c o n t i n u e"
expect_row 10 31 "V O L A"
expect_row 12 31 "R I X F I L E"
expect_row 24 17 "p r e s s"
key Enter
wait_for "D o   y o u   w i s h"
key y
wait_for "W o u l d   y o u   l i k e   a   p r i n t o u t ?"
key n
# The guide, page by page, in 80 columns.
wait_for "to Continue"
screen_changed() { [ "$(screen)" != "$1" ]; }
guide_or_read() { screen | grep -qF -e "to Continue" -e "(Press Esc if starting a new file.)"; }
pages=0
for _ in $(seq 40); do
  if screen | grep -qF "(Press Esc if starting a new file.)"; then break; fi
  if screen | grep -qF "to Continue"; then
    pages=$((pages + 1))
    [ $pages -eq 1 ] && expect_row 1 1 "$(tr -d '\r' <"$src/package/VX7.DOC" | sed -n 1p)"
    before=$(screen)
    key Enter
    vx_until screen_changed "$before" || fail "the guide page stayed after Enter"
  else
    vx_until guide_or_read || fail "neither a guide page nor VX7-READ"
  fi
done
[ $pages -ge 2 ] || fail "the guide showed $pages pages"
[ ! -s "$home/PRINTER.PRN" ] || fail "the guide went to the printer without being asked"

# ---- VX7-READ
wait_for "Drive containing VX7-FILE:"
expect_row 12 20 "Drive containing VX7-FILE: "
expect_row 13 20 "(Press Esc if starting a new file.)"
key Escape

wait_for "to continue."
expect_row 2 29 "V O L A R I X  4.3"
expect_row 20 21 "Note: You are running under DOS 2."
key Enter

wait_for "Select an option."
expect_row 6 21 "1  Read a disk directory into the catalog"
expect_row 15 21 "Q  Quit - return to DOS."
key 1

wait_for "Which drive (A,B,etc.) has the disk to be read?"
key A

wait_for "Name or Number of disk being read:"
key Enter

wait_for "data is in drive"
key Enter

wait_for "Add to catalog?"
key Y

wait_for "Which drive (A,B,etc.) has the disk to be read?"
key Escape

wait_for "Select an option."
key 5
wait_for "Disk name:"
key Enter
wait_for "Contents of UTILS1"
screen | grep -q "^COMMAND .COM" || fail "option 5 does not list COMMAND .COM"
screen | grep -q "^LETTERS     " || fail "option 5 does not list the subdirectory"
wait_for "Print hardcopy? (Y/N)"
key N

wait_for "Select an option."
key 6
wait_for "Names of Disks in Catalog"
expect_row 4 1 "UTILS1   Double-Sided 9-sect"
key Enter

# ---- VX7-CAT: describe AUTOEXEC.BAT, then on to VX7-SORT
wait_for "Select an option."
key 2
wait_for "and press key indicated"
expect_row 14 1 "UTILS1      "    # the volume entry comes first
key NPage
wait_for "AUTOEXEC.BAT"
expect_row 14 1 "AUTOEXEC.BAT  UTILS1"
key 1 1 Enter
key C-End
key -l "Start-up commands"
key Enter
wait_for "BUDGET85.WKS"           # the next record: AUTOEXEC.BAT was written
key M-q
wait_for "4  Resume"
key 2

# ---- VX7-SORT: the catalogue by file name on the screen, back to VX7-READ
wait_for "Print VOLARIX file sorted by file name"
key 2
wait_for "sorted field to START with"
key Enter
key Enter
wait_for "Name of data file"
key Enter
key Enter
wait_for "1  To printer"
key 2
wait_for "Pause for each screen?"
key N
wait_for "When sorted field changes:"
key 1
wait_for "DONE"
screen | grep -qF "AUTOEXEC.BAT  04/02/85      58  UTILS1    Batch       Start-up commands" ||
  fail "the report does not show AUTOEXEC.BAT as VX7-CAT described it"
key Enter
wait_for "7  Return to main program"
key 7
wait_for "to continue."
expect_row 2 29 "V O L A R I X  4.3"
key Enter

wait_for "Select an option."
key Q
wait_for "DONE-0"
vx_wait_for_file "$work/after.stty" || fail "the shell never wrote the terminal modes after the run"

# ---- The terminal is left clean --------------------------------------------
[ "$(tmux -L "$sock" display -p -t road '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tmux -L "$sock" display -p -t road '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
[ "$(tmux -L "$sock" display -p -t road '#{keypad_cursor_flag}')" = 0 ] || fail "cursor keys left in application mode"
[ "$(tmux -L "$sock" display -p -t road '#{mouse_any_flag}')" = 0 ] || fail "mouse reporting left on"
cmp -s "$work/before.stty" "$work/after.stty" || fail "terminal modes differ: $(diff "$work/before.stty" "$work/after.stty" | tr '\n' ' ')"

# ---- What was written ------------------------------------------------------
index=$(tr -d '\r' <"$home/VX7-FILE.DT2")
[ "$(sed -n 1p <<<"$index")" = 1 ] || fail "the index does not count 1 disk: $index"
grep -q '^"UTILS1   Double-Sided 9-sect' <<<"$index" || fail "the index line of UTILS1 is wrong: $index"
[ "$(head -c 164 "$home/VX7-FILE.DTA" | tail -c 82)" = "$(printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' \
    AUTOEXEC.BAT UTILS1 Batch "Start-up commands" 04/02/85 58)" ] ||
  fail "record 2 is not AUTOEXEC.BAT as VX7-CAT wrote it"
records=$(sed -n 2p <<<"$index")
size=$(stat -c %s "$home/VX7-FILE.DTA")
[ "$size" -eq $(((records + 1) * 82)) ] || fail "the record file holds $size bytes for $records records and the end marker"

# ---- A second run keeps the catalogue ---------------------------------------
cp "$home/VX7-FILE.DTA" "$work/first.dta"
cp "$home/VX7-FILE.DT2" "$work/first.dt2"
rm -f "$work/after.stty"
tmux -L "$sock" send-keys -t road "clear" Enter
cleared() { ! screen | grep -q "DONE-0"; }
vx_until cleared || fail "the screen was never cleared"
tmux -L "$sock" send-keys -t road "$run_cmd; echo DONE-\$?; stty -a > after.stty" Enter
wait_for_long "p r e s s"
key Escape                     # Esc at the title: straight to VX7-READ
wait_for "to continue."        # the index is found: no question this time
expect_row 2 29 "V O L A R I X  4.3"
key Enter
wait_for "Select an option."
key 6
wait_for "Names of Disks in Catalog"
expect_row 4 1 "UTILS1   Double-Sided 9-sect"
key Enter
wait_for "Select an option."
key Q
wait_for "DONE-0"
vx_wait_for_file "$work/after.stty" || fail "the shell never wrote the terminal modes after the run"
cmp -s "$work/first.dta" "$home/VX7-FILE.DTA" || fail "the second run changed the record file"
cmp -s "$work/first.dt2" "$home/VX7-FILE.DT2" || fail "the second run changed the disk index"
cmp -s "$work/before.stty" "$work/after.stty" || fail "terminal modes differ after the second run"

# ---- The hand-over: option 2 starts VX7-CAT.EXE in VX7-READ's place -------
# A stand-in program file that says how it was started and what terminal it
# found: VX7-READ hands the terminal over as it is (raw mode, the alternate
# screen), for the program started to take over; the stand-in, no program of
# the package, gives it back itself once the test has looked.
hand="$work/handover"
mkdir -p "$hand"
cp "$src/package/VX7-PGM.DTA" "$hand/"
printf '0\r\n0\r\n' >"$hand/VX7-FILE.DT2"
cat >"$hand/VX7-CAT.EXE" <<'SCRIPT'
#!/bin/sh
stty -a > during.stty
# (the terminal is raw and does not wrap lines: the text goes at row 1)
printf '\033[2J\033[1;1HVX7-CAT STARTED with %s arguments in %s' "$#" "$(basename "$PWD")"
while [ ! -e looked ]; do sleep 0.05; done
stty "$(cat before.g)"
printf '\033[?2004l\033[?1049l'
SCRIPT
chmod +x "$hand/VX7-CAT.EXE"
rm -f "$work/after.stty"
tmux -L "$sock" send-keys -t road "clear; cd '$hand'; stty -a > before.stty; stty -g > before.g; '$build/vx7-read'; echo DONE-\$?" Enter
wait_for "to continue."
key Enter
wait_for "Select an option."
key 2
wait_for "VX7-CAT STARTED with 0 arguments in handover"
vx_wait_for_file "$hand/during.stty" || fail "the stand-in VX7-CAT never wrote the terminal modes"
grep -q -- "-icanon" "$hand/during.stty" && grep -q -- "-echo " "$hand/during.stty" ||
  fail "VX7-CAT did not find the terminal in raw mode: it was given back before execv"
[ "$(tmux -L "$sock" display -p -t road '#{alternate_on}')" = 1 ] ||
  fail "the alternate screen was left at the hand-over"
touch "$hand/looked"
wait_for "DONE-0"
[ "$(tmux -L "$sock" display -p -t road '#{alternate_on}')" = 0 ] || fail "still on the alternate screen after the stand-in"

# ---- The package folder holds copies, not links into the build -------------
for p in VX7-START VX7-READ VX7-FIND; do
  [ -f "$home/$p.EXE" ] && [ ! -L "$home/$p.EXE" ] || fail "$p.EXE is not a real copy"
done

echo "PASS: the road through VX7-START, VX7-READ, VX7-CAT and VX7-SORT in tmux"
