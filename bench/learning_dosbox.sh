#!/usr/bin/env bash
# What learning costs on real DOS: ERRSTASH.COM under TESTSH.COM in DOSBox at
# a fixed cycle count, so that the wall time stands for the time on one
# machine (about a 486 at the default). For each run: the wall time of the
# whole DOSBox start, that time less an empty start's, and how many command
# lines ERRSTASH handed to its interpreter (TESTSH logs every /C line, and a
# batch file's lines indented, which are not counted).
#
#   normal run     DOS 5.0, the shipped offset read directly: the file
#                  trusts this TESTSH already, as a first start leaves it
#                  (a start before, not timed, proved it)
#   first start    DOS 5.0, the shipped offset, a hint, proven under this
#                  TESTSH by the batch check alone, then read
#   elsewhere      DOS 5.0 under a TESTSH whose byte lies elsewhere (0ABCh):
#                  the hint's proof fails, then learning as on 7.10
#   learning run   DOS 7.10, learnt after the passes and the batch check
#   stub shell     DOS 7.10 under a TESTSH with a resident stub byte
#                  (TESTSH_STUB): the passes converge on it, the batch check
#                  refuses it
#   no byte        DOS 7.10 under a TESTSH that keeps its errorlevel in no
#                  byte of its memory (TESTSH_EL=0)
#   missing TMP    DOS 7.10 with TMP naming a missing folder (DOSBox's
#                  function 43h answers a name in it as free): the folder is
#                  passed over and learning works in the program's own
#   swapped empty, swapped normal, swapped first, swapped learning
#                  the empty start, the normal run, the first start and the
#                  learning run under TESTSH laid out as FreeCOM's XMS-swap
#                  build (TESTSH_XMS=S): the level read through XMS;
#                  TESTSH's own swap (64 KiB into XMS and its sum read back
#                  for every program) is in the swapped empty start as well
#
# Usage: bench/learning_dosbox.sh   (after make dos; DOS_BUILD as for the
# Makefile, CYCLES for another speed, STARTS for more starts per run)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
source tools/dosbox_run.sh

build=${DOS_BUILD:-build/dos}
cycles=${CYCLES:-20000}
starts=${STARTS:-3}
need_dos_programs "$build" ERRSTASH TESTSH EXITWITH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME VERSION_MAJOR VERSION_MINOR SETTINGS SCRIPT_LINE...: one DOSBox
# start on a fresh drive, SETTINGS the NAME=VALUE strings (blank-separated)
# set after TESTSH_EL=0ABC, and PROGRAM the ERRSTASH.COM it gets (the
# shipped one by default); prints the wall time in milliseconds and the lines
# logged.
run() {
    local name=$1 major=$2 minor=$3 setting
    local -a settings
    read -r -a settings <<< "$4"
    shift 4
    local drive=$work/$name
    rm -rf "$drive"
    mkdir -p "$drive"
    cp "$build/ERRSTASH.COM" "$build/TESTSH.COM" "$build/EXITWITH.COM" "$drive/"
    [ -n "${PROGRAM:-}" ] && cp "$PROGRAM" "$drive/ERRSTASH.COM"
    printf '%s\r\n' "$@" > "$drive/RUN.TSH"
    {
        printf '%s\r\n' "@ECHO OFF" "VER SET $major $minor" "SET TESTSH_EL=0ABC" "SET COMSPEC=C:\\TESTSH.COM"
        for setting in "${settings[@]}"; do printf 'SET %s\r\n' "$setting"; done
        printf '%s\r\n' "SET TESTSH_LOG=C:\\LINES.LOG" "C:\\TESTSH.COM C:\\RUN.TSH > C:\\OUT.TXT"
    } > "$drive/TEST.BAT"
    local begin end
    begin=$(date +%s%N)
    dosbox_run "$drive" "fixed $cycles" 600 || true
    end=$(date +%s%N)
    local lines=0
    [ -f "$drive/LINES.LOG" ] && lines=$(grep -c '^[^ ]' "$drive/LINES.LOG")
    echo "$(( (end - begin) / 1000000 )) $lines"
}

# median NAME ...: the median wall time of $starts starts, and the lines.
median() {
    local times=() lines=0 result
    for ((i = 0; i < starts; i++)); do
        result=$(run "$@")
        times+=("${result% *}")
        lines=${result#* }
    done
    local sorted
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    echo "$(echo "$sorted" | sed -n "$(( (starts + 1) / 2 ))p") $lines"
}

read_line='C:\ERRSTASH.COM /q,RESULT'

# proven NAME SETTINGS: an ERRSTASH.COM that trusts the TESTSH of SETTINGS on
# DOS 5.0, as the first start under it leaves the file, in $work/NAME.COM.
proven() {
    run "prove_$1" 5 0 "$2" 'C:\EXITWITH.COM 3' "$read_line" > /dev/null
    cp "$work/prove_$1/ERRSTASH.COM" "$work/$1.COM"
    cmp -s "$build/ERRSTASH.COM" "$work/$1.COM" && echo "warning: the start under $2 proved nothing" >&2
    return 0
}
proven plain TESTSH_EL=02A3
proven swapped "TESTSH_EL=02A3 TESTSH_XMS=S"

empty=$(median empty 5 0 TMP= 'C:\EXITWITH.COM 3')
normal=$(PROGRAM=$work/plain.COM median normal 5 0 TESTSH_EL=02A3 'C:\EXITWITH.COM 3' "$read_line")
first=$(median first 5 0 TESTSH_EL=02A3 'C:\EXITWITH.COM 3' "$read_line")
elsewhere=$(median elsewhere 5 0 TMP= 'C:\EXITWITH.COM 3' "$read_line")
learning=$(median learning 7 10 TMP= 'C:\EXITWITH.COM 9' "$read_line")
stub=$(median stub 7 10 TESTSH_STUB=0300 'C:\EXITWITH.COM 9' "$read_line")
no_byte=$(median no_byte 7 10 TESTSH_EL=0 'C:\EXITWITH.COM 9' "$read_line")
missing=$(median missing 7 10 'TMP=C:\NOWHERE' 'C:\EXITWITH.COM 9' "$read_line")
swapped_empty=$(median swapped_empty 5 0 TESTSH_XMS=S 'C:\EXITWITH.COM 3')
swapped_normal=$(PROGRAM=$work/swapped.COM median swapped_normal 5 0 "TESTSH_EL=02A3 TESTSH_XMS=S" \
    'C:\EXITWITH.COM 3' "$read_line")
swapped_first=$(median swapped_first 5 0 "TESTSH_EL=02A3 TESTSH_XMS=S" 'C:\EXITWITH.COM 3' "$read_line")
swapped_learning=$(median swapped_learning 7 10 TESTSH_XMS=S 'C:\EXITWITH.COM 9' "$read_line")

for name in first elsewhere learning; do
    cmp -s "$build/ERRSTASH.COM" "$work/$name/ERRSTASH.COM" &&
        echo "warning: the $name run did not update ERRSTASH.COM" >&2
done
cmp -s "$work/plain.COM" "$work/normal/ERRSTASH.COM" ||
    echo "warning: the normal run changed ERRSTASH.COM" >&2

base=${empty% *}
echo "ERRSTASH.COM in DOSBox, cycles=fixed $cycles, median of $starts starts"
printf '%-14s %9s %12s %14s\n' "run" "wall ms" "less empty" "command lines"
for row in "empty start:$empty" "normal run:$normal" "first start:$first" "elsewhere:$elsewhere" \
    "learning run:$learning" "stub shell:$stub" "no byte:$no_byte" "missing TMP:$missing" \
    "swapped empty:$swapped_empty" "swapped normal:$swapped_normal" "swapped first:$swapped_first" \
    "swapped learn:$swapped_learning"; do
    label=${row%%:*}
    values=${row#*:}
    ms=${values% *}
    printf '%-14s %9d %12d %14d\n' "$label" "$ms" "$(( ms - base ))" "${values#* }"
done
