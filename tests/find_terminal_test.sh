#!/usr/bin/env bash
# VX7-FIND as a user starts it: through a pipe (answers as lines, the
# listing as lines) and in a real terminal (tmux, 80x25), on catalogues that
# end with either end marker, with matches, with none, with a dot in the
# search text, and with a listing long enough to pause. The catalogue files
# are written here byte by byte; the expected lines are laid out by hand.
#
#   tests/find_terminal_test.sh BUILD_DIR
#
# Exit status 0 when all pass, 1 when one fails, 77 when tmux is missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

build=$(cd "${1:?usage: find_terminal_test.sh BUILD_DIR}" && pwd)
exe="$build/vx7-find"
vx_need_tools tmux
[ -x "$exe" ] || { echo "FAIL: $exe is not built"; exit 1; }

vx_tmux_work vxfind find
# rec NAME12 DISK CATEGORY DESCRIPTION DATE SIZE6: one 82-byte record.
rec() { printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' "$1" "$2" "$3" "$4" "$5" "$6"; }
add_marker() { printf '\\\032%78s\r\n' ''; }
purge_marker() { printf '\032%79s\r\n' ''; }
catalogue() {
  rec "UTILS1     " UTILS1 "Vol. Name" "" "" ""
  rec "COMMAND .COM" UTILS1 System "Command processor" 03/08/83 " 17792"
  rec "README  .TXT" UTILS1 Text "Read me first" 03/05/85 "  1234"
  printf '%80s\r\n' '' | tr ' ' '/'
  rec "README  .BAS" GAMES Games "A game that reads your mind and more" 12/24/84 123456
  rec "READ    .ME " GAMES "" "" 01/01/85 "     0"
}
{ catalogue; add_marker; rec "AFTER   .END" GAMES "" "" 01/01/85 "     1"; } >"$work/CAT1.DTA"
{ catalogue; purge_marker; rec "AFTER   .END" GAMES "" "" 01/01/85 "     1"; } >"$work/CAT2.DTA"
{ for i in $(seq 1 21); do rec "$(printf 'FILE%04d.DAT' "$i")" DISK1 "" "" 03/05/85 "   100"; done
  add_marker; } >"$work/LONG.DTA"
[ "$(stat -c %s "$work/CAT1.DTA")" -eq $((8 * 82)) ] || fail "the hand-made catalogue is not 8 records"

header=' DISK     FILE NAME     SIZE     DATE     CATEGORY       DESCRIPTION'
rule='======== ============ ======= ========== ========== ========================='
q_file='Enter drive spec and file name of Volarix data file? '
q_name='ALL OR PART OF FILE NAME (press ENTER for all files)? '
txt='UTILS1   README  .TXT    1234  03/05/85  Text       Read me first            '
bas='GAMES    README  .BAS  123456  12/24/84  Games      A game that reads your mi'
me='GAMES    READ    .ME        0  01/01/85                                      '

# ---- Through a pipe ----------------------------------------------------------
pipe_case() {  # name, input, expected output
  local got status=0
  got=$(cd "$work" && printf '%b' "$2" | "$exe" 2>"$work/stderr") || status=$?
  [ "$status" -eq 0 ] || fail "pipe, $1: exit status $status ($(cat "$work/stderr"))"
  [ "$got" = "$3" ] || fail "pipe, $1: got
$got
---- expected
$3"
}
pipe_case "dot, add marker" 'cat1.dta\nreadme.\n' \
  "${q_file}cat1.dta
${q_name}readme.
$header
$rule
$txt
$bas"
pipe_case "no dot, purge marker" 'nosuch.dta\nCAT2.DTA\nread\n' \
  "${q_file}nosuch.dta
NOSUCH.DTA: file not found
${q_file}CAT2.DTA
${q_name}read
$header
$rule
$txt
$bas
$me"
pipe_case "no match" 'cat1.dta\nafter\n' \
  "${q_file}cat1.dta
${q_name}after
$header
$rule
NOT FOUND."
pipe_case "a leading dot" 'cat2.dta\n.TXT\n' \
  "${q_file}cat2.dta
${q_name}.TXT
$header
$rule
NOT FOUND."
# The input ends at the data-file question: a line on the error output, status 1.
status=0
(cd "$work" && printf 'nosuch\n' | "$exe" >/dev/null 2>"$work/stderr") || status=$?
[ "$status" -eq 1 ] || fail "an input that ends early gives status $status"
grep -q "input ended" "$work/stderr" || fail "no reason given: $(cat "$work/stderr")"

# ---- In a terminal -------------------------------------------------------------
vx_tmux_shell find "$work"

screen() { tmux -L "$sock" capture-pane -p -t find; }
row() { printf '%-80s' "$(screen | sed -n "${1}p")"; }
expect_row() {  # row, column, text
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || fail "row $1 column $2 should read '$3' but reads '$line'"
}
wait_for() { vx_wait_for_text "$sock" find "$1" || fail "the screen never showed: $1"; }
# A line typed and Enter, each read by the program before the next is sent.
type_line() {
  if [ -n "$1" ]; then vx_send_keys "$sock" find -l "$1" || fail "the program never took: $1"; fi
  vx_send_keys "$sock" find Enter || fail "the program never took Enter"
}

run_find() {  # starts VX7-FIND in the shell of the pane
  tmux -L "$sock" send-keys -t find "clear; stty -a > before.stty; '$exe'; echo DONE-\$?; stty -a > after.stty" Enter
}
check_clean() {
  vx_wait_for_file "$work/after.stty" || fail "$work/after.stty was never written"
  [ "$(tmux -L "$sock" display -p -t find '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  [ "$(tmux -L "$sock" display -p -t find '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
  cmp -s "$work/before.stty" "$work/after.stty" || fail "terminal modes differ"
  rm -f "$work/after.stty"
}

# A search with a dot on the catalogue with the add marker.
run_find
wait_for "Enter drive spec"
expect_row 1 1 "$q_file"
type_line "cat1.dta"
wait_for "ALL OR PART"
expect_row 2 1 "$q_name"
type_line "readme.t"
wait_for "DONE-0"
check_clean
# The listing is left on the terminal when the program has ended.
expect_row 1 1 "$header"
expect_row 2 1 "$rule"
expect_row 3 1 "${txt%% *}"
expect_row 3 1 "$(sed 's/ *$//' <<<"$txt")"
expect_row 4 1 "DONE-0"

# Twenty-one matches: nineteen, the pause on row 24, then the rest.
run_find
wait_for "Enter drive spec"
type_line "long.dta"
wait_for "ALL OR PART"
type_line "file"
wait_for "Continue?"
expect_row 1 1 "$header"
expect_row 3 1 "DISK1    FILE0001.DAT     100  03/05/85"
expect_row 21 1 "DISK1    FILE0019.DAT     100  03/05/85"
expect_row 22 1 "          "
expect_row 24 1 "Continue? "
type_line ""
wait_for "DONE-0"
check_clean
expect_row 1 1 "$header"
expect_row 3 1 "DISK1    FILE0020.DAT"
expect_row 4 1 "DISK1    FILE0021.DAT"
expect_row 5 1 "DONE-0"

# No match on the catalogue with the purge marker.
run_find
wait_for "Enter drive spec"
type_line "CAT2.DTA"
wait_for "ALL OR PART"
type_line "zz"
wait_for "DONE-0"
check_clean
expect_row 3 1 "NOT FOUND."

echo "PASS: VX7-FIND through a pipe and in tmux"
