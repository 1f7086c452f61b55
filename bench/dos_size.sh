#!/usr/bin/env bash
# The size of ERRSTASH.COM and of its memory block while it runs, both part
# of the product: a small file loads fast from a floppy, a small block leaves
# room for the secondary interpreters that learning starts.
#
# The block is read from its memory control block in DOSBox, at its largest:
# during learning, when ERRSTASH.COM has made its allocations and runs its
# interpreter. PROBE.COM stands in for that interpreter (COMSPEC) and writes
# the size of its parent's block; TESTSH.COM is the shell, since DOSBox's own
# never leaves a DOS version without a table entry.
#
# Usage: bench/dos_size.sh   (after make dos; DOS_BUILD as for the Makefile)
# Targets: the file at most 8,192 bytes, the block at most 16 KiB.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/dosbox_run.sh

build=${DOS_BUILD:-build/dos}
need_dos_programs "$build" ERRSTASH ERR2FILE PROBE TESTSH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"
cp "$build"/{ERRSTASH,ERR2FILE,PROBE,TESTSH}.COM "$work/drive/"
printf '%s\r\n' '@ECHO OFF' 'SET TESTSH_EL=0ABC' 'SET COMSPEC=C:\PROBE.COM' 'VER SET 7 10' \
    'TESTSH.COM /C C:\ERR2FILE.COM C:\LEARN.ERR C:\ERRSTASH.COM /Q' > "$work/drive/TEST.BAT"
dosbox_run "$work/drive" max 120 </dev/null || true

bytes=$(stat -c %s "$build/ERRSTASH.COM")
echo "ERRSTASH.COM: $bytes bytes (target 8192)"
if [ -f "$work/drive/PROBE.LOG" ]; then
    paragraphs=$(head -n 1 "$work/drive/PROBE.LOG" | tr -d '\r')
    echo "memory block while running: $paragraphs paragraphs, $((paragraphs * 16)) bytes (target 16384)"
else
    echo "memory block while running: not measured (the interpreter never ran)" >&2
    exit 1
fi
