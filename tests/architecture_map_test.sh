#!/usr/bin/env bash
# ARCHITECTURE.md names the rooms as they are: every folder of src/ has its
# entry in the code map, every room the map names is there, and every file
# the map names in a room (`fat/fat_table.cpp`, `platform/key_decoder`)
# exists. Run from the test command; prints what is out of date.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
map="$root/ARCHITECTURE.md"
[ -f "$map" ] || { echo "ARCHITECTURE.md is missing"; exit 1; }
status=0
for dir in "$root"/src/*/; do
  room=$(basename "$dir")
  grep -q "\*\*$room/\*\*" "$map" || { echo "the map has no entry for src/$room/"; status=1; }
done
for room in $(grep -o '\*\*[a-z]*/\*\*' "$map" | tr -d '*/' | sort -u); do
  [ -d "$root/src/$room" ] || [ -d "$root/$room" ] || { echo "the map names $room/, which is not there"; status=1; }
done
# Files named with their room: `room/name` or `room/name.ext`.
for ref in $(grep -o '`[a-z]*/[a-z0-9_]*\(\.[a-z]*\)\?`' "$map" | tr -d '`' | sort -u); do
  room=${ref%%/*}
  [ -d "$root/src/$room" ] || continue
  if [[ "$ref" == *.* ]]; then
    [ -e "$root/src/$ref" ] || { echo "the map names src/$ref, which is not there"; status=1; }
  else
    compgen -G "$root/src/$ref.*" >/dev/null || { echo "the map names src/$ref, which is not there"; status=1; }
  fi
done
# Files named bare inside a room's entry ("- **fat/**: ... `fat_table` ...").
while IFS= read -r line; do
  room=$(echo "$line" | sed -n 's/^- \*\*\([a-z]*\)\/\*\*.*/\1/p')
  [ -n "$room" ] && current=$room
  [ -n "${current:-}" ] || continue
  for name in $(echo "$line" | grep -o '`[a-z][a-z0-9_]*`' | tr -d '`'); do
    compgen -G "$root/src/$current/$name.*" >/dev/null || compgen -G "$root/src/*/$name.*" >/dev/null ||
      compgen -G "$root/src/$current/$name*" >/dev/null ||
      { echo "the map names $name in $current/, which is not there"; status=1; }
  done
  [ -z "$line" ] && current=""
done < <(sed -n '/^## Code map/,/^## /p' "$map")
# No include runs up a floor (test files may stand on higher floors for
# their fixtures).
floor() {
  case "$1" in
    ground) echo 0 ;; media) echo 1 ;; fat) echo 2 ;; platform) echo 3 ;; common) echo 4 ;;
    *) echo 5 ;;
  esac
}
for dir in "$root"/src/*/; do
  room=$(basename "$dir")
  mine=$(floor "$room")
  while IFS=: read -r file _ included; do
    other=$(echo "$included" | sed -n 's/.*#include "\([a-z]*\)\/.*/\1/p')
    [ -n "$other" ] && [ "$other" != "$room" ] || continue
    [ "$(floor "$other")" -le "$mine" ] ||
      { echo "$(basename "$file") in $room/ includes $other/: a floor up"; status=1; }
  done < <(grep -Hn '#include "' "$dir"*.h "$dir"*.cpp 2>/dev/null | grep -v '_test\.cpp:')
done
[ $status -eq 0 ] && echo "ARCHITECTURE.md names the rooms as they are, and no include runs up a floor"
exit $status
