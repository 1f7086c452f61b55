#!/usr/bin/env bash
# A short tour of errstash on the simulated DOS (make demo-sim): a first
# start on DOS 5.0 that proves the shipped offset and the next that reads it
# directly, a run under an interpreter the table lacks that learns the offset
# and upgrades the executable, and the next start that reads it directly.
set -uo pipefail
cd "$(dirname "$0")/.."
dossim=${ERRSTASH_BUILD:-build/host}/dossim  # ERRSTASH_BUILD: another build folder
[ -x "$dossim" ] || { echo "build first: make host" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Shows a command and runs it; the program's option byte E0h (alpha in code
# page 437) is shown as the letter.
step() {
  printf '\n=== %s\n$ %s\n' "$1" "${*:2}"
  "${@:2}" 2>&1 | LC_ALL=C sed 's/\xE0/α/g'
}

step "DOS 5.0: the table ships 02A3h for it, which is only a hint until proven under this interpreter. The last command ended with 3; a batch file runs ERRSTASH /,RESULT: the batch check proves 02A3h (one command line), files it under the interpreter's fingerprint and reads it" \
  "$dossim" --dir "$work/dos5" --errorlevel 3 -- /,RESULT

step "The next start on DOS 5.0 reads 02A3h at once (no commands run)" \
  "$dossim" --dir "$work/dos5" --errorlevel 4 -- /,RESULT

step "On DOS 7.10 the table knows only FreeDOS's own shells; this interpreter keeps its errorlevel at 0ABCh, among noise. ERRSTASH learns the offset, upgrades itself and prints nothing but its report" \
  "$dossim" --dir "$work/dos710" --version 7.10 --offset 0x0ABC --noise 1 --errorlevel 5 -- /,RESULT

step "The next start of the upgraded ERRSTASH.COM on DOS 7.10 reads the errorlevel directly (no commands run)" \
  "$dossim" --dir "$work/dos710" --version 7.10 --offset 0x0ABC --noise 1 --errorlevel 7 -- /,RESULT

step "Its usage text lists each version once: 7.10, shipped for FreeDOS's shells and now learnt here too, stands there once" \
  "$dossim" --dir "$work/dos710" --version 7.10 --offset 0x0ABC --report /dev/null -- /?
echo
