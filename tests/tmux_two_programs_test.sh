#!/usr/bin/env bash
# Two programs on one catalogue, each in a window of its own (tmux, 80x25).
# Window one starts VX7-READ and hands over to VX7-CAT (a real execv): the
# catalogue stays locked through the hand-over. Window two starts VX7-READ,
# is told that VX7-CAT holds the catalogue, looks at it (the disk names) and
# is refused an add; then VX7-CAT started there waits, is told when window
# one's VX7-CAT has handed over to VX7-SORT, and goes on by itself as soon
# as that has ended. Nothing is written meanwhile.
#
#   tests/tmux_two_programs_test.sh BUILD_DIR
#
# Exit status 0 when it passes, 1 when it fails, 77 when tmux is missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
export LC_ALL=C.UTF-8

build=$(cd "${1:?usage: tmux_two_programs_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

vx_need_tools tmux
for p in vx7-read vx7-cat vx7-sort; do
  [ -x "$build/$p" ] || { echo "FAIL: $build/$p is not built"; exit 1; }
done

vx_tmux_work vxtwo one two
# ---- The package folder: the two programs, parameters and a catalogue -----
pkg="$work/pkg"
mkdir -p "$pkg"
cp "$src/package/VX7-PGM.DTA" "$pkg/"
cp "$build/vx7-read" "$pkg/VX7-READ.EXE"
cp "$build/vx7-cat" "$pkg/VX7-CAT.EXE"
cp "$build/vx7-sort" "$pkg/VX7-SORT.EXE"
record() {  # file(12) disk(8) category(10) description(36) date(8) size(6)
  printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' "$1" "$2" "$3" "$4" "$5" "$6"
}
{
  record "WORK" "WORK" "Vol. Name" "" "03/05/85" "0"
  record "SORT    .EXE" "WORK" "" "" "03/05/85" "1900"
  printf '\\\032%78s\r\n' ""
} >"$pkg/VX7-FILE.DTA"
printf '1\r\n2\r\n"WORK     Double-Sided 9-sect 350K free    1    2"\r\n' >"$pkg/VX7-FILE.DT2"
cp "$pkg/VX7-FILE.DTA" "$work/before.dta"
cp "$pkg/VX7-FILE.DT2" "$work/before.dt2"

# ---- Two terminals -----------------------------------------------------------
vx_tmux_shell one "$pkg"
vx_tmux_shell two "$pkg"
screen() { tmux -L "$sock" capture-pane -p -t "$1"; }
wait_for() {  # window, text
  vx_wait_for_text "$sock" "$1" "$2" || fail "window $1 never showed: $2"
}
# Each key is read by the program before the next is sent.
key() { vx_send_keys "$sock" "$@" || fail "window $1 never took the keys: ${*:2}"; }

# Window one: VX7-READ, its help page, the menu, option 2: VX7-CAT takes over.
key one "./VX7-READ.EXE; echo ONE-DONE-\$?" Enter
wait_for one "to continue."
key one Enter
wait_for one "Select an option."
# The lock file VX7-READ holds, kept open here: were it let go and made anew
# at the hand-over (a moment in which another program could take it), the
# file under its name would no longer be this one.
lock="$pkg/.VX7-FILE.DTA.vx-lock"
[ -f "$lock" ] || fail "VX7-READ holds no lock file"
exec 9<"$lock"
key one 2
wait_for one "Hold  [Alt]  and press key"
[ "$(stat -L -c %i "/proc/$$/fd/9")" = "$(stat -c %i "$lock")" ] ||
  fail "the lock was let go at the hand-over"
exec 9<&-
# The process VX7-READ became by its execv: the shell's child in window one.
cat_pid=$(pgrep -P "$(tmux -L "$sock" display -p -t one '#{pane_pid}')" | head -1 || true)

# Window two: VX7-READ finds the catalogue held by VX7-CAT.
key two "./VX7-READ.EXE; echo TWO-DONE-\$?" Enter
wait_for two "VX7-FILE.DTA is in use by VX7-CAT (process "
[ -z "$cat_pid" ] || wait_for two "VX7-CAT (process $cat_pid)"
wait_for two "L  Look at the catalog without changing it"
key two L
wait_for two "to continue."
key two Enter
wait_for two "Select an option."
key two 6
wait_for two "Names of Disks in Catalog"
wait_for two "WORK"
key two Enter
wait_for two "Select an option."
key two 1
wait_for two "it can only be looked at until that program ends."
key two Enter
wait_for two "Select an option."
key two Q
wait_for two "TWO-DONE-0"

# Window two again: VX7-CAT waits for window one's VX7-CAT.
key two "./VX7-CAT.EXE; echo CAT-DONE-\$?" Enter
wait_for two "W  Wait until it is free"
key two W
wait_for two "Waiting for VX7-CAT (process"
[ "$(cat "$pkg/VX7-FILE.DTA")" = "$(cat "$work/before.dta")" ] || fail "the record file changed"
[ "$(cat "$pkg/VX7-FILE.DT2")" = "$(cat "$work/before.dt2")" ] || fail "the index changed"

# Window one hands over to VX7-SORT, which holds the catalogue on at its
# menu: window two is told so, by that program's name.
key one M-q
wait_for one "4  Resume"
key one 2
wait_for one "8  Return to DOS"
wait_for two "Waiting for VX7-SORT (process"
[ -z "$cat_pid" ] || wait_for two "Waiting for VX7-SORT (process $cat_pid)"
# Window one leaves VX7-SORT: window two's VX7-CAT goes on by itself.
key one 8
wait_for one "ONE-DONE-0"
wait_for two "Hold  [Alt]  and press key"
key two M-q
wait_for two "4  Resume"
key two 3
wait_for two "CAT-DONE-0"

# No program holds the catalogue now, and none left its lock file.
[ ! -e "$pkg/.VX7-FILE.DTA.vx-lock" ] || fail "a lock file was left: $(cat "$pkg/.VX7-FILE.DTA.vx-lock")"
[ "$(cat "$pkg/VX7-FILE.DTA")" = "$(cat "$work/before.dta")" ] || fail "the record file changed"

echo "PASS: two programs on one catalogue in tmux"
