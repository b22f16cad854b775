#!/usr/bin/env bash
# volarix export and volarix find on catalogues written here byte by byte
# (both end markers, deleted records of both marks, PC characters, dates on
# both sides of 2000 and in DOS's first year, a subdirectory with an
# extension, sizes with and without a number); the CSV read back with
# Python's csv module, the JSON Lines with its json module, the page
# opened in headless Chromium (a screenshot, the rows counted in its DOM,
# its search and its sorting). Then bad input: a missing or damaged
# catalogue, an image that is not a diskette, an unknown option: one line,
# status 2, nothing changed. Expected values are laid out by hand.
#
#   tests/shell_commands_test.sh BUILD_DIR
#
# Exit status 0 when all pass, 1 when one fails, 77 when python3 is missing.
set -euo pipefail

build=$(cd "${1:?usage: shell_commands_test.sh BUILD_DIR}" && pwd)
cli="$build/volarix-cli"
command -v python3 >/dev/null 2>&1 || { echo "SKIP: python3 is not installed"; exit 77; }
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# rec NAME12 DISK CATEGORY DESCRIPTION DATE SIZE6: one 82-byte record.
rec() { printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' "$1" "$2" "$3" "$4" "$5" "$6"; }
add_marker() { printf '\\\032%78s\r\n' ''; }
purge_marker() { printf '\032%79s\r\n' ''; }
slashes() { printf '%80s\r\n' '' | tr ' ' '/'; }
# The description of README.TXT holds a comma, a quote and the PC's e acute
# (byte 130) and pound sign (byte 156).
records() {
  rec "UTILS1     " UTILS1 "Vol. Name" "" 01/01/80 "     0"
  rec "COMMAND .COM" UTILS1 System "Command processor" 03/08/83 " 17792"
  rec "README  .TXT" UTILS1 Text "$(printf 'Caf\202, "menu" \234')" 12/31/99 "  1234"
  slashes
  rec "DOCS    OLD" UTILS1 "Subdir." "" 01/01/00 "     0"
  rec "GAMES       " GAMES "Vol. Name" "" "" ""
  rec "CHESS   .COM" GAMES Games "Plays chess" 02/14/85 123456
  rec "READ    .ME " GAMES "" "" 12/31/79 "     0"
  rec "GONE    .BAS" zzzzzzzz "" "" 01/01/85 "    10"
}
index() {
  printf '2\r\n9\r\n'
  # name 8, format 20, free space 10, first and last record 5 each
  printf '"%-8s%-20s%10s%5s%5s"\r\n' UTILS1 " Double-Sided 9-sect" "234K free" 1 5
  printf '"%-8s%-20s%10s%5s%5s"\r\n' GAMES " Single-Sided 9-sect" "5K free" 6 8
}
mkdir -p "$work/a" "$work/b"
{ records; add_marker; } >"$work/a/CAT.DTA"
index >"$work/a/CAT.DT2"
{ records; purge_marker; } >"$work/b/CAT.DTA"
index >"$work/b/CAT.DT2"
[ "$(stat -c %s "$work/a/CAT.DTA")" -eq $((10 * 82)) ] || fail "the hand-made catalogue is not 10 records"

# ---- CSV and JSON Lines ----------------------------------------------------
for folder in a b; do
  "$cli" export --format csv --catalogue "$work/$folder/CAT.DTA" >"$work/$folder.csv" ||
    fail "export csv of catalogue $folder failed"
  "$cli" export --format jsonl --catalogue "$work/$folder/CAT.DTA" -o "$work/$folder.jsonl" ||
    fail "export jsonl of catalogue $folder failed"
done
cmp -s "$work/a.csv" "$work/b.csv" || fail "the two end markers give different exports"
python3 - "$work/a.csv" "$work/a.jsonl" <<'EOF' || fail "CSV or JSON Lines not as laid out"
import csv, json, sys
expected = [
    ["UTILS1", "UTILS1", "volume", "Vol. Name", "", "1980-01-01", "0", "Double-Sided 9-sect", "234"],
    ["UTILS1", "COMMAND.COM", "file", "System", "Command processor", "1983-03-08", "17792",
     "Double-Sided 9-sect", "234"],
    ["UTILS1", "README.TXT", "file", "Text", 'Caf\u00e9, "menu" \u00a3', "1999-12-31", "1234",
     "Double-Sided 9-sect", "234"],
    ["UTILS1", "DOCS.OLD", "subdirectory", "Subdir.", "", "2000-01-01", "0", "Double-Sided 9-sect", "234"],
    ["GAMES", "GAMES", "volume", "Vol. Name", "", "", "", "Single-Sided 9-sect", "5"],
    ["GAMES", "CHESS.COM", "file", "Games", "Plays chess", "1985-02-14", "123456",
     "Single-Sided 9-sect", "5"],
    ["GAMES", "READ.ME", "file", "", "", "2079-12-31", "0", "Single-Sided 9-sect", "5"],
]
header = ["disk", "name", "kind", "category", "description", "date", "size", "format", "free_k"]
raw = open(sys.argv[1], "rb").read()
assert raw.count(b"\r\n") == raw.count(b"\n"), "CSV lines must end in CR LF"
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == header, rows[0]
assert rows[1:] == expected, rows[1:]
objs = [json.loads(line) for line in open(sys.argv[2], encoding="utf-8")]
assert len(objs) == len(expected), len(objs)
for obj, row in zip(objs, expected):
    assert list(obj) == header, list(obj)
    want = dict(zip(header, row))
    for k in ("size", "free_k"):
        want[k] = int(want[k]) if want[k] else None
    want["date"] = want["date"] or None
    assert obj == want, (obj, want)
EOF

# ---- The page, in headless Chromium -----------------------------------------
"$cli" export --format html --catalogue "$work/a/CAT.DTA" -o "$work/page.html" || fail "export html failed"
grep -Eq '(src|href)="(https?:)?//' "$work/page.html" && fail "the page reaches outside resources"
# Markup in a record stays text: every <, >, & and quote is escaped.
mkdir -p "$work/m"
{ rec "M       .HTM" 'M<b>' 'Cat"&'"'" '<img src=x onerror=alert(1)>' 01/01/85 "     1"; add_marker; } \
  >"$work/m/CAT.DTA"
printf '1\r\n1\r\n"%-8s%-20s%10s%5s%5s"\r\n' 'M<b>' " Double-Sided 9-sect" "1K free" 1 1 >"$work/m/CAT.DT2"
"$cli" export --format html --catalogue "$work/m/CAT.DTA" -o "$work/m.html" || fail "export html of markup failed"
grep -q '<img' "$work/m.html" && fail "a record's markup reached the page"
grep -q '<b>' "$work/m.html" && fail "a disk name's markup reached the page"
grep -qF '&lt;img src=x onerror=alert(1)&gt;' "$work/m.html" || fail "the description is not escaped"
grep -qF 'M&lt;b&gt;' "$work/m.html" || fail "the disk name is not escaped"
grep -qF 'Cat&quot;&amp;&#39;' "$work/m.html" || fail "the category is not escaped"
chrome=$(command -v chromium || command -v chromium-browser || command -v google-chrome || true)
if [ -n "$chrome" ]; then
  flags=(--headless --disable-gpu --no-first-run --user-data-dir="$work/chrome")
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
  # tbody rows, the rows the search left shown, and the Size cells top down.
  dom() {  # URL fragment
    timeout 120 "$chrome" "${flags[@]}" --virtual-time-budget=5000 --dump-dom \
      "file://$work/page.html$1" 2>/dev/null
  }
  count_rows() {
    python3 -c '
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(s):
        super().__init__(); s.body = False; s.rows = 0; s.shown = 0; s.cell = 0
        s.sizes = []; s.sections = 0; s.shown_sections = 0; s.td = None
    def handle_starttag(s, tag, attrs):
        a = dict(attrs)
        if tag == "section":
            s.sections += 1; s.shown_sections += "hidden" not in a
        if tag == "tbody": s.body = True
        if tag == "tr" and s.body:
            s.rows += 1; s.cell = 0; s.hidden = "hidden" in a; s.shown += not s.hidden
        if tag == "td": s.cell += 1; s.td = "" if s.cell == 6 else None
    def handle_endtag(s, tag):
        if tag == "tbody": s.body = False
        if tag == "td" and s.td is not None: s.sizes.append(s.td); s.td = None
    def handle_data(s, d):
        if s.td is not None: s.td += d
p = P(); p.feed(sys.stdin.read())
print(p.rows, p.shown, p.sections, p.shown_sections, ",".join(p.sizes))'
  }
  got=$(dom "" | count_rows)
  [ "$got" = "7 7 2 2 0,17792,1234,0,,123456,0" ] || fail "the page's DOM: $got"
  got=$(dom "#q=chess" | count_rows)
  [ "${got% *}" = "7 1 2 1" ] || fail "the search for chess leaves: $got"
  got=$(dom "#sort=-size" | count_rows)
  [ "$got" = "7 7 2 2 17792,1234,0,0,123456,0," ] || fail "sorted by size downwards: $got"
  for width in 1280 390; do
    timeout 120 "$chrome" "${flags[@]}" --hide-scrollbars --window-size="$width,900" \
      --screenshot="$work/page-$width.png" "file://$work/page.html" >/dev/null 2>&1 ||
      fail "no screenshot at $width px"
    python3 - "$work/page-$width.png" "$width" <<'EOF' || fail "the screenshot at $width px is not the page"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
w, h = struct.unpack(">II", data[16:24])
assert w == int(sys.argv[2]) and h == 900, (w, h)
assert len(data) > 5000, "an empty page"
EOF
  done
  [ -n "${VX_KEEP_SCREENSHOTS:-}" ] && cp "$work"/page-*.png "$VX_KEEP_SCREENSHOTS"/
else
  echo "NOTE: no Chromium; the page was not opened"
fi

# ---- find ------------------------------------------------------------------
cat_a=(--catalogue "$work/a/CAT.DTA")
got=$("$cli" find "${cat_a[@]}" .co) || fail "find .co found nothing"
expected="UTILS1    COMMAND.COM     17792  1983-03-08  System      Command processor
GAMES     CHESS.COM      123456  1985-02-14  Games       Plays chess"
[ "$got" = "$expected" ] || fail "find .co gave:
$got"
got=$("$cli" find "${cat_a[@]}" --category GAME | awk '{print $1, $2}')
[ "$got" = "GAMES CHESS.COM" ] || fail "find --category GAME gave: $got"
got=$("$cli" find "${cat_a[@]}" --description MENU --json)
python3 -c 'import json,sys; o=json.loads(sys.argv[1]); assert o["name"]=="README.TXT" and o["size"]==1234, o' "$got" ||
  fail "find --description --json gave: $got"
got=$("$cli" find "${cat_a[@]}" --description 'CAFé' | awk '{print $2}')
[ "$got" = "README.TXT" ] || fail "find --description CAFé (the PC's e acute as UTF-8) gave: $got"
got=$("$cli" find "${cat_a[@]}" --any games | wc -l)
[ "$got" -eq 3 ] || fail "find --any games gave $got lines (the disk GAMES has 3 entries)"
status=0; "$cli" find "${cat_a[@]}" gone >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "find of a purged-marked record gives status $status"
status=0; "$cli" find "${cat_a[@]}" NOSUCH >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "find with no match gives status $status"

# ---- Bad input: one line, status 2, nothing changed --------------------------
for i in $(seq 1 200); do echo "line $i of some notes, not a diskette"; done >"$work/notes.img"
printf 'short\n' >"$work/short.img"
cp "$work/a/CAT.DTA" "$work/bad.DTA"
printf '2\r\nlots\r\n"UTILS1"\r\n' >"$work/bad.DT2"
head -c $((82 * 4)) "$work/a/CAT.DTA" >"$work/cut.DTA"
cp "$work/a/CAT.DT2" "$work/cut.DT2"
cp "$work/a/CAT.DTA" "$work/lone.DTA"
before=$(cd "$work" && find . -type f -not -path './chrome/*' | sort | xargs md5sum)
expect_error() {  # words of the message..., then -- and the command
  local want=()
  while [ "$1" != -- ]; do want+=("$1"); shift; done
  shift
  local status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "'$*' gives status $status"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "'$*' says more than one line: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "'$*' wrote to standard output"
  for w in "${want[@]}"; do grep -q -- "$w" "$work/err" || fail "'$*' says: $(cat "$work/err")"; done
}
expect_error "no catalogue" -- "$cli" export --format csv --catalogue "$work/none.dta"
expect_error "damaged" -- "$cli" find --catalogue "$work/bad.DTA" x
expect_error "damaged" -- "$cli" add --catalogue "$work/bad.DTA" "$work/notes.img"
expect_error "format not known" -- "$cli" add --catalogue "$work/a/CAT.DTA" "$work/notes.img"
expect_error "could not be read" -- "$cli" add --catalogue "$work/a/CAT.DTA" "$work/short.img"
expect_error "shorter than its index" -- "$cli" export --format csv --catalogue "$work/cut.DTA"
expect_error "shorter than its index" -- "$cli" add --catalogue "$work/cut.DTA" "$work/page-1280.png"
expect_error "No such file or directory" -- "$cli" export --format csv --catalogue "$work/a/CAT.DTA" \
  -o "$work/no/such/folder/out.csv"
expect_error "IMAGE is required" -- "$cli" add --catalogue "$work/a/CAT.DTA"
expect_error "has no disk index" -- "$cli" add --catalogue "$work/lone.DTA" "$work/notes.img"
expect_error "--frobnicate" -- "$cli" find --frobnicate x
expect_error "xml" -- "$cli" export --format xml --catalogue "$work/a/CAT.DTA"
expect_error "DOS file name, 8.3" "for example [A-Z0-9]*\.DTA" -- "$cli" export --format csv --catalogue "$work/much-too-long.dta"
VOLARIX_HOME="$work/nohome" expect_error "no package folder" -- "$cli" find x
after=$(cd "$work" && find . -type f -not -path './chrome/*' -not -name out -not -name err | sort | xargs md5sum)
[ "$before" = "$after" ] || fail "bad input changed files:
$before
---
$after"

echo "PASS: volarix export and find"
