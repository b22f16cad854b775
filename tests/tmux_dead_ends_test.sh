#!/usr/bin/env bash
# Roads that once trapped a user, in a real terminal (tmux, 80x25):
#  1. VX7-READ started in a folder without VX7-PGM.DTA asks for its drive;
#     no drive has it, so Ctrl-C ends the program: the terminal is given
#     back as it was and one line says why.
#  2. A drive mapped to an image that is not there: the error screen names
#     the path and the host's reason.
#
#   tests/tmux_dead_ends_test.sh BUILD_DIR
#
# Exit status 0 when both pass, 1 when one fails, 77 when tmux is missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: tmux_dead_ends_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe="$build/vx7-read"

vx_need_tools tmux
[ -x "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }

vx_tmux_work vxdead dead
screen() { tmux -L "$sock" capture-pane -p -t dead; }
wait_for() { vx_wait_for_text "$sock" dead "$1" || fail "the screen never showed: $1"; }
row() { printf '%-80s' "$(screen | sed -n "${1}p")"; }
expect_row() {  # row, column, text
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || fail "row $1 column $2 should read '$3' but reads '$line'"
}
# Each key is read by the program before the next is sent.
key() { vx_send_keys "$sock" dead "$@" || fail "the program never took the keys: $*"; }

mkdir -p "$work/empty" "$work/pkg"
vx_tmux_shell dead "$work/empty" "PS1='$ '"

# ---- 1. No VX7-PGM.DTA on any drive ----------------------------------------
key "stty -a > ../before.stty; '$exe'; echo DONE-\$?; stty -a > ../after.stty" Enter
wait_for "Enter drive containing VX7-PGM.DTA:"
expect_row 12 20 "Enter drive containing VX7-PGM.DTA: "
key C         # the folder itself: no file there either
key Escape
key Enter
expect_row 12 20 "Enter drive containing VX7-PGM.DTA: "
key C-c
wait_for "DONE-1"
vx_wait_for_file "$work/after.stty" || fail "$work/after.stty was never written"
screen | grep -qxF "VX7-READ: VX7-PGM.DTA was not found on any drive." ||
  fail "the reason line is not on the terminal"
[ "$(tmux -L "$sock" display -p -t dead '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
[ "$(tmux -L "$sock" display -p -t dead '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
cmp -s "$work/before.stty" "$work/after.stty" ||
  fail "terminal modes differ: $(diff "$work/before.stty" "$work/after.stty" | tr '\n' ' ')"
[ -z "$(ls -A "$work/empty")" ] || fail "files were left in the folder: $(ls -A "$work/empty")"

# ---- 2. A drive whose image is not there ----------------------------------
cp "$src/package/VX7-PGM.DTA" "$work/pkg/"
printf 'A: = disks/GAMES.IMG\npace = 0\n' >"$work/pkg/volarix.cfg"
key "clear; cd ../pkg && '$exe'; echo DONE-\$?" Enter
wait_for "Drive containing VX7-FILE:"
key Escape
wait_for "to continue."
key Enter
wait_for "Select an option."
key 1
wait_for "Which drive (A,B,etc.) has the disk to be read?"
key A
wait_for "Error reading drive A:"
expect_row 12 15 "Error reading drive A:  Drive did not respond"
expect_row 14 15 "disks/GAMES.IMG: No such file or directory"
key Enter
wait_for "Which drive (A,B,etc.) has the disk to be read?"
key Escape
wait_for "Select an option."
key Q
wait_for "DONE-0"

echo "PASS: no dead ends in a real terminal"
