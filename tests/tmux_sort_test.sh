#!/usr/bin/env bash
# VX7-SORT in a real terminal (tmux, 80x25): from VX7-READ's option 7 to a
# report sorted by disk name on the screen, a report to the printer file of
# the package, the start over after each, and back to VX7-READ with its
# menu choice 7; the terminal must be left as it was found.
#
#   tests/tmux_sort_test.sh BUILD_DIR
#
# Exit status 0 when the road passes, 1 when it fails, 77 when tmux or
# mtools are not installed (skipped).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: tmux_sort_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

vx_need_tools tmux mformat mcopy cmake ninja
for exe in vx7-read vx7-sort; do
  [ -x "$build/$exe" ] || { echo "FAIL: $build/$exe is not built"; exit 1; }
done

vx_tmux_work vxsort road
# ---- A package folder with a catalogue of two disks -------------------------
home="$work/volarix"
mkdir -p "$home"
record() {  # file(12) disk(8) category(10) description(36) date(8) size(6)
  printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' "$1" "$2" "$3" "$4" "$5" "$6"
}
{
  record "UTILS1" "UTILS1" "Vol. Name" "" "" ""
  record "FORMAT  .COM" "UTILS1" "System" "Formats disks" "03/08/83" "6912"
  record "GAMES" "GAMES" "Vol. Name" "" "" ""
  record "ZORK1   .COM" "GAMES" "Games" "Adventure" "07/01/84" "43008"
  printf '\\\032%78s\r\n' ""
} >"$home/VX7-FILE.DTA"
printf '2\r\n4\r\n"UTILS1   Double-Sided 9-sect  12K free    1    2"\r\n"GAMES    Single-Sided 8-sect   3K free    3    4"\r\n' \
  >"$home/VX7-FILE.DT2"
cp "$home/VX7-FILE.DTA" "$work/catalogue.dta"
run_cmd="VOLARIX_NO_INSTALL=1 VOLARIX_HOME='$home' VOLARIX_BUILD='$build' '$src/scripts/run.sh'"

vx_tmux_shell road "$work"
tmux -L "$sock" send-keys -t road "stty -a > before.stty; $run_cmd; echo DONE-\$?; stty -a > after.stty" Enter

screen() { tmux -L "$sock" capture-pane -p -t road; }
shows() {
  screen | grep -qF -- "$1" && return 0
  screen | grep -q "DONE-[0-9]" && fail "the programs ended early"
  return 1
}
wait_for() {  # text [seconds]
  VX_TMUX_WAIT=${2:-$VX_TMUX_WAIT} vx_until shows "$1" || fail "the screen never showed: $1"
}
row() { printf '%-80s' "$(screen | sed -n "${1}p")"; }
expect_row() {  # row, column, text
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || fail "row $1 column $2 should read '$3' but reads '$line'"
}
# Each key is read by the program before the next is sent.
key() { vx_send_keys "$sock" road "$@" || fail "the program never took the keys: $*"; }

# The run command starts VX7-START: Esc at its title goes on to VX7-READ.
wait_for "t o   c o n t i n u e" 300
key Escape
wait_for "to continue."
key Enter
wait_for "Select an option."
key 7

# ---- VX7-SORT: by disk name to the screen -------------------------------------
wait_for "Return to DOS"
expect_row 2 31 "V O L A R I X  4.3"
expect_row 9 20 "3  Print VOLARIX file sorted by disk name"
expect_row 20 16 "Press any key during printing to pause or abort."
key 3
wait_for "to START with:"
key Enter
key Enter
wait_for "Name of data file: (default is VX7-FILE.DTA):"
key Enter
wait_for "Which drive has VX7-FILE.DTA?"
key Enter
wait_for "1  To printer"
key 2
wait_for "Pause for each screen?"
key N
wait_for "When sorted field changes:"
key 2
wait_for "DONE"
expect_row 1 1 " Disk File Catalog >> Sorted by DISK NAME on "
expect_row 3 1 "  FILE NAME     DATE    SIZE     DISK     CATEGORY          DESCRIPTION"
expect_row 5 1 "GAMES                           GAMES     Vol. Name"
expect_row 6 1 "ZORK1   .COM  07/01/84   43008  GAMES     Games       Adventure"
expect_row 7 1 " "
expect_row 8 1 " "
expect_row 9 1 "FORMAT  .COM  03/08/83    6912  UTILS1    System      Formats disks"
expect_row 10 1 "UTILS1                          UTILS1    Vol. Name"
screen | sed -n 25p | grep -q "press .* to continue" || fail "no continue prompt on row 25"
key Enter

# ---- To the printer file of the package -----------------------------------------
wait_for "Return to DOS"
key 2
wait_for "to START with:"
key Enter
key Enter
wait_for "Name of data file:"
key Enter
wait_for "Which drive has"
key Enter
wait_for "1  To printer"
key 1
wait_for "When sorted field changes:"
key 1
wait_for "Use 6 (normal) or 8 lines per inch?"
key 6
wait_for "char. per inch?"
key 0
wait_for "<S>oftware control"
key P
wait_for "Pause after every page"
key N
wait_for "DONE"
key Enter
wait_for "Return to DOS"
key 7
wait_for "to continue."
key Enter
wait_for "Select an option."
key Q
wait_for "DONE-0"
vx_wait_for_file "$work/after.stty" || fail "the shell never wrote the terminal modes after the run"

# ---- The terminal is left clean, the catalogue unchanged -------------------------
[ "$(tmux -L "$sock" display -p -t road '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tmux -L "$sock" display -p -t road '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
cmp -s "$work/before.stty" "$work/after.stty" || fail "terminal modes differ"
cmp -s "$work/catalogue.dta" "$home/VX7-FILE.DTA" || fail "the catalogue was changed"

# The printout: title, empty line, header, underline, four entries, form feed.
printed="$home/PRINTER.PRN"
[ -f "$printed" ] || fail "nothing reached $printed"
[ "$(tr -cd '\f' <"$printed" | wc -c)" = 1 ] || fail "the printout should end with one form feed"
[ "$(tail -c 1 "$printed" | od -An -c | tr -d ' ')" = '\f' ] || fail "the last byte is not the form feed"
lines=$(tr -d '\f' <"$printed" | tr -d '\r')
[ "$(sed -n 3p <<<"$lines")" = "  FILE NAME     DATE    SIZE     DISK     CATEGORY               DESCRIPTION" ] ||
  fail "the column header is not the full one"
[ "$(sed -n 5p <<<"$lines" | cut -c1-12)" = "FORMAT  .COM" ] || fail "the first entry by file name is not FORMAT.COM"
[ "$(sed -n 5p <<<"$lines" | awk '{ print length($0) }')" = 90 ] || fail "a full line is not 90 characters"
echo "PASS: VX7-SORT in tmux"
