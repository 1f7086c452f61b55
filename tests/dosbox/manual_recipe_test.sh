#!/usr/bin/env bash
# Runs the manual's BRANCH.BAT recipe, cut out of docs/ERRSTASH.TXT exactly as
# printed there, in DOSBox against the real ERRSTASH.COM, so that the manual
# cannot drift from the program.
#
# XCOPY is a stand-in .COM that ends with a chosen code; each case runs the
# recipe in a folder of its own and dumps the text screen to a file, since
# DOSBox cannot redirect the output of a called batch file. A probe first
# learns what this shell lets ERRSTASH read after a program that ended with 3:
# DOSBox's built-in shell keeps its errorlevel outside DOS memory (reads 0).
#
# Usage: tests/dosbox/manual_recipe_test.sh   (after make dos; DOS_BUILD as
# for the Makefile)
set -uo pipefail
cd "$(dirname "$0")/../.."
export LC_ALL=C

program=${DOS_BUILD:-build/dos}/ERRSTASH.COM
manual=docs/ERRSTASH.TXT
recipe=BRANCH.BAT
codes=(0 1 4)
[ -f "$program" ] || { echo "FAIL: $program is missing (run make dos)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c
mkdir -p "$drive/PROBE"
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

batch=('@ECHO OFF' 'PATH C:\' 'CD \PROBE' 'XCOPY' 'ERRSTASH /q,PROBE' 'ECHO %PROBE%>PROBE.TXT')
exit_with 3 "$drive/PROBE/XCOPY.COM"
for code in "${codes[@]}"; do
    mkdir "$drive/RUN$code"
    cp "$work/$recipe" "$drive/RUN$code/$recipe"
    exit_with "$code" "$drive/RUN$code/XCOPY.COM"
    batch+=("CD \\RUN$code" CLS "CALL $recipe" DUMP)
done
printf '%s\r\n' "${batch[@]}" > "$drive/TEST.BAT"

cat > "$work/test.conf" <<EOF
[sdl]
output=surface
[cpu]
core=normal
cputype=386
[mixer]
nosound=true
[autoexec]
mount c "$drive"
c:
call TEST.BAT
exit
EOF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL 60 \
    dosbox -conf "$work/test.conf" -noconsole >/dev/null 2>&1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

probe=$(tr -d '\r\n' < "$drive/PROBE/PROBE.TXT" 2>/dev/null)
case $probe in
    3) reads_level=yes ;;
    0) reads_level=no ;;
    *) echo "FAIL: after an exit code of 3 ERRSTASH stored '$probe'"; exit 1 ;;
esac

screen_text() {
    od -An -v -tu1 -w160 "$1" |
        awk '{ s = ""; for (i = 1; i <= NF; i += 2) s = s sprintf("%c", $i)
               sub(/ +$/, "", s); if (s != "") print s }'
}
for code in "${codes[@]}"; do
    level=$code
    [ $reads_level = yes ] || level=0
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

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "manual recipe $recipe in DOSBox: passed (level read: $reads_level)"
