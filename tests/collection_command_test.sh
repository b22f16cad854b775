#!/usr/bin/env bash
# The collection as a user meets it through the installed `volarix`
# command: the package folder made by the first scan, its demo diskettes
# scanned into collection.db, every path on them against mdir's recursive
# listing, find without --collection (the folder's collection), a
# description set and found, the CSV read back with Python's csv module,
# the HTML page's rows counted with Python's html parser, a second scan
# that reads nothing, --help of every sub-command through the command, and
# bad input answered with one line and status 2, the collection unchanged.
#
#   tests/collection_command_test.sh BUILD_DIR
#
# Exit status 0 when all pass, 1 when one fails, 77 when a tool is missing.
set -euo pipefail

build=$(cd "${1:?usage: collection_command_test.sh BUILD_DIR}" && pwd)
for tool in python3 sqlite3 mdir cmake; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
volarix="$work/prefix/bin/volarix"
export VOLARIX_HOME="$work/home"
export MTOOLS_SKIP_CHECK=1
db="$VOLARIX_HOME/collection.db"

# The first scan makes the package folder (and its demo diskettes); the
# second reads them into the collection.
"$volarix" scan "$work/prefix" 2>"$work/err0" || fail "scan of a folder without images: $(cat "$work/err0")"
[ -f "$VOLARIX_HOME/disks/UTILS1.IMG" ] || fail "the package folder was not made"
"$volarix" scan "$VOLARIX_HOME/disks" 2>"$work/err1" || fail "scan: $(cat "$work/err1")"
[ "$(wc -l <"$work/err1")" -eq 1 ] || fail "more than a summary on a pipe: $(cat "$work/err1")"
grep -q "^volarix scan: 2 images read" "$work/err1" || fail "summary: $(cat "$work/err1")"
[ "$(sqlite3 "$db" 'PRAGMA user_version')" = 1 ] || fail "schema version"

# Every path on each diskette, as mdir lists them, is in the collection.
for disk in UTILS1 GAMES; do
  image="$VOLARIX_HOME/disks/$disk.IMG"
  mdir -a -/ -b -i "$image" :: | sed 's|^::/||; s|/$||; s|/|\\|g' | tr '[:lower:]' '[:upper:]' | sort >"$work/$disk.mdir"
  "$volarix" find --image "$disk.IMG" '**' --format csv >"$work/$disk.csv" || fail "find over $disk"
  python3 - "$work/$disk.csv" >"$work/$disk.ours" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
for r in rows:
    if r['kind'] != 'volume':
        print(r['path'].upper())
PY
  sort -o "$work/$disk.ours" "$work/$disk.ours"
  diff "$work/$disk.mdir" "$work/$disk.ours" >/dev/null ||
    fail "$disk: paths differ from mdir's: $(diff "$work/$disk.mdir" "$work/$disk.ours" | head)"
  [ -s "$work/$disk.ours" ] || fail "$disk: no entries"
done

# A description set from the shell and found again; UTF-8 in and out.
first=$(head -1 "$work/UTILS1.ours")
"$volarix" describe "UTILS1:$first" --category Utility --description 'Le café du DOS' >"$work/out" ||
  fail "describe: $(cat "$work/out")"
"$volarix" find --description 'CAFÉ' --format jsonl >"$work/found" || fail "find --description"
python3 - "$work/found" "$first" <<'PY' || fail "the description read back"
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]
assert len(rows) == 1, rows
assert rows[0]['path'] == sys.argv[2] and rows[0]['description'] == 'Le café du DOS', rows
assert rows[0]['category'] == 'Utility' and rows[0]['disk'] == 'UTILS1', rows
PY

# The page: one row per entry of both diskettes.
"$volarix" export --collection "$db" --format html -o "$work/page.html" || fail "export html"
entries=$(sqlite3 "$db" 'SELECT count(*) FROM files')
python3 - "$work/page.html" "$entries" <<'PY' || fail "the page's rows"
import sys
from html.parser import HTMLParser
class Rows(HTMLParser):
    n = 0; body = False
    def handle_starttag(self, tag, attrs):
        if tag == 'tbody': self.body = True
        if tag == 'tr' and self.body: self.n += 1
p = Rows(); p.feed(open(sys.argv[1], encoding='utf-8').read())
assert p.n == int(sys.argv[2]), (p.n, sys.argv[2])
PY
"$volarix" stats | grep -q "^images:   2 (0 damaged, 0 missing)" || fail "stats: $("$volarix" stats)"

# Nothing changed: nothing read.
"$volarix" scan "$VOLARIX_HOME/disks" 2>"$work/err2"
grep -q "0 images read (0 files), 2 unchanged" "$work/err2" || fail "re-scan: $(cat "$work/err2")"

# On a terminal, a progress line (images, files, rate, time left) before
# the summary.
rm -f "$work/t.db"
python3 - "$volarix" "$work/t.db" "$VOLARIX_HOME/disks" <<'PY' || fail "no progress on a terminal"
import os, pty, re, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], 'scan', '--collection', sys.argv[2], sys.argv[3]])
out = b''
while True:
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    out += data
os.waitpid(pid, 0)
text = out.decode('utf-8', 'replace')
assert re.search(r'\x1b\[Kscan: [12] of 2 images, [0-9]+ files, [0-9]+ images/s, [0-9]+:[0-9]{2} left', text), text
assert 'volarix scan: 2 images read' in text, text
PY

for sub in scan find import describe dupes stats export; do
  "$volarix" "$sub" --help >"$work/help" 2>&1 || fail "$sub --help"
  grep -q -- "--collection" "$work/help" || fail "$sub --help names no --collection"
done

before=$(sqlite3 "$db" .dump | sha1sum)
bad() {  # words...
  local status=0
  "$volarix" "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "$*: status $status"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$*: not one line: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$*: wrote $(cat "$work/out")"
}
bad describe NODISK --category x
bad find '*' --size much
bad import "$work/page.html"
bad export --format vx7
bad stats --collection "$work/page.html"
bad scan "$work/no such folder"
bad find --no-such-option x
[ "$(sqlite3 "$db" .dump | sha1sum)" = "$before" ] || fail "bad input changed the collection"
echo "PASS: collection command"
