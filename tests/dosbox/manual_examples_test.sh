#!/usr/bin/env bash
# Runs the manual's BRANCH.BAT recipe, cut out of docs/ERRSTASH.TXT exactly as
# printed there, in DOSBox against the real ERRSTASH.COM, and compares the
# usage text the program prints with the one the manual shows, so that the
# manual cannot drift from the program.
#
# XCOPY is a stand-in .COM that ends with a chosen code; each case runs the
# recipe in a folder of its own and dumps the text screen to a file, since
# DOSBox cannot redirect the output of a called batch file. Two probes first
# check that ERRSTASH reads the real code in DOSBox's built-in shell (through
# DOS function 4Dh) after programs that ended with 3 and 5.
#
# Usage: tests/dosbox/manual_examples_test.sh   (after make dos; DOS_BUILD as
# for the Makefile)
set -uo pipefail
cd "$(dirname "$0")/../.."
source tools/dosbox_run.sh
export LC_ALL=C

program=${DOS_BUILD:-build/dos}/ERRSTASH.COM
manual=docs/ERRSTASH.TXT
recipe=BRANCH.BAT
codes=(0 1 4)
[ -f "$program" ] || { echo "FAIL: $program is missing (run make dos)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c
mkdir -p "$drive/PROBE3" "$drive/PROBE5"
cp "$program" "$drive/ERRSTASH.COM"

# The recipe: the lines between its two dashed lines, less the indent.
awk -v name="$recipe" '
    index($0, "  ---- end of " name " ") == 1 { inside = 0 }
    inside { sub(/^  /, ""); print }
    index($0, "  ---- " name " ") == 1 { inside = 1 }' "$manual" > "$work/$recipe"
grep -q ERRSTASH "$work/$recipe" || { echo "FAIL: no $recipe in $manual"; exit 1; }

# A .COM that ends with code $1: mov ax,4Cxxh; int 21h.
exit_with() { printf "\xB8\\x$(printf %02X "$1")\x4C\xCD\x21" > "$2"; }

# SCREEN.DMP in the current folder: the 4000 bytes of the 80x25 text screen.
cat > "$work/dump.S" <<'EOF'
    .code16
    .globl _start
_start:
    movb $0x3C, %ah          /* create SCREEN.DMP */
    xorw %cx, %cx
    movw $name, %dx
    int $0x21
    jc done
    movw %ax, %bx
    pushw %ds
    movw $0xB800, %ax        /* colour text screen */
    movw %ax, %ds
    xorw %dx, %dx
    movw $4000, %cx
    movb $0x40, %ah          /* write */
    int $0x21
    popw %ds
    movb $0x3E, %ah          /* close */
    int $0x21
done:
    movw $0x4C00, %ax
    int $0x21
name:
    .asciz "SCREEN.DMP"
EOF
as --32 -o "$work/dump.o" "$work/dump.S" &&
    ld -m elf_i386 -Ttext 0x100 --oformat binary -o "$drive/DUMP.COM" "$work/dump.o" ||
    { echo "FAIL: cannot build the screen dump helper"; exit 1; }

batch=('@ECHO OFF' 'PATH C:\' 'ERRSTASH /?>USAGE.OUT')
for code in 3 5; do
    exit_with $code "$drive/PROBE$code/XCOPY.COM"
    batch+=("CD \PROBE$code" XCOPY 'ERRSTASH /q,PROBE' 'ECHO %PROBE%>PROBE.TXT')
done
for code in "${codes[@]}"; do
    mkdir "$drive/RUN$code"
    cp "$work/$recipe" "$drive/RUN$code/$recipe"
    exit_with "$code" "$drive/RUN$code/XCOPY.COM"
    batch+=("CD \\RUN$code" CLS "CALL $recipe" DUMP)
done
printf '%s\r\n' "${batch[@]}" > "$drive/TEST.BAT"

dosbox_run "$drive" max 60

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

probe3=$(tr -d '\r\n' < "$drive/PROBE3/PROBE.TXT" 2>/dev/null)
probe5=$(tr -d '\r\n' < "$drive/PROBE5/PROBE.TXT" 2>/dev/null)
if [ "$probe3" != 3 ] || [ "$probe5" != 5 ]; then
    echo "FAIL: after exit codes 3 and 5 ERRSTASH stored '$probe3' and '$probe5'"
    exit 1
fi

screen_text() {
    od -An -v -tu1 -w160 "$1" |
        awk '{ s = ""; for (i = 1; i <= NF; i += 2) s = s sprintf("%c", $i)
               sub(/ +$/, "", s); if (s != "") print s }'
}
for code in "${codes[@]}"; do
    level=$code
    if [ "$level" -ge 2 ]; then outcome='The backup failed.'
    elif [ "$level" -eq 1 ]; then outcome='No files were found to copy.'
    else outcome='All files copied.'
    fi
    expected="Backup done, code $level.
$outcome"
    dump=$drive/RUN$code/SCREEN.DMP
    if [ ! -f "$dump" ]; then fail "$recipe with exit code $code left no screen"; continue; fi
    actual=$(screen_text "$dump")
    [ "$actual" = "$expected" ] ||
        fail "$recipe after exit code $code showed:
$actual
expected:
$expected"
done

# The usage block of the manual: its three lines, less the indent, as DOS
# text with no line break after the last.
awk 'index($0, "  ERRSTASH  [") == 1 { n = 3 }
     n > 0 { sub(/^  /, ""); sub(/\r$/, ""); printf "%s%s", (n < 3 ? "\r\n" : ""), $0; n-- }' \
    "$manual" > "$work/usage.expected"
[ -s "$work/usage.expected" ] || fail "no usage text in $manual"
cmp -s "$drive/USAGE.OUT" "$work/usage.expected" ||
    fail "ERRSTASH /? and the manual's usage text: $(cmp "$drive/USAGE.OUT" "$work/usage.expected" 2>&1)"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "manual examples in DOSBox: passed"
