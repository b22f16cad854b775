#!/usr/bin/env bash
# A box of diskette images in a real terminal (tmux, 80x25): drive A: holds
# a folder of images (raw ones of three sizes and an ImageDisk file); VX7-READ
# catalogues them all in one run of option 1, F12 putting the next image in
# while the terminal's title tells which one is in the drive; option 6 then
# lists every disk, and the title the terminal had comes back at the end.
#
#   tests/tmux_box_test.sh BUILD_DIR
#
# Exit status 0 when it passes, 1 when it fails, 77 when a tool is missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: tmux_box_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe="$build/vx7-read"

vx_need_tools tmux mformat mcopy dsktrans
[ -x "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }

vx_tmux_work vxbox box
# ---- The package folder and its box of images -------------------------------
export MTOOLS_SKIP_CHECK=1
mkdir -p "$work/disks"
printf 'read me\r\n' > "$work/README.TXT"
image() {  # name kb label
  mformat -C -f "$2" -v "$3" -i "$work/disks/$1" :: && mcopy -i "$work/disks/$1" "$work/README.TXT" ::
}
image ALPHA.IMG 1440 ALPHA
image BETA.IMG 720 BETA
image GAMMA.IMG 360 GAMMA
mformat -C -f 160 -v DELTA -i "$work/delta.raw" :: && mcopy -i "$work/delta.raw" "$work/README.TXT" ::
dsktrans -itype raw -otype imd -format ibm160 "$work/delta.raw" "$work/disks/DELTA.IMD" >/dev/null 2>&1
cp "$src/package/VX7-PGM.DTA" "$work/"
printf 'A: = disks/*\nsound = off\npace = 0\n' > "$work/volarix.cfg"

# ---- The terminal ----------------------------------------------------------
vx_tmux_shell box "$work"
tmux -L "$sock" set-option -t box -g allow-rename off >/dev/null 2>&1 || true
screen() { tmux -L "$sock" capture-pane -p -t box; }
title() { tmux -L "$sock" display -p -t box '#{pane_title}'; }
tmux -L "$sock" send-keys -t box "printf '\\033]2;shell title\\007'; clear" Enter
title_is() { [ "$(title)" = "$1" ]; }
vx_until title_is "shell title" || fail "the shell could not set a title: $(title)"
tmux -L "$sock" send-keys -t box "unset VOLARIX_DISK_A; '$exe'; echo DONE-\$?" Enter

wait_for() { vx_wait_for_text "$sock" box "$1" || fail "the screen never showed: $1"; }
wait_title() { vx_until title_is "$1" || fail "the title should read '$1' but reads '$(title)'"; }
row() { printf '%-80s' "$(screen | sed -n "${1}p")"; }
expect_row() {  # row, column, text
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || fail "row $1 column $2 should read '$3' but reads '$line'"
}
# Each key is read by the program before the next is sent.
key() { vx_send_keys "$sock" box "$@" || fail "the program never took the keys: $*"; }

wait_for "Drive containing VX7-FILE:"
wait_title "VOLARIX  A: ALPHA.IMG (1/4)"
key Escape
wait_for "to continue."
key Enter
wait_for "Select an option."
key 1

add_disk() {  # the label the naming prompt must propose
  wait_for "Which drive (A,B,etc.) has the disk to be read?"
  key A
  wait_for "Name or Number of disk being read:"
  expect_row 10 20 "Name or Number of disk being read: $1"
  key Enter
  if [ "$1" = ALPHA ]; then  # the first disk: the new catalogue's data disk
    wait_for "data is in drive"
    key Enter
  fi
  wait_for "Add to catalog?"
  key Y
}
add_disk ALPHA
wait_for "Which drive (A,B,etc.) has the disk to be read?"
key F12
wait_title "VOLARIX  A: BETA.IMG (2/4)"
add_disk BETA
key F12
wait_title "VOLARIX  A: DELTA.IMD (3/4)"
add_disk DELTA
key F12
wait_title "VOLARIX  A: GAMMA.IMG (4/4)"
add_disk GAMMA
wait_for "Which drive (A,B,etc.) has the disk to be read?"
key Escape

wait_for "Select an option."
key 6
wait_for "Names of Disks in Catalog"
expect_row 4 1 "ALPHA    Double-Sided 1.44M "
expect_row 5 1 "BETA     Double-Sided 720K  "
expect_row 6 1 "DELTA    Single-Sided 8-sect"
expect_row 7 1 "GAMMA    Double-Sided 9-sect"
key Enter
wait_for "Select an option."
key Q
wait_for "DONE-0"
wait_title "shell title"

index=$(tr -d '\r' <"$work/VX7-FILE.DT2")
[ "$(sed -n 1p <<<"$index")" = 4 ] || fail "the index does not count 4 disks: $index"
echo "PASS: a box of images catalogued with F12 in tmux"
