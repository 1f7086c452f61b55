#!/usr/bin/env bash
# The same tour on real DOS: ERRSTASH.COM in DOSBox, run by TESTSH.COM, a
# small interpreter that keeps its errorlevel in its own memory as COMMAND.COM
# does (DOSBox's own shell keeps it outside DOS memory). On DOS 5.0 the
# first start, which proves the shipped offset under this interpreter with
# the batch check, and the next, which reads it directly; on DOS 7.10 under
# an interpreter the table lacks, a learning run
# through real pipes and the self upgrade; the next start, which reads
# directly; the usage text; TESTSH answering as 4DOS 7.50 does, swapped to
# EMS, read through 4DOS's own interface; TESTSH laid out as SvarCOM's
# resident module, read at once; and a learning run under a TESTSH that
# reads its lines as SvarCOM does, which ends after its first command line.
#
# Usage: tools/demo_dosbox.sh   (after make dos; DOS_BUILD as for the Makefile)
set -uo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
source tools/dosbox_run.sh
build=${DOS_BUILD:-build/dos}
for program in ERRSTASH TESTSH EXITWITH; do
  [ -f "$build/$program.COM" ] || { echo "build first: make dos" >&2; exit 1; }
done
command -v dosbox >/dev/null || { echo "DOSBox is missing (make deps installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c
mkdir -p "$drive"
cp "$build/ERRSTASH.COM" "$build/TESTSH.COM" "$build/EXITWITH.COM" "$drive/"
# A copy as shipped, for the last scene, which must not find what the
# learning scene stored.
mkdir -p "$drive/SHIPPED"
cp "$build/ERRSTASH.COM" "$drive/SHIPPED/"

titles=()
batch=("@ECHO OFF" "SET COMSPEC=C:\\TESTSH.COM")

# step TITLE VERSION TESTSH_EL LINE...: one TESTSH script, run in DOSBox; its
# output, standard error and the command lines TESTSH ran for ERRSTASH are
# shown afterwards.
step() {
  local n=${#titles[@]}
  titles+=("$1")
  printf '%s\r\n' "${@:4}" > "$drive/STEP$n.TSH"
  batch+=("VER SET ${2% *} ${2#* }" "SET TESTSH_EL=$3" "SET TESTSH_LOG=C:\\LINES$n.LOG"
          "C:\\TESTSH.COM STEP$n.TSH > OUT$n.TXT")
}

show() {
  local n=$1 f
  printf '\n=== %s\n' "${titles[$n]}"
  sed 's/^/C:\\> /' "$drive/STEP$n.TSH" | tr -d '\r'
  tr -d '\r' < "$drive/OUT$n.TXT"
  f=$drive/ERR$n.TXT
  [ -s "$f" ] && { echo "(standard error)"; tr -d '\r' < "$f"; }
  f=$drive/LINES$n.LOG
  if [ -s "$f" ]; then
    echo "(the command lines ERRSTASH ran, each through a secondary TESTSH)"
    tr -d '\r' < "$f"
  fi
}

step "DOS 5.0: the table ships 02A3h for it, DOS 5.0's COMMAND.COM's offset, which is only a hint until proven under the interpreter. This TESTSH keeps its errorlevel there; the last program ended with 3. The batch check proves 02A3h (one command line), ERRSTASH files it under TESTSH's fingerprint and reads it" \
  "5 0" 02A3 'EXITWITH 3 > NUL' 'ERRSTASH /,RESULT 2> ERR0.TXT' 'echo' 'echo RESULT=%RESULT% errorlevel=%ERRORLEVEL%'
step "The next start on DOS 5.0 reads 02A3h directly (no command lines run)" \
  "5 0" 02A3 'EXITWITH 6 > NUL' 'ERRSTASH /,RESULT 2> ERR1.TXT' 'echo' 'echo RESULT=%RESULT% errorlevel=%ERRORLEVEL%'
step "On DOS 7.10 the table knows only FreeDOS's own shells; this TESTSH keeps its errorlevel at 0ABCh. ERRSTASH learns the offset through pipes, upgrades itself and prints nothing but its report" \
  "7 10" 0ABC 'EXITWITH 5 > NUL' 'ERRSTASH /,RESULT 2> ERR2.TXT' 'echo' 'echo RESULT=%RESULT% errorlevel=%ERRORLEVEL%'
step "The next start of the upgraded ERRSTASH.COM reads the errorlevel directly (no command lines run)" \
  "7 10" 0ABC 'EXITWITH 7 > NUL' 'ERRSTASH /,RESULT 2> ERR3.TXT' 'echo' 'echo RESULT=%RESULT% errorlevel=%ERRORLEVEL%'
step "Its usage text lists each version once: 7.10, shipped for FreeDOS's shells and now learnt here too, stands there once" \
  "7 10" 0ABC 'ERRSTASH /?' 'echo'
batch+=("SET TESTSH_4DOS=E")
step "TESTSH now answers as 4DOS 7.50 does, its errorlevel swapped out to EMS while a program runs: ERRSTASH reads it through 4DOS's own interface, with no table entry and no learning" \
  "7 10" 0ABC 'EXITWITH 9 > NUL' 'ERRSTASH /,RESULT 2> ERR5.TXT' 'echo' 'echo RESULT=%RESULT% errorlevel=%ERRORLEVEL%'
batch+=("SET TESTSH_4DOS=" "SET TESTSH_SVARCOM=R")
step "TESTSH now lays itself out as SvarCOM, SvarDOS's shell, keeps itself while a program runs (its resident module, the exit code at 01DFh): ERRSTASH knows it by its marks and reads it at once, on any DOS version" \
  "7 10" 0ABC 'EXITWITH 11 > NUL' 'ERRSTASH /,RESULT 2> ERR6.TXT' 'echo' 'echo RESULT=%RESULT% errorlevel=%ERRORLEVEL%'
batch+=("SET TESTSH_SVARCOM=" "SET TESTSH_QUOTES=SVARCOM")
step "A copy of ERRSTASH.COM as shipped, on DOS 7.10 under a TESTSH that reads its lines as SvarCOM does (< > | cut a line even inside quotes, a /C pipe runs its first stage alone): the copies of learning's first command line cannot arrive, so learning ends there, writing nothing" \
  "7 10" 0ABC 'EXITWITH 4 > NUL' 'SHIPPED\ERRSTASH /,RESULT 2> ERR7.TXT' 'echo' 'echo RESULT=%RESULT% errorlevel=%ERRORLEVEL%'
batch+=("SET TESTSH_QUOTES=")

printf '%s\r\n' "${batch[@]}" > "$drive/TEST.BAT"
dosbox_run "$drive"
for ((n = 0; n < ${#titles[@]}; n++)); do
  show "$n" | sed 's/\xE0/α/g'
done
