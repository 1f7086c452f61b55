#!/usr/bin/env bash
# The size of ERRSTASH.COM, of its load image and of its memory block while
# it runs, all part of the product: the load image is what DOS reads from the
# disk on every run (the header included; the cold part of the file is read
# only by the runs that need it; MS-DOS reads it in whole 512-byte pages),
# and a small block leaves room for the secondary interpreters that learning
# starts.
#
# The block is read from its memory control block in DOSBox, at its largest:
# during learning, when ERRSTASH.COM has made its allocations and runs its
# interpreter. PROBE.COM stands in for that interpreter (COMSPEC) and writes
# the size of its parent's block; TESTSH.COM is the shell, since DOSBox's own
# never leaves a DOS version without a table entry.
#
# Usage: bench/dos_size.sh   (after make dos; DOS_BUILD as for the Makefile)
# Targets: the load image at most 8,192 bytes, the block at most 16 KiB.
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

read -r last pages < <(od -An -tu2 -j2 -N4 "$build/ERRSTASH.COM")
load=$(( last ? (pages - 1) * 512 + last : pages * 512 ))
echo "ERRSTASH.COM: $(stat -c %s "$build/ERRSTASH.COM") bytes, load image $load bytes," \
    "$((pages * 512)) in whole pages (target 8192)"
if [ -f "$work/drive/PROBE.LOG" ]; then
    paragraphs=$(head -n 1 "$work/drive/PROBE.LOG" | tr -d '\r')
    echo "memory block while running: $paragraphs paragraphs, $((paragraphs * 16)) bytes (target 16384)"
else
    echo "memory block while running: not measured (the interpreter never ran)" >&2
    exit 1
fi
