#!/usr/bin/env bash
# Every byte a record may hold, shown in a real terminal (tmux, 80x25): a
# catalogue whose fields hold each of the bytes 0-255, and records that
# spell escape sequences (window titles, clear screen, full reset, cursor
# moves, line ends, back spaces), listed by each program that shows record
# bytes: VX7-FIND, VX7-READ's file list and disk names, VX7-CAT's entry
# screen and its view of a file's text, VX7-SORT's report to the screen,
# `volarix find`, `volarix export` to the terminal and VX7-START's guide.
# For each one (the glyphs' places are left to the export's own tests):
#   - every byte the program sent to the terminal (tmux pipe-pane) is its
#     own: each ESC begins a sequence the screen layer writes, and no other
#     control byte (C0, DEL, C1) is there; a line end only where a program
#     that writes lines ends one;
#   - the pane shows the PC's glyph of each byte at its row and column;
#   - the pane's title is what it was.
# The catalogue and the expected glyphs come from tests/every_byte.pl (the
# record layout and the PC's character set, iconv's CP437 for 128-255).
#
#   tests/tmux_every_byte_test.sh BUILD_DIR
#
# Exit status 0 when all pass, 1 when one fails, 77 when tmux or iconv is
# missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"
export LC_ALL=C.UTF-8

build=$(cd "${1:?usage: tmux_every_byte_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bytes="$src/tests/every_byte.pl"
vx_need_tools tmux iconv perl
for exe in vx7-find vx7-read vx7-cat vx7-sort volarix-cli; do
  [ -x "$build/$exe" ] || { echo "FAIL: $build/$exe is not built"; exit 1; }
done

vx_tmux_work vxbytes bytes
# ---- The package folder: the parameters, the catalogue, a text file --------
pkg="$work/pkg"
mkdir -p "$pkg"
cp "$src/package/VX7-PGM.DTA" "$pkg/"
printf 'sound = off\npace = 0\n' >"$pkg/volarix.cfg"
perl "$bytes" catalogue "$pkg" || fail "the catalogue could not be made"
cp "$pkg/VX7-FILE.DTA" "$work/before.dta"
# Each program runs between two lines that tell its bytes in the log.
cat >"$work/run" <<'EOF'
#!/usr/bin/env bash
printf 'VX-BEGIN\n'
"$@"
status=$?
printf 'VX-END-%s\n' "$status"
EOF
chmod +x "$work/run"

vx_tmux_shell bytes "$pkg"
screen() { tmux -L "$sock" capture-pane -p -t bytes; }
title() { tmux -L "$sock" display -p -t bytes '#{pane_title}'; }
title_before=$(title)

wait_for() { vx_wait_for_text "$sock" bytes "$1" || fail "the screen never showed: $1"; }
key() { vx_send_keys "$sock" bytes "$@" || fail "the program never took the keys: $*"; }
# The lines a listing must show (every_byte.pl expect WHAT).
expect_lines() { mapfile -t want < <(perl "$bytes" expect "$1" "$pkg"); }
# Rows FIRST.. of the pane read the expected lines FROM.. (COUNT of them),
# each from column 1; trailing blanks are not told apart. The pane is read
# again until they do (its last bytes may still be on their way), and the
# first row that differs is told when the time is up.
rows_differ() {  # first_row from count: the message, or nothing
  local got i line expected
  mapfile -t got < <(screen)
  for ((i = 0; i < $3; i++)); do
    line=${got[$(($1 - 1 + i))]:-}
    expected=${want[$(($2 + i))]}
    line=${line%"${line##*[! ]}"}
    expected=${expected%"${expected##*[! ]}"}
    if [ "$line" != "$expected" ]; then
      printf "row %d should read\n'%s' but reads\n'%s'" $(($1 + i)) "$expected" "$line"
      return
    fi
  done
}
rows_match() { [ -z "$(rows_differ "$@")" ]; }
rows_are() {
  vx_until rows_match "$@" || fail "$case: $(rows_differ "$@")"
}
# Row ROW reads TEXT from column COL (columns count characters).
row_has() {
  local got line
  mapfile -t got < <(screen)
  line=${got[$(($1 - 1))]:-}
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ]
}
row_is() {  # row, column, text
  vx_until row_has "$@" || fail "$case: row $1 column $2 should read '$3' but reads '$(screen | sed -n "$1p")'"
}

# Starts a program in the pane with a log of what it sends.
start() {  # case name, command
  case=$1
  log="$work/$case.log"
  : >"$log"
  tmux -L "$sock" pipe-pane -t bytes -o "cat >> '$log'"
  tmux -L "$sock" send-keys -t bytes "clear; '$work/run' $2" Enter
}
log_ended() { grep -q "VX-END" "$log"; }
# The program has ended: its bytes hold nothing but its own, the title stayed.
finish() {
  wait_for "VX-END-0"
  vx_until log_ended || fail "$case: the log never reached the end of the program"
  tmux -L "$sock" pipe-pane -t bytes
  perl "$bytes" check "$log" || fail "$case: the terminal was sent a byte of a record"
  [ "$(title)" = "$title_before" ] || fail "$case: the pane's title became '$(title)'"
  [ "$(tmux -L "$sock" display -p -t bytes '#{alternate_on}')" = 0 ] || fail "$case: still on the alternate screen"
}

# ---- VX7-FIND: every record, in pages of 19 ------------------------------------
expect_lines find
start find "'$build/vx7-find'"
wait_for "Enter drive spec"
key -l "VX7-FILE.DTA"
key Enter
wait_for "ALL OR PART"
key Enter
shown=0
while [ $((${#want[@]} - shown)) -gt 19 ]; do
  wait_for "Continue?"
  row_is 1 1 " DISK     FILE NAME     SIZE     DATE     CATEGORY       DESCRIPTION"
  rows_are 3 "$shown" 19
  row_is 24 1 "Continue?"
  shown=$((shown + 19))
  key Enter
done
finish
# The last page stays on the terminal, under the line VX-BEGIN.
rows_are 4 "$shown" $((${#want[@]} - shown))

# ---- VX7-READ: the files of the disk BYTES (option 5), the disk names (6) ------
expect_lines read5
start read "'$build/vx7-read'"
wait_for "to continue."
key Enter
wait_for "Select an option."
key 5
wait_for "Disk name:"
key C-End
key -l "BYTES"
key Enter
# Pages of 19, then of 20 entries, each under its header.
shown=0
page=19
while :; do
  wait_for "Contents of BYTES"
  row_is 1 30 "Contents of BYTES"
  left=$((${#want[@]} - shown))
  if [ "$left" -le "$page" ]; then
    rows_are 3 "$shown" "$left"
    break
  fi
  wait_for "to continue"
  rows_are 3 "$shown" "$page"
  shown=$((shown + page))
  page=20
  key Enter
done
wait_for "Print hardcopy? (Y/N)"
key N
wait_for "Select an option."
expect_lines read6
key 6
wait_for "Names of Disks in Catalog"
# Column 1 from row 4 to row 21, then column 42.
for ((i = 0; i < ${#want[@]}; i++)); do
  if [ $i -lt 18 ]; then row_is $((4 + i)) 1 "${want[$i]}"; else row_is $((4 + i - 18)) 42 "${want[$i]}"; fi
done
key Enter
wait_for "Select an option."
key Q
finish

# ---- VX7-CAT: the record line of every record; the view of a text file ------
expect_lines cat
start cat "'$build/vx7-cat'"
wait_for "Hold  [Alt]  and press key"
for ((n = 0; n < ${#want[@]}; n++)); do
  [ $n -eq 0 ] || key PageDown
  rows_are 14 $n 1
  if [ "${want[$n]:0:12}" = "VIEW    .TXT" ]; then
    cat_lines=("${want[@]}")
    case=view
    expect_lines view
    key M-v
    wait_for "Which drive contains the disk BYTES"
    key C
    wait_for "<End of File>"
    row_is 1 22 "VIEW    .TXT   03/05/85    300 bytes"
    rows_are 3 0 ${#want[@]}
    key Enter
    want=("${cat_lines[@]}")
    case=cat
    rows_are 14 $n 1
  fi
done
key PageDown
wait_for "LAST FILE"
key M-q
wait_for "4  Resume"
key 3
finish
cmp -s "$work/before.dta" "$pkg/VX7-FILE.DTA" || fail "VX7-CAT changed the catalogue"

# ---- VX7-SORT: by disk name to the screen, a pause after each screen ---------
# The order is the sort's own business: every record's line must be shown
# on one of the screens, from column 1.
expect_lines sort
start sort "'$build/vx7-sort'"
wait_for "Return to DOS"
key 3
wait_for "to START with:"
key Enter
key Enter
wait_for "Name of data file:"
key Enter
wait_for "Which drive has"
key Enter
wait_for "1  To printer"
key 2
wait_for "Pause for each screen?"
key Y
wait_for "When sorted field changes:"
key 1
report_rows=()
# A screen of the report is whole when it ends with the pause's menu or
# DONE and its entries are not those of the screen before.
entries() { screen | sed -n '5,23p' | sed 's/ *$//' | grep -v '^$' || true; }
last_entries=""
page_done() { screen | grep -qE "DONE|1-Continue" && [ "$(entries)" != "$last_entries" ]; }
while :; do
  vx_until page_done || fail "sort: a screen of the report never ended"
  row_is 1 1 " Disk File Catalog >> Sorted by DISK NAME"
  row_is 3 1 "  FILE NAME     DATE    SIZE     DISK     CATEGORY          DESCRIPTION"
  last_entries=$(entries)
  mapfile -t got <<<"$last_entries"
  report_rows+=("${got[@]}")
  screen | grep -q "DONE" && break
  key 1
done
sorted() { printf '%s\n' "$@" | sed 's/ *$//' | LC_ALL=C sort; }
[ "$(sorted "${report_rows[@]}")" = "$(sorted "${want[@]}")" ] ||
  fail "sort: the report's lines are not the records' lines:
$(diff <(sorted "${want[@]}") <(sorted "${report_rows[@]}"))"
key Enter
wait_for "Return to DOS"
key 8
finish

# ---- volarix find: the lines it writes to the terminal -------------------------
# Disk, name, size, date, category and description in columns; the lines
# are longer than the pane, which wraps them (read back joined).
expect_lines shell
start shell "'$build/volarix-cli' find --any bytes --catalogue VX7-FILE.DTA"
finish
mapfile -t got < <(tmux -L "$sock" capture-pane -p -J -S - -t bytes | sed -n '/^VX-BEGIN$/,/^VX-END/p' | sed 's/ *$//')
[ "${#got[@]}" -eq $((${#want[@]} + 2)) ] || fail "shell: ${#got[@]} lines between the marks, not $((${#want[@]} + 2))"
for ((i = 0; i < ${#want[@]}; i++)); do
  [ "${got[$((i + 1))]}" = "${want[$i]}" ] || fail "shell: line $((i + 1)) should read
'${want[$i]}' but reads
'${got[$((i + 1))]}'"
done

# ---- volarix export to the terminal: CSV and JSON Lines -------------------------
# Their layouts are the export's own tests' business; here only the bytes.
start export "sh -c \"'$build/volarix-cli' export --format csv --catalogue VX7-FILE.DTA && '$build/volarix-cli' export --format jsonl --catalogue VX7-FILE.DTA\""
finish

# ---- VX7-START: the guide, a text of every byte, shown in 80 columns ------------
# It then starts VX7-READ from its drive, which is left with Q.
ln -s "$build/vx7-read" "$pkg/VX7-READ.EXE"
expect_lines guide
start guide "'$build/vx7-start'"
wait_for "t o   c o n t i n u e"
key Enter
wait_for "D o   y o u   w i s h"
key y
wait_for "p r i n t o u t ?"
key n
wait_for "to Continue"
rows_are 1 0 ${#want[@]}
row_is 25 29 "Press  ◄──┘  to Continue"
key Enter
wait_for "to continue."
key Enter
wait_for "Select an option."
key Q
finish

echo "PASS: every byte of every field in tmux"
