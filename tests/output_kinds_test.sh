#!/usr/bin/env bash
# Every kind of output that `volarix export -o` and `volarix printout -o`
# may be given, tried as root and as an unprivileged user (nobody, through
# setpriv, when the test runs as root), with what becomes of the target:
# a file, a symlink, /dev/stdout, /dev/null, a pipe, a FIFO, a folder, a
# read-only folder, a file of another user and a link planted by another
# user in a sticky shared folder, temporaries planted under the names the
# writer once used, a temporary a kill left and one a live run holds, and
# the catalogue's own files. A table of the cases is printed.
#
#   tests/output_kinds_test.sh BUILD_DIR
#
# Exit status 0 when all pass, 1 when one fails, 77 when a tool is missing.
set -uo pipefail

build=$(cd "${1:?usage: output_kinds_test.sh BUILD_DIR}" && pwd)
cli="${VX_CLI:-$build/volarix-cli}"
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
for tool in flock mkfifo stat; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
holder_pid=
trap 'rm -f "$work/hold"; [ -n "$holder_pid" ] && wait "$holder_pid"; rm -rf "$work"' EXIT
chmod 755 "$work"
failed=0
table=()
row() { table+=("$(printf '%-7s %-44s %s' "$1" "$2" "$3")"); }
bad() { row "$1" "$2" "FAIL: $3"; failed=1; }

# The users: root and nobody when run as root, else the user alone.
users=("$(id -un)")
if [ "$(id -u)" -eq 0 ] && getent passwd nobody >/dev/null && command -v setpriv >/dev/null; then
  users=(root nobody)
fi
other_of() { [ "$1" = root ] && echo nobody || echo root; }
as() {  # as USER COMMAND...: runs the command as that user
  local user=$1
  shift
  if [ "$user" = "$(id -un)" ]; then
    "$@"
  else
    setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups -- "$@"
  fi
}

# A catalogue of one disk of two files, laid out byte by byte.
rec() { printf '%-12s%-8s%-10s%-36s%-8s%6s\r\n' "$1" "$2" "$3" "$4" "$5" "$6"; }
mkdir "$work/cat"
{
  rec "UTILS1     " UTILS1 "Vol. Name" "" 01/01/80 "     0"
  rec "COMMAND .COM" UTILS1 System "Command processor" 03/08/83 " 17792"
  printf '\\\032%78s\r\n' ''
} >"$work/cat/CAT.DTA"
{
  printf '1\r\n2\r\n'
  printf '"%-8s%-20s%10s%5s%5s"\r\n' UTILS1 " Double-Sided 9-sect" "234K free" 1 2
} >"$work/cat/CAT.DT2"
chmod 755 "$work/cat"
chmod 644 "$work/cat"/*
cp "$work/cat/CAT.DTA" "$work/CAT.DTA.before"
cp "$work/cat/CAT.DT2" "$work/CAT.DT2.before"
printf 'HELLO\r\n\f' >"$work/P.PRN"
chmod 644 "$work/P.PRN"
"$cli" export --format csv --catalogue "$work/cat/CAT.DTA" >"$work/expected.csv" ||
  { echo "FAIL: export to standard output failed"; exit 1; }
grep -q '^UTILS1,COMMAND.COM,' "$work/expected.csv" || { echo "FAIL: no row in the export"; exit 1; }

export_to() {  # export_to USER TARGET: the export's status; its words in $work/said
  as "$1" "$cli" export --format csv --catalogue "$work/cat/CAT.DTA" -o "$2" >"$work/said" 2>&1
}
same_as_export() { cmp -s "$1" "$work/expected.csv"; }
inode() { stat -c %i "$1"; }

# A folder shared by every user, as /tmp: sticky and writable by all.
shared="$work/shared"
mkdir "$shared"
chmod 1777 "$shared"

for user in "${users[@]}"; do
  other=$(other_of "$user")
  d="$work/$user"
  mkdir "$d"
  chown "$user" "$d" 2>/dev/null || true
  run() { as "$user" "$@"; }

  # A file: replaced whole (a new inode), its mode kept.
  run sh -c "printf old >'$d/file.csv'; chmod 640 '$d/file.csv'"
  before=$(inode "$d/file.csv")
  if export_to "$user" "$d/file.csv" && same_as_export "$d/file.csv" &&
     [ "$(stat -c %a "$d/file.csv")" = 640 ] && [ "$(inode "$d/file.csv")" != "$before" ]; then
    row "$user" "a file (mode 640)" "replaced whole, mode 640 kept"
  else bad "$user" "a file (mode 640)" "$(cat "$work/said")"; fi

  # A symlink to a file: the file it leads to is replaced, the link stays.
  run sh -c "printf old >'$d/real.csv'; chmod 604 '$d/real.csv'; ln -s real.csv '$d/link.csv'"
  if export_to "$user" "$d/link.csv" && [ -L "$d/link.csv" ] && same_as_export "$d/real.csv" &&
     [ "$(stat -c %a "$d/real.csv")" = 604 ]; then
    row "$user" "a symlink to a file" "link kept, its file replaced, mode kept"
  else bad "$user" "a symlink to a file" "link or file: $(ls -l "$d" | tr '\n' ' ') $(cat "$work/said")"; fi

  # /dev/stdout on a pipe, and "-": the bytes go down the pipe. (The test's
  # own link and device node stand for /dev/stdout and /dev/null, so that a
  # writer that replaces them cannot harm the machine's.)
  ln -s /proc/self/fd/1 "$d/stdout"
  if as "$user" "$cli" export --format csv --catalogue "$work/cat/CAT.DTA" -o "$d/stdout" |
       cat >"$work/piped" && same_as_export "$work/piped" && [ -L "$d/stdout" ]; then
    row "$user" "/dev/stdout (a pipe)" "written into; /dev/stdout still a link"
  else bad "$user" "/dev/stdout (a pipe)" "$(ls -l "$d/stdout")"; fi
  if as "$user" "$cli" export --format csv --catalogue "$work/cat/CAT.DTA" -o - |
       cat >"$work/piped" && same_as_export "$work/piped"; then
    row "$user" "- (a pipe)" "written into"
  else bad "$user" "- (a pipe)" "no export down the pipe"; fi
  # /dev/stdout on a file opened for appending: appended to, not replaced.
  run sh -c "printf 'first\n' >'$d/log.csv'"
  if as "$user" sh -c "'$cli' export --format csv --catalogue '$work/cat/CAT.DTA' -o '$d/stdout' >>'$d/log.csv'" &&
     [ "$(head -n 1 "$d/log.csv")" = first ] && tail -n +2 "$d/log.csv" | cmp -s - "$work/expected.csv"; then
    row "$user" "/dev/stdout (a file, >>)" "appended to"
  else bad "$user" "/dev/stdout (a file, >>)" "$(head -c 80 "$d/log.csv")"; fi

  # /dev/null: written into, still the device.
  null=/dev/null
  if [ "$(id -u)" -eq 0 ] && mknod "$d/null" c 1 3 2>/dev/null; then
    chmod 666 "$d/null"
    null=$d/null
  fi
  if export_to "$user" "$null" && [ -c "$null" ] && [ "$(stat -c %a "$null")" = 666 ]; then
    row "$user" "/dev/null" "written into; still a device"
  else bad "$user" "/dev/null" "$(ls -l "$null") $(cat "$work/said")"; fi

  # A FIFO with a reader: the reader gets the export, the FIFO stays.
  run mkfifo "$d/fifo"
  timeout 20 cat "$d/fifo" >"$work/from-fifo" &
  reader=$!
  if export_to "$user" "$d/fifo" && wait "$reader" && [ -p "$d/fifo" ] &&
     same_as_export "$work/from-fifo"; then
    row "$user" "a FIFO" "written into; still a FIFO"
  else bad "$user" "a FIFO" "$(cat "$work/said")"; kill "$reader" 2>/dev/null; fi

  # A folder: refused, nothing made in it.
  run mkdir "$d/folder"
  if ! export_to "$user" "$d/folder" && grep -q "is a folder" "$work/said" &&
     [ -z "$(ls -A "$d/folder")" ]; then
    row "$user" "a folder" "refused: $(cat "$work/said")"
  else bad "$user" "a folder" "$(cat "$work/said")"; fi

  # A new file in a read-only folder: root may write there; another user
  # is refused and nothing is left.
  run mkdir "$d/ro"
  chmod 555 "$d/ro"
  if [ "$user" = root ]; then
    if export_to "$user" "$d/ro/new.csv" && same_as_export "$d/ro/new.csv" &&
       [ "$(ls -A "$d/ro")" = new.csv ]; then
      row "$user" "a new file in a read-only folder" "made (root may), nothing else left"
    else bad "$user" "a new file in a read-only folder" "$(ls -A "$d/ro") $(cat "$work/said")"; fi
  else
    if ! export_to "$user" "$d/ro/new.csv" && grep -q "Permission denied" "$work/said" &&
       [ -z "$(ls -A "$d/ro")" ]; then
      row "$user" "a new file in a read-only folder" "refused: $(cat "$work/said")"
    else bad "$user" "a new file in a read-only folder" "$(ls -A "$d/ro") $(cat "$work/said")"; fi
  fi

  # (Another user is there only when the test runs as root.)
  if [ "${#users[@]}" -gt 1 ]; then
  # In the shared sticky folder: a file of another user, and a link another
  # user planted to a file of this user's: neither is touched.
  as "$other" sh -c "printf theirs >'$shared/theirs-$user.csv'; chmod 666 '$shared/theirs-$user.csv'"
  if ! export_to "$user" "$shared/theirs-$user.csv" &&
     [ "$(cat "$shared/theirs-$user.csv")" = theirs ] &&
     [ "$(stat -c %U "$shared/theirs-$user.csv")" = "$other" ]; then
    row "$user" "a file of $other in a sticky folder" "refused, unchanged: $(cat "$work/said")"
  else bad "$user" "a file of $other in a sticky folder" "$(cat "$shared/theirs-$user.csv") $(cat "$work/said")"; fi
  # (A link of the folder's owner, root here, is followed: the kernel's
  # rule for such folders, where fs.protected_symlinks is on.)
  run sh -c "printf mine >'$d/victim'"
  as "$other" ln -s "$d/victim" "$shared/planted-$user.csv"
  if [ "$other" = "$(stat -c %U "$shared")" ]; then
    if export_to "$user" "$shared/planted-$user.csv" && same_as_export "$d/victim" &&
       [ -L "$shared/planted-$user.csv" ]; then
      row "$user" "a link of $other (the folder's owner)" "followed: its file replaced, link kept"
    else bad "$user" "a link of $other (the folder's owner)" "$(cat "$work/said")"; fi
  elif ! export_to "$user" "$shared/planted-$user.csv" && [ "$(cat "$d/victim")" = mine ] &&
     [ -L "$shared/planted-$user.csv" ]; then
    row "$user" "a link of $other in a sticky folder" "refused, its file unchanged"
  else bad "$user" "a link of $other in a sticky folder" "victim: $(cat "$d/victim") $(cat "$work/said")"; fi

  # The temporaries the writers once made (OUT.tmpPID, OUT.partPID in the
  # output's folder), planted by the other user in the shared folder as
  # links to a file of this user's while the command waits to start (the
  # PID is the one it keeps through exec).
  run sh -c "printf mine >'$d/victim2'"
  planted_run() {  # planted_run SUFFIX OUTPUT COMMAND...
    local suffix=$1 output=$2 pid
    shift 2
    rm -f "$shared/pid"
    as "$user" sh -c 'echo $$ >"$0.new"; mv "$0.new" "$0"; kill -STOP $$; exec "$@"' \
      "$shared/pid" "$@" >/dev/null 2>&1 &
    until [ -s "$shared/pid" ]; do sleep 0.05; done
    pid=$(cat "$shared/pid")
    until [ "$(ps -o stat= -p "$pid" | cut -c1)" = T ]; do sleep 0.05; done
    as "$other" ln -s "$d/victim2" "$output$suffix$pid"
    kill -CONT "$pid"
    wait
  }
  planted_run .tmp "$shared/out-$user.csv" \
    "$cli" export --format csv --catalogue "$work/cat/CAT.DTA" -o "$shared/out-$user.csv"
  planted_run .part "$shared/out-$user.pdf" "$cli" printout "$work/P.PRN" -o "$shared/out-$user.pdf"
  if [ "$(cat "$d/victim2")" = mine ] && same_as_export "$shared/out-$user.csv" &&
     [ "$(head -c 5 "$shared/out-$user.pdf")" = "%PDF-" ]; then
    row "$user" "links of $other at OUT.tmpPID, OUT.partPID" "not followed; outputs written"
  else bad "$user" "links of $other at OUT.tmpPID, OUT.partPID" "victim: $(head -c 40 "$d/victim2")"; fi

  fi

  # A temporary a kill left is cleared by the next run; one a live run
  # holds (its flock) stays; a link of that name is never followed.
  run sh -c "printf left >'$d/.vx-tmp-KILLED'; printf held >'$d/.vx-tmp-HELDBY';
    printf mine >'$d/victim3'; ln -s victim3 '$d/.vx-tmp-LINKED'"
  touch "$work/hold"
  as "$user" flock "$d/.vx-tmp-HELDBY" sh -c "while [ -e '$work/hold' ]; do sleep 0.1; done" &
  holder_pid=$!
  for _ in $(seq 50); do
    flock -n "$d/.vx-tmp-HELDBY" true 2>/dev/null || break
    sleep 0.1
  done
  if export_to "$user" "$d/after-kill.csv" && [ ! -e "$d/.vx-tmp-KILLED" ] &&
     [ -e "$d/.vx-tmp-HELDBY" ] && [ -L "$d/.vx-tmp-LINKED" ] && [ "$(cat "$d/victim3")" = mine ] &&
     [ -z "$(find "$d" -name '.vx-mk-*' -o -name '.vx-tmp-??????' ! -name '*BY' ! -name '*ED')" ]; then
    row "$user" "temporaries: killed, held, a link" "killed one cleared; held one and link kept"
  else bad "$user" "temporaries: killed, held, a link" "$(ls -A "$d" | tr '\n' ' ')"; fi
  rm -f "$work/hold"
  wait "$holder_pid" 2>/dev/null
  holder_pid=

  # The catalogue's own files, by name, by a link, in another case of the
  # letters: refused, the catalogue byte for byte as it was.
  ln -sf "$work/cat/CAT.DTA" "$work/to-records-$user"
  own_ok=1
  for target in "$work/cat/CAT.DTA" "$work/cat/CAT.DT2" "$work/cat/cat.dt2" \
                "$work/cat/CAT.DT\$" "$work/to-records-$user"; do
    if export_to "$user" "$target" || ! grep -q "a file of the catalogue" "$work/said"; then
      own_ok=0
      echo "  $target: $(cat "$work/said")"
    fi
  done
  if [ "$own_ok" = 1 ] && cmp -s "$work/cat/CAT.DTA" "$work/CAT.DTA.before" &&
     cmp -s "$work/cat/CAT.DT2" "$work/CAT.DT2.before" && [ ! -e "$work/cat/cat.dt2" ]; then
    row "$user" "the catalogue's files (name, link, case)" "refused; catalogue unchanged"
  else bad "$user" "the catalogue's files (name, link, case)" "see above"; fi

  # printout: into a file kept whole with its mode, a missing folder named.
  run sh -c "printf old >'$d/p.pdf'; chmod 600 '$d/p.pdf'"
  if as "$user" "$cli" printout "$work/P.PRN" -o "$d/p.pdf" >/dev/null 2>&1 &&
     [ "$(head -c 5 "$d/p.pdf")" = "%PDF-" ] && [ "$(stat -c %a "$d/p.pdf")" = 600 ]; then
    row "$user" "printout -o a file (mode 600)" "replaced whole, mode kept"
  else bad "$user" "printout -o a file (mode 600)" "$(ls -l "$d/p.pdf")"; fi
  as "$user" "$cli" printout "$work/P.PRN" -o "$d/nodir/x.pdf" >"$work/said" 2>&1
  if grep -q "nodir/x.pdf: No such file or directory" "$work/said"; then
    row "$user" "printout -o nodir/x.pdf" "refused: names the missing folder"
  else bad "$user" "printout -o nodir/x.pdf" "$(cat "$work/said")"; fi
  if as "$user" "$cli" printout /dev/stdin --text <"$work/P.PRN" >"$work/said" 2>&1 &&
     grep -q HELLO "$work/said" && [ ! -e /dev/stdin.pdf ]; then
    row "$user" "printout /dev/stdin --text" "read from the pipe; no /dev/stdin.pdf"
  else bad "$user" "printout /dev/stdin --text" "$(cat "$work/said")"; fi
done

printf '%s\n' "user    output                                       what became of it" "${table[@]}"
[ "$failed" = 0 ] && echo "PASS: every kind of output" || echo "FAIL: see the table"
exit "$failed"
