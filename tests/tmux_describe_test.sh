#!/usr/bin/env bash
# VX7-CAT in a real terminal (tmux, 80x25): started in a package folder that
# holds a small catalogue, it shows the entry screen with the PC's arrows,
# takes a category by number and a description, typed and pasted, writes
# the records, finds a file with Alt-F (Alt sent as the terminal sends it)
# and leaves through the leave menu to the shell; the terminal must be left
# as it was found.
#
#   tests/tmux_describe_test.sh BUILD_DIR
#
# Exit status 0 when it passes, 1 when it fails, 77 when tmux is missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
export LC_ALL=C.UTF-8

build=$(cd "${1:?usage: tmux_describe_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe="$build/vx7-cat"

vx_need_tools tmux
[ -x "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }

vx_tmux_work vxcat cat
# ---- The package folder ------------------------------------------------------
pkg="$work/pkg"
mkdir -p "$pkg"
cp "$src/package/VX7-PGM.DTA" "$pkg/"
record() {  # file(12) disk(8) category(10) description(36) date(8) size(6)
  printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' "$1" "$2" "$3" "$4" "$5" "$6"
}
{
  record "WORK" "WORK" "Vol. Name" "" "03/05/85" "0"
  record "SORT    .EXE" "WORK" "" "" "03/05/85" "1900"
  record "NOTES   .TXT" "WORK" "" "" "03/06/85" "24"
  printf '\\\032%78s\r\n' ""
} >"$pkg/VX7-FILE.DTA"
printf '1\r\n3\r\n"WORK     Double-Sided 9-sect 350K free    1    3"\r\n' >"$pkg/VX7-FILE.DT2"
cp "$pkg/VX7-FILE.DTA" "$work/before.dta"

# ---- The terminal ----------------------------------------------------------
vx_tmux_shell cat "$pkg"
screen() { tmux -L "$sock" capture-pane -p -t cat; }
tmux -L "$sock" send-keys -t cat "stty -a > ../before.stty; '$exe'; echo DONE-\$?; stty -a > ../after.stty" Enter

wait_for() { vx_wait_for_text "$sock" cat "$1" || fail "the screen never showed: $1"; }
row() { printf '%-80s' "$(screen | sed -n "${1}p")"; }
expect_row() {  # row, column, text (columns count characters, as on the PC)
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || fail "row $1 column $2 should read '$3' but reads '$line'"
}
# Each key is read by the program before the next is sent.
key() { vx_send_keys "$sock" cat "$@" || fail "the program never took the keys: $*"; }

wait_for "Hold  [Alt]  and press key"
expect_row 12 1 " File Name      Disk     Size   Category"
expect_row 14 1 "WORK          WORK          0  Vol. Name"
# The edit keys with the PC's arrows (characters 26 and 27) as the terminal
# shows them.
expect_row 24 10 "Edit keys:  →  ←  Ctrl→  Ctrl←  Home  End"

# Record 2: category 2 by number, a description, Enter: written.
key PageDown
wait_for "SORT    .EXE"
key 2 Enter
key -l "Sorts lines"
key Enter
wait_for "NOTES   .TXT"

# Record 3: a description pasted, its DOS line break (CR LF, which tmux
# sends as CR CR) one blank; the proposed description cleared first.
key 2 Enter
key C-End
tmux -L "$sock" set-buffer -- $'line two\r\nthree'
before=$(vx_pane_reads "$sock" cat)
tmux -L "$sock" paste-buffer -p -t cat
vx_until vx_keys_taken "$sock" cat "$before" || fail "the paste was never read"
expect_row 14 44 "line two three "
key Enter
wait_for "LAST FILE"

# Alt-F: find SORT and use it.
key M-f
wait_for "Enter all or part of file name:"
key -l "sort"
key Enter
wait_for "Use this one"
key u
expect_row 14 1 "SORT    .EXE  WORK       1900"

# Alt-Q, then 3: back to the shell.
key M-q
wait_for "4  Resume"
key 3
wait_for "DONE-0"
vx_wait_for_file "$work/after.stty" || fail "$work/after.stty was never written"

[ "$(tmux -L "$sock" display -p -t cat '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tmux -L "$sock" display -p -t cat '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
cmp -s "$work/before.stty" "$work/after.stty" || fail "terminal modes differ"

# Only records 2 and 3 changed, to exactly these bytes.
want=$(
  record "WORK" "WORK" "Vol. Name" "" "03/05/85" "0"
  record "SORT    .EXE" "WORK" "Utility" "Sorts lines" "03/05/85" "1900"
  record "NOTES   .TXT" "WORK" "Utility" "line two three" "03/06/85" "24"
  printf '\\\032%78s\r\n' ""
)
[ "$(cat "$pkg/VX7-FILE.DTA")" = "$want" ] || fail "the record file is not as expected: $(od -c "$pkg/VX7-FILE.DTA" | head -20)"

echo "PASS: VX7-CAT in tmux"
