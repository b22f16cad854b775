#!/usr/bin/env bash
# The install target and the volarix command: `cmake --install` into a
# prefix, then `volarix setup` makes a package folder of real copies with
# the package's files and the demo diskettes; a second run keeps what the
# user has, renews a program that changed and turns an old link into a copy;
# the folder still works once the build and the installation are gone.
#
#   tests/volarix_command_test.sh BUILD_DIR
#
# Exit status 0 when all pass, 1 when one fails, 77 when mtools are missing.
set -euo pipefail

build=$(cd "${1:?usage: volarix_command_test.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in mformat mcopy cmake; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/volarix libexec/volarix/volarix-cli libexec/volarix/vx7-read libexec/volarix/vx7-start libexec/volarix/vx7-find \
         share/volarix/VX7-PGM.DTA share/volarix/VX7.DOC share/volarix/volarix.cfg \
         share/volarix/make_demo_disks.sh; do
  [ -e "$prefix/$f" ] || fail "the installation has no $f"
done
[ -x "$prefix/bin/volarix" ] || fail "bin/volarix is not executable"

# The help is the command's comment block, and only that.
help=$("$prefix/bin/volarix" --help)
[ "$(head -n 1 <<<"$help")" = "volarix: sets up your own VOLARIX package folder (once) and starts the" ] ||
  fail "volarix --help begins with: $(head -n 1 <<<"$help")"
[ "$(tail -n 1 <<<"$help")" = "catalogue, your settings, your diskette images) are never replaced." ] ||
  fail "volarix --help ends with: $(tail -n 1 <<<"$help")"

# --version on the command and every sub-command; setup --help shows its
# help and makes nothing.
for words in "" add export find printout setup; do
  # shellcheck disable=SC2086
  out=$(VOLARIX_HOME="$work/untouched" "$prefix/bin/volarix" $words --version) ||
    fail "volarix $words --version failed"
  [ "$out" = "volarix 4.3" ] || fail "volarix $words --version says: $out"
done
out=$(VOLARIX_HOME="$work/untouched" "$prefix/bin/volarix" setup --help) || fail "setup --help failed"
grep -q "^Usage: volarix setup" <<<"$out" || fail "setup --help says: $out"
[ ! -e "$work/untouched" ] || fail "--help or --version made the package folder"

# setup takes no other word, nor one more after --help or --version: one
# line naming the first word it does not take, status 2, no folder made.
for c in "extra|extra" "--help extra|extra" "--version extra|extra" "'' extra|" "''|"; do
  eval "set -- ${c%%|*}"
  status=0
  VOLARIX_HOME="$work/untouched" "$prefix/bin/volarix" setup "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "volarix setup ${c%%|*} gives status $status"
  [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
    grep -qxF "volarix: setup takes no '${c#*|}' (try: volarix setup --help)" "$work/err" ||
    fail "volarix setup ${c%%|*} says: $(cat "$work/out" "$work/err")"
done
[ ! -e "$work/untouched" ] || fail "a refused setup made the package folder"

# The manual page: installed, rendered by man, made from the help.
page="$prefix/share/man/man1/volarix.1"
[ -f "$page" ] || fail "no share/man/man1/volarix.1"
if command -v man >/dev/null 2>&1; then
  rendered=$(MANWIDTH=200 man -l "$page" 2>"$work/man.err" | col -bx) || fail "man -l failed: $(cat "$work/man.err")"
  [ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
  for heading in NAME SYNOPSIS DESCRIPTION COMMANDS "EXIT STATUS"; do
    grep -q "^$heading" <<<"$rendered" || fail "the manual page has no $heading"
  done
  # Every line of each help is in the page, as --help gives it.
  while IFS= read -r line; do
    [ -n "${line// /}" ] || continue
    grep -qF -- "$(sed 's/^ *//' <<<"$line")" <<<"$rendered" || fail "the manual page lacks the help line: $line"
  done < <("$prefix/bin/volarix" --help; for c in add export find printout; do
             "$prefix/libexec/volarix/volarix-cli" "$c" --help; done)
else
  echo "NOTE: no man; the page was not rendered"
fi

# Completion where Debian puts it; tried in bash.
comp="$prefix/share/bash-completion/completions/volarix"
[ -f "$comp" ] || fail "no bash completion"
[ -f "$prefix/share/zsh/vendor-completions/_volarix" ] || fail "no zsh completion"
complete_words() {  # the words of the line; the last is the one completed
  # shellcheck disable=SC1090
  (cd "$work" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
     COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; _volarix volarix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}";
     printf "%s\n" "${COMPREPLY[@]}"' _ "$comp" "$@")
}
[ "$(complete_words volarix ex | tr '\n' ' ')" = "export " ] || fail "volarix ex<Tab> gives: $(complete_words volarix ex)"
[ "$(complete_words volarix export --format '' | tr '\n' ' ')" = "csv jsonl html vx7 " ] ||
  fail "export --format <Tab> gives: $(complete_words volarix export --format '')"
[ "$(complete_words volarix export -f j | tr '\n' ' ')" = "jsonl " ] || fail "export -f j<Tab>"
[ "$(complete_words volarix printout --printer o)" = "okidata" ] || fail "printout --printer o<Tab>"
[ "$(complete_words volarix find --cat | tr '\n' ' ')" = "--category --catalogue --catalog " ] ||
  fail "find --cat<Tab> gives: $(complete_words volarix find --cat)"
mkdir -p "$work/cats" && : >"$work/cats/GAMES.DTA" && : >"$work/cats/GAMES.DT2"
[ "$(complete_words volarix find --catalogue cats/G)" = "cats/GAMES.DTA" ] ||
  fail "--catalogue cats/G<Tab> gives: $(complete_words volarix find --catalogue cats/G)"
# zsh, where it is installed: the completion tried in an interactive zsh,
# its listing read back.
if command -v zsh >/dev/null 2>&1; then
  zsh_complete() {  # the line typed before Tab Tab
    (cd "$work" && timeout 30 zsh -f "$src/tests/zsh_complete.zsh" \
      "$prefix/share/zsh/vendor-completions" "$work" "$1" |
      sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r\a')
  }
  got=$(zsh_complete "volarix export --format ")
  grep -q "csv *html *jsonl" <<<"$got" || fail "zsh: export --format <Tab> lists: $got"
  got=$(zsh_complete "volarix ")
  { grep -q "add" <<<"$got" && grep -q "printout" <<<"$got" && grep -q "setup" <<<"$got"; } ||
    fail "zsh: volarix <Tab> lists: $got"
  got=$(zsh_complete "volarix printout --printer ")
  grep -q "epson *ids *okidata" <<<"$got" || fail "zsh: printout --printer <Tab> lists: $got"
else
  echo "NOTE: no zsh; its completion was not tried"
fi
# Every option of each sub-command's help is completed.
for c in add export find printout scan dupes stats import describe; do
  for opt in $("$prefix/libexec/volarix/volarix-cli" "$c" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    [ "$opt" = --help-all ] && continue
    complete_words volarix "$c" "$opt" | grep -qx -- "$opt" || fail "volarix $c $opt is not completed"
  done
done

home="$work/home"
VOLARIX_HOME="$home" "$prefix/bin/volarix" setup 2>"$work/err" || fail "setup failed: $(cat "$work/err")"
for p in START READ FIND; do
  exe="$home/VX7-$p.EXE"
  [ -f "$exe" ] && [ ! -L "$exe" ] && [ -x "$exe" ] || fail "VX7-$p.EXE is not an executable copy"
  cmp -s "$exe" "$prefix/libexec/volarix/vx7-$(tr '[:upper:]' '[:lower:]' <<<"$p")" ||
    fail "VX7-$p.EXE differs from the installed program"
done
# The programs in the folder carry no debug information (it stays in the
# build): no .debug sections, no symbol table.
for exe in "$home"/VX7-*.EXE; do
  sections=$(readelf -S -W "$exe") || fail "readelf cannot read $exe"
  ! grep -qE '\.debug_|\.symtab' <<<"$sections" || fail "$(basename "$exe") is not stripped"
done
for f in VX7-PGM.DTA VX7.DOC volarix.cfg; do
  cmp -s "$home/$f" "$src/package/$f" || fail "$f is not the package's"
done
[ "$(stat -c %s "$home/disks/UTILS1.IMG")" -eq 368640 ] || fail "no 360K UTILS1.IMG"
[ "$(stat -c %s "$home/disks/GAMES.IMG")" -eq 184320 ] || fail "no 180K GAMES.IMG"
MTOOLS_SKIP_CHECK=1 mdir -i "$home/disks/UTILS1.IMG" :: | grep -q "UTILS1" || fail "UTILS1.IMG has no label UTILS1"

# A second run: the user's files stay, a changed program is renewed, a link
# (as older package folders had) becomes a copy.
printf 'my settings\r\n' >"$home/VX7-PGM.DTA"
printf 'my catalogue\r\n' >"$home/VX7-FILE.DTA"
printf 'A: = disks/MINE.IMG\n' >"$home/volarix.cfg"
cp "$home/disks/GAMES.IMG" "$work/games.img"
printf 'X' | dd of="$home/disks/GAMES.IMG" bs=1 seek=1000 conv=notrunc 2>/dev/null
printf 'old program' >"$home/VX7-READ.EXE"
rm "$home/VX7-FIND.EXE"
ln -s "$build/vx7-find" "$home/VX7-FIND.EXE"
VOLARIX_HOME="$home" "$prefix/bin/volarix" setup 2>/dev/null || fail "second setup failed"
[ "$(cat "$home/VX7-PGM.DTA")" = $'my settings\r' ] || fail "the parameter file was replaced"
[ "$(cat "$home/VX7-FILE.DTA")" = $'my catalogue\r' ] || fail "the catalogue was touched"
[ "$(cat "$home/volarix.cfg")" = "A: = disks/MINE.IMG" ] || fail "volarix.cfg was replaced"
cmp -s "$home/disks/GAMES.IMG" "$work/games.img" && fail "a diskette image was made again"
cmp -s "$home/VX7-READ.EXE" "$prefix/libexec/volarix/vx7-read" || fail "a changed program was not renewed"
[ ! -L "$home/VX7-FIND.EXE" ] || fail "the link to the build was left"
cmp -s "$home/VX7-FIND.EXE" "$prefix/libexec/volarix/vx7-find" || fail "VX7-FIND.EXE is not the installed one"
ls "$home" | grep -q '\.new' && fail "a temporary copy was left: $(ls "$home")"

# The sub-commands reach the shell program: an unknown option is refused by
# it with status 2, and a copy of it is not put into the package folder.
status=0
VOLARIX_HOME="$home" "$prefix/bin/volarix" export --format csv --no-such-option 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown option of export gives status $status"
grep -q -- "--no-such-option" "$work/err" || fail "the unknown option is not named: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "more than one line for an unknown option: $(cat "$work/err")"
ls "$home" | grep -qi cli && fail "the shell program was copied into the package folder"

# Without the installation and the build, the package folder still runs
# VX7-FIND (through a pipe: no terminal here).
mv "$prefix" "$work/gone"
out=$(cd "$home" && printf 'nosuch.dta\n' | ./VX7-FIND.EXE 2>/dev/null || true)
grep -q "Enter drive spec and file name of Volarix data file?" <<<"$out" ||
  fail "VX7-FIND.EXE does not run from the package folder on its own: $out"

# A terminal that cannot place the cursor starts no program (tmux gives
# the command a terminal).
if command -v tmux >/dev/null 2>&1; then
  sock="$work/tmux.sock"
  tmux -S "$sock" new-session -d -x 80 -y 25 \
    "TERM=dumb VOLARIX_HOME='$home' '$work/gone/bin/volarix' 2>'$work/dumb.err'; echo \$? >'$work/dumb.status'"
  for _ in $(seq 1 100); do [ -s "$work/dumb.status" ] && break; sleep 0.1; done
  tmux -S "$sock" kill-server 2>/dev/null || true
  [ "$(cat "$work/dumb.status" 2>/dev/null)" = 1 ] || fail "TERM=dumb: status $(cat "$work/dumb.status" 2>/dev/null)"
  grep -q "needs a terminal that can place the cursor (TERM is dumb)" "$work/dumb.err" ||
    fail "TERM=dumb says: $(cat "$work/dumb.err")"
fi

# Unknown words are refused.
status=0
VOLARIX_HOME="$home" "$work/gone/bin/volarix" frobnicate 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown command gives status $status"

# The sub-commands through the command: add in a folder not set up yet
# makes it first; find TEXT searches from the shell; find alone is still
# VX7-FIND.
mv "$work/gone" "$prefix"
fresh="$work/fresh"
cp "$home/disks/UTILS1.IMG" "$work/utils1.img"
VOLARIX_HOME="$fresh" "$prefix/bin/volarix" add "$work/utils1.img" 2>"$work/err" ||
  fail "volarix add in a new folder failed: $(cat "$work/err")"
[ -f "$fresh/VX7-PGM.DTA" ] || fail "volarix add did not set up the folder"
grep -q "added as UTILS1" "$work/err" || fail "volarix add said: $(cat "$work/err")"
out=$(VOLARIX_HOME="$fresh" "$prefix/bin/volarix" find command.com) ||
  fail "volarix find command.com found nothing"
grep -q "^UTILS1    COMMAND.COM" <<<"$out" || fail "volarix find gave: $out"
out=$(printf 'nosuch.dta\n' | VOLARIX_HOME="$fresh" "$prefix/bin/volarix" find 2>/dev/null || true)
grep -q "Enter drive spec and file name of Volarix data file?" <<<"$out" ||
  fail "volarix find alone does not start VX7-FIND: $out"

echo "PASS: cmake --install and the volarix command"
