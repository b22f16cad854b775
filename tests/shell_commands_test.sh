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

# ---- Options as the tools around them have them -----------------------------
# -f for --format, the format from the -o file's extension, --catalog beside
# --catalogue, --bom: the CSV's bytes after EF BB BF are the same.
"$cli" export -f csv --catalog "$work/a/CAT.DTA" >"$work/f.csv" || fail "export -f csv --catalog failed"
cmp -s "$work/f.csv" "$work/a.csv" || fail "-f csv --catalog differs from --format csv --catalogue"
for ext in csv jsonl html CSV htm ndjson; do
  "$cli" export --catalogue "$work/a/CAT.DTA" -o "$work/by-name.$ext" || fail "export -o by-name.$ext failed"
done
cmp -s "$work/by-name.csv" "$work/a.csv" || fail "-o NAME.csv is not the CSV"
cmp -s "$work/by-name.CSV" "$work/a.csv" || fail "-o NAME.CSV is not the CSV"
cmp -s "$work/by-name.jsonl" "$work/a.jsonl" || fail "-o NAME.jsonl is not JSON Lines"
cmp -s "$work/by-name.ndjson" "$work/a.jsonl" || fail "-o NAME.ndjson is not JSON Lines"
head -c 15 "$work/by-name.html" | grep -q '<!DOCTYPE html>' || fail "-o NAME.html is not the page"
cmp -s "$work/by-name.htm" "$work/by-name.html" || fail "-o NAME.htm is not the page"
"$cli" export --catalogue "$work/a/CAT.DTA" -f csv --bom -o "$work/bom.csv" || fail "export --bom failed"
[ "$(head -c 3 "$work/bom.csv" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "--bom: no byte order mark"
cmp -s <(tail -c +4 "$work/bom.csv") "$work/a.csv" || fail "--bom changes more than the first bytes"
"$cli" export --help | grep -q "UTF-8" || fail "export --help does not say the text is UTF-8"
# Data on standard output, the summary on standard error, in UTF-8; with
# NO_COLOR and TERM=dumb, no escape byte on either.
mkdir -p "$work/u"
cp "$work/a/CAT.DTA" "$work/u/CAT.DTA"; cp "$work/a/CAT.DT2" "$work/u/CAT.DT2"
MTOOLS_SKIP_CHECK=1 mformat -C -f 360 -i "$work/pc.img" -v XAFE :: || fail "mformat failed"
# The label's first letter as the PC's e acute (byte 130): the first root
# entry, at sector 5 of a 360K diskette.
printf '\202' | dd of="$work/pc.img" bs=1 seek=$((5 * 512)) conv=notrunc 2>/dev/null
NO_COLOR=1 TERM=dumb "$cli" add --catalogue "$work/u/CAT.DTA" "$work/pc.img" >"$work/add.out" 2>"$work/add.err" ||
  fail "add of pc.img failed: $(cat "$work/add.err")"
[ ! -s "$work/add.out" ] || fail "add wrote to standard output: $(cat "$work/add.out")"
grep -q "added as éAFE, 1 records; 10 in the catalogue" "$work/add.err" || fail "add says: $(cat "$work/add.err")"
NO_COLOR=1 TERM=dumb "$cli" find --catalogue "$work/u/CAT.DTA" --any é >"$work/find.out" 2>"$work/find.err" ||
  fail "find é found nothing"
grep -q "^éAFE      éAFE" "$work/find.out" || fail "find gave: $(cat "$work/find.out")"
for f in add.out add.err find.out find.err; do
  ! grep -q $'\x1b' "$work/$f" || fail "$f holds an escape byte"
done
# A bad line of volarix.cfg is reported as without --catalogue: its file,
# its line and what is wrong; nothing is read or changed.
mkdir -p "$work/cfg/home" "$work/cfg/here"
printf 'dos = 3\n' >"$work/cfg/here/volarix.cfg"
cp "$work/cfg/here/volarix.cfg" "$work/cfg/home/volarix.cfg"
status=0; (cd "$work/cfg/here" && "$cli" find --catalogue "$work/a/CAT.DTA" chess >/dev/null 2>"$work/cfg/with") || status=$?
[ "$status" -eq 2 ] || fail "a bad volarix.cfg line with --catalogue gives status $status"
grep -qx "volarix find: $work/cfg/here/volarix.cfg line 1: dos must be 1 or 2, not \"3\"" "$work/cfg/with" ||
  fail "with --catalogue: $(cat "$work/cfg/with")"
status=0; VOLARIX_HOME="$work/cfg/home" "$cli" find chess >/dev/null 2>"$work/cfg/without" || status=$?
[ "$status" -eq 2 ] || fail "a bad volarix.cfg line of the package folder gives status $status"
grep -qx "volarix find: $work/cfg/home/volarix.cfg line 1: dos must be 1 or 2, not \"3\"" "$work/cfg/without" ||
  fail "without --catalogue: $(cat "$work/cfg/without")"
# A drive named twice: the second line, with the first one's number.
mkdir -p "$work/cfg/twice"
printf 'A: = disks/UTILS1.IMG\nprinter = P.PRN\nA: = disks/GAMES.IMG\n' >"$work/cfg/twice/volarix.cfg"
status=0; (cd "$work/cfg/twice" && "$cli" find --catalogue "$work/a/CAT.DTA" chess >/dev/null 2>"$work/cfg/twice.err") ||
  status=$?
[ "$status" -eq 2 ] || fail "a drive named twice in volarix.cfg gives status $status"
[ "$(cat "$work/cfg/twice.err")" = "volarix find: $work/cfg/twice/volarix.cfg line 3: drive A: is named twice (first on line 1)" ] ||
  fail "a drive named twice: $(cat "$work/cfg/twice.err")"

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
  # The per-disk view: its rows, the rows shown, its sections, those shown,
  # the Size cells top down; then the whole table: rows, rows shown, the
  # Disk cells of the rows shown; then the count and the title.
  count_rows() {
    python3 -c '
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(s):
        super().__init__(); s.view = None; s.body = False; s.rows = 0; s.shown = 0; s.cell = 0
        s.sizes = []; s.sections = 0; s.shown_sections = 0; s.td = None; s.hidden = False
        s.whole = 0; s.whole_shown = 0; s.whole_disks = []; s.count = None; s.title = None; s.now = None
    def handle_starttag(s, tag, attrs):
        a = dict(attrs)
        if a.get("id") in ("by-disk", "whole"): s.view = a["id"]
        if a.get("id") == "count": s.now = "count"; s.count = ""
        if tag == "title": s.now = "title"; s.title = ""
        if tag == "section":
            s.sections += 1; s.shown_sections += "hidden" not in a
        if tag == "tbody": s.body = True
        if tag == "tr" and s.body:
            s.cell = 0; s.hidden = "hidden" in a
            if s.view == "by-disk": s.rows += 1; s.shown += not s.hidden
            else: s.whole += 1; s.whole_shown += not s.hidden
        if tag == "td":
            s.cell += 1
            want = not s.hidden and ((s.view == "by-disk" and s.cell == 6) or (s.view == "whole" and s.cell == 1))
            s.td = "" if want else None
    def handle_endtag(s, tag):
        if tag == "tbody": s.body = False
        if tag in ("p", "title"): s.now = None
        if tag == "td" and s.td is not None:
            (s.sizes if s.view == "by-disk" else s.whole_disks).append(s.td); s.td = None
    def handle_data(s, d):
        if s.td is not None: s.td += d
        if s.now == "count": s.count += d
        if s.now == "title": s.title += d
p = P(); p.feed(sys.stdin.read())
print(p.rows, p.shown, p.sections, p.shown_sections, ",".join(p.sizes), "|", p.whole, p.whole_shown,
      ",".join(p.whole_disks), "|", p.count, "|", p.title)'
  }
  all_disks="UTILS1,UTILS1,UTILS1,UTILS1,GAMES,GAMES,GAMES"
  got=$(dom "" | count_rows)
  # 4 files: the volume entries and the subdirectory are not counted; the
  # title names the catalogue, not the folder it lies in.
  [ "$got" = "7 7 2 2 0,17792,1234,0,,123456,0 | 7 7 $all_disks | 4 files | Catalogue CAT.DTA" ] ||
    fail "the page's DOM: $got"
  got=$(dom "#q=chess" | count_rows)
  [ "${got%%|*}" = "7 1 2 1 123456 " ] || fail "the search for chess leaves: $got"
  [ "$(cut -d'|' -f3 <<<"$got")" = " 1 of 4 files " ] || fail "the count after chess: $got"
  # A search per column and on the disk name, together.
  got=$(dom "#disk=util&kind=file" | count_rows)
  [ "${got%%|*}" = "7 2 2 1 17792,1234 " ] || fail "disk=util&kind=file leaves: $got"
  got=$(dom "#name=.com&view=all" | count_rows)
  [ "$(cut -d'|' -f2 <<<"$got")" = " 7 2 UTILS1,GAMES " ] || fail "name=.com in the one table leaves: $got"
  got=$(dom "#sort=-size" | count_rows)
  [ "${got%%|*}" = "7 7 2 2 17792,1234,0,0,123456,0, " ] || fail "sorted by size downwards: $got"
  got=$(dom "#sort=-size&view=all" | count_rows)
  [ "$(cut -d'|' -f2 <<<"$got")" = " 7 7 GAMES,UTILS1,UTILS1,UTILS1,UTILS1,GAMES,GAMES " ] ||
    fail "the one table sorted by size downwards: $got"
  # The headings are buttons in column headers, told their order.
  dom "#sort=name" >"$work/sorted.html"
  grep -q '<th scope="col" data-col="name" aria-sort="ascending"><button type="button">Name</button></th>' "$work/sorted.html" ||
    fail "the Name heading is not a button told its order"
  grep -q '<p id="said" class="sr" role="status">Sorted by Name, ascending</p>' "$work/sorted.html" ||
    fail "the order is not said: $(grep -o '<p id="said"[^/]*' "$work/sorted.html")"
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

# ---- What each record is ------------------------------------------------------
# Told by the category's mark; where the user typed over it, a disk's first
# record named after the disk is still its volume entry and a name run
# together with a date (read from the diskette) still a subdirectory; an
# entry made by hand (Alt-M: the name as typed, no date, no size) is a file
# under the name typed, whatever its dots.
mkdir -p "$work/k"
{
  rec "UTILS1      " UTILS1 "Utilities" "The tools" 01/01/80 "     0"
  rec "COMMAND .COM" UTILS1 System "" 03/08/83 " 17792"
  rec "DOCS    OLD " UTILS1 "Archive" "" 01/01/00 "     0"
  rec "NOTES       " UTILS1 "" "" "" ""
  rec "MANUAL.TXT  " NEWDISK "" "" "" ""
  rec "A.B.C       " NEWDISK "Text" "" "" ""
  rec "BOX1        " BOX1 "" "" "" ""
  rec "UTILS1      " UTILS1 "" "" "" ""
  add_marker
} >"$work/k/CAT.DTA"
{
  printf '3\r\n8\r\n'
  printf '"%-8s%-20s%10s%5s%5s"\r\n' UTILS1 " Double-Sided 9-sect" "234K free" 1 8
  printf '"%-38s%5s%5s"\r\n' NEWDISK 5 6
  printf '"%-38s%5s%5s"\r\n' BOX1 7 7
} >"$work/k/CAT.DT2"
"$cli" export --format csv --catalogue "$work/k/CAT.DTA" -o "$work/k.csv" || fail "export csv of the kinds failed"
python3 - "$work/k.csv" <<'PY' || fail "the kinds of the records are not as laid out"
import csv, sys
rows = [r[:4] for r in csv.reader(open(sys.argv[1], newline="", encoding="utf-8"))][1:]
assert rows == [
    ["UTILS1", "UTILS1", "volume", "Utilities"],
    ["UTILS1", "COMMAND.COM", "file", "System"],
    ["UTILS1", "DOCS.OLD", "subdirectory", "Archive"],
    ["UTILS1", "NOTES", "file", ""],
    ["NEWDISK", "MANUAL.TXT", "file", ""],
    ["NEWDISK", "A.B.C", "file", "Text"],
    ["BOX1", "BOX1", "volume", ""],
    ["UTILS1", "UTILS1", "file", ""],
], rows
PY
got=$("$cli" find --catalogue "$work/k/CAT.DTA" manual) || fail "find manual found nothing"
[ "$got" = "NEWDISK   MANUAL.TXT" ] || fail "find manual gave: $got"

# ---- Bad input: one line, status 2, nothing changed --------------------------
for i in $(seq 1 200); do echo "line $i of some notes, not a diskette"; done >"$work/notes.img"
printf 'short\n' >"$work/short.img"
cp "$work/a/CAT.DTA" "$work/bad.DTA"
printf '2\r\nlots\r\n"UTILS1"\r\n' >"$work/bad.DT2"
head -c $((82 * 4)) "$work/a/CAT.DTA" >"$work/cut.DTA"
# Cells a spreadsheet would run as formulas get a ' before them (OWASP's
# advice); --csv-raw writes them as they stand, and --help says so.
mkdir -p "$work/f"
{
  rec "F1      .TXT" F '=1+2' '=HYPERLINK("http://x","y")' 01/01/85 "     1"
  rec "F2      .TXT" F '+SUM(A1)' '-2+3' 01/01/85 "     1"
  rec "F3      .TXT" F '@SUM(A1)' 'a plain -2 and =3' 01/01/85 "     1"
  add_marker
} >"$work/f/CAT.DTA"
printf '1\r\n3\r\n"%-8s%-20s%10s%5s%5s"\r\n' F " Double-Sided 9-sect" "1K free" 1 3 >"$work/f/CAT.DT2"
"$cli" export --format csv --catalogue "$work/f/CAT.DTA" -o "$work/f.csv" || fail "export csv of formulas failed"
"$cli" export --format csv --csv-raw --catalogue "$work/f/CAT.DTA" -o "$work/f-raw.csv" ||
  fail "export --csv-raw failed"
python3 - "$work/f.csv" "$work/f-raw.csv" <<'PY' || fail "formula cells not guarded as laid out"
import csv, sys
guarded = [r[3:5] for r in csv.reader(open(sys.argv[1], newline=""))][1:]
raw = [r[3:5] for r in csv.reader(open(sys.argv[2], newline=""))][1:]
assert guarded == [["'=1+2", "'=HYPERLINK(\"http://x\",\"y\")"], ["'+SUM(A1)", "'-2+3"],
                   ["'@SUM(A1)", "a plain -2 and =3"]], guarded
assert raw == [["=1+2", '=HYPERLINK("http://x","y")'], ["+SUM(A1)", "-2+3"],
               ["@SUM(A1)", "a plain -2 and =3"]], raw
PY
grep -q '^F,F3.TXT,file,"'"'"'@SUM(A1)",a plain -2 and =3,' "$work/f.csv" || fail "a guarded cell is not quoted: $(cat "$work/f.csv")"
"$cli" export --help | tr -s ' \n' ' ' | grep -q -- "--csv-raw CSV cells exactly as they stand. By default a cell that begins with = + - @" ||
  fail "export --help does not tell of the guard: $("$cli" export --help)"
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
expect_error "the name does not say the format (.csv, .jsonl, .html); give --format" -- \
  "$cli" export --catalogue "$work/a/CAT.DTA" -o "$work/out.txt"
expect_error "give the format: --format csv, jsonl or html" -- "$cli" export --catalogue "$work/a/CAT.DTA"
expect_error "--bom is for CSV only" -- "$cli" export -f jsonl --bom --catalogue "$work/a/CAT.DTA"
expect_error "DOS file name, 8.3" "for example [A-Z0-9]*\.DTA" -- "$cli" export --format csv --catalogue "$work/much-too-long.dta"
VOLARIX_HOME="$work/nohome" expect_error "no package folder" -- "$cli" find x
after=$(cd "$work" && find . -type f -not -path './chrome/*' -not -name out -not -name err | sort | xargs md5sum)
[ "$before" = "$after" ] || fail "bad input changed files:
$before
---
$after"

echo "PASS: volarix export and find"
