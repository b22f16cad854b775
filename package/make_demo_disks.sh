#!/usr/bin/env bash
# Makes the two demo diskettes of a package folder with mtools:
#   UTILS1.IMG  360K, volume label UTILS1: a system and utility diskette
#   GAMES.IMG   180K, no volume label: games and BASIC programs
# Usage: make_demo_disks.sh FOLDER   (existing images are left alone)
set -euo pipefail

out=${1:?usage: make_demo_disks.sh FOLDER}
mkdir -p "$out"
export MTOOLS_SKIP_CHECK=1
export MTOOLS_NO_VFAT=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

epoch() { date -d "$1" +%s; }

# file NAME SIZE "YYYY-MM-DD HH:MM" TEXT: a host file of exactly SIZE bytes,
# TEXT repeated, dated as given.
file() {
  local name=$1 size=$2 when=$3 text=$4
  (set +o pipefail; yes "$text" | tr '\n' '\r' | head -c "$size") >"$work/$name"
  touch -d "$when" "$work/$name"
}

# text NAME "YYYY-MM-DD HH:MM" LINE...: a DOS text file (CR LF lines).
text() {
  local name=$1 when=$2
  shift 2
  printf '%s\r\n' "$@" >"$work/$name"
  touch -d "$when" "$work/$name"
}

put() {  # put IMAGE NAME [DEST]
  mcopy -m -o -i "$1" "$work/$2" "::${3:-$2}"
}

utils="$out/UTILS1.IMG"
if [ ! -e "$utils" ]; then
  tmp="$work/utils.img"
  SOURCE_DATE_EPOCH=$(epoch "1985-03-08 09:00") mformat -f 360 -C -v UTILS1 -i "$tmp" ::
  file IO.SYS 22100 "1985-03-08 12:00" "VOLARIX demo system file - not a real operating system"
  file DOS.SYS 30159 "1985-03-08 12:00" "VOLARIX demo kernel file - not a real operating system"
  file COMMAND.COM 17792 "1985-03-08 12:00" "VOLARIX demo command shell"
  text AUTOEXEC.BAT "1985-04-02 08:41" "ECHO OFF" "DATE" "TIME" "PATH A:\\;A:\\UTIL" "PROMPT \$P\$G" "VER"
  text CONFIG.SYS "1985-04-02 08:45" "FILES=20" "BUFFERS=15" "BREAK=ON"
  file FORMAT.COM 9398 "1985-03-08 12:00" "demo FORMAT utility"
  file CHKDSK.COM 9680 "1985-03-08 12:00" "demo CHKDSK utility"
  file DISKCOPY.COM 6224 "1985-03-08 12:00" "demo DISKCOPY utility"
  file MODE.COM 5295 "1985-03-08 12:00" "demo MODE utility"
  file EDLIN.COM 7526 "1985-03-08 12:00" "demo line editor"
  file SORT.EXE 1632 "1985-03-08 12:00" "demo SORT filter"
  file OLDNOTES.BAK 2048 "1984-11-19 16:20" "old notes, soon deleted"
  text README.TXT "1985-05-14 10:05" \
    "This diskette holds the system files and the utilities of the office PC." \
    "Make a working copy with DISKCOPY before you use it."
  file BUDGET85.WKS 4217 "1985-01-31 17:55" "budget sheet 1985"
  text PHONE.DAT "1986-02-03 11:12" "\"Adams, J.\",\"555-0142\"" "\"Baker, M.\",\"555-0178\"" \
    "\"Chen, L.\",\"555-0113\""
  file EMPTY.LOG 0 "1985-06-30 23:59" ""
  SOURCE_DATE_EPOCH=$(epoch "1985-09-12 14:30") mmd -i "$tmp" ::LETTERS
  text LETTER1.DOC "1985-09-12 14:35" "Dear Mr. Baker," "" "thank you for your order of 12 September." "" "Yours sincerely"
  text LETTER2.DOC "1985-10-01 09:10" "Dear Ms. Chen," "" "the diskettes you asked for are on their way."

  for f in IO.SYS DOS.SYS COMMAND.COM AUTOEXEC.BAT CONFIG.SYS FORMAT.COM CHKDSK.COM \
           OLDNOTES.BAK DISKCOPY.COM MODE.COM EDLIN.COM SORT.EXE README.TXT BUDGET85.WKS \
           PHONE.DAT EMPTY.LOG; do
    put "$tmp" "$f"
  done
  put "$tmp" LETTER1.DOC LETTERS/LETTER1.DOC
  put "$tmp" LETTER2.DOC LETTERS/LETTER2.DOC
  mattrib -i "$tmp" +h +s +r ::IO.SYS ::DOS.SYS
  mattrib -i "$tmp" +r ::COMMAND.COM
  mdel -i "$tmp" ::OLDNOTES.BAK  # a deleted entry between live ones
  mv "$tmp" "$utils"
fi

games="$out/GAMES.IMG"
if [ ! -e "$games" ]; then
  tmp="$work/games.img"
  SOURCE_DATE_EPOCH=$(epoch "1984-12-20 19:00") mformat -f 180 -C -i "$tmp" ::
  file ADVENT.EXE 48128 "1984-12-20 19:10" "demo cave adventure: you are in a maze of little passages"
  file CHESS.COM 23552 "1985-02-14 21:02" "demo chess program"
  text MAZE.BAS "1985-07-04 15:45" \
    "10 REM MAZE - walk out of the maze" "20 RANDOMIZE TIMER" "30 CLS : PRINT \"FIND THE WAY OUT\"" \
    "40 X=1 : Y=1" "50 A\$=INKEY\$ : IF A\$=\"\" THEN 50" "60 IF A\$=\"Q\" THEN END" "70 GOTO 50"
  text HANGMAN.BAS "1985-08-22 20:30" \
    "10 REM HANGMAN" "20 DATA DISKETTE,PRINTER,MONITOR,KEYBOARD" "30 READ W\$" \
    "40 PRINT \"GUESS A LETTER\"" "50 INPUT L\$" "60 GOTO 40"
  text LANDER.BAS "1986-01-11 13:00" "10 REM MOON LANDER" "20 F=120 : H=500 : V=0" \
    "30 PRINT \"FUEL\";F;\"HEIGHT\";H" "40 INPUT \"BURN\";B" "50 V=V+5-B : H=H-V : F=F-B" \
    "60 IF H>0 THEN 30" "70 PRINT \"LANDED AT\";V"
  file SCORES.DAT 512 "1986-03-01 18:20" "HIGH SCORES"
  text GAMES.BAT "1985-02-14 21:30" "ECHO OFF" "ECHO 1 = ADVENT  2 = CHESS" "ECHO Type the name of a game."
  text README.DOC "1985-02-14 21:35" "Games diskette.  The BASIC games run under BASICA: LOAD \"MAZE\" and RUN."
  for f in ADVENT.EXE CHESS.COM MAZE.BAS HANGMAN.BAS LANDER.BAS SCORES.DAT GAMES.BAT README.DOC; do
    put "$tmp" "$f"
  done
  mv "$tmp" "$games"
fi
