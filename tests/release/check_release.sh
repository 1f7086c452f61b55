#!/usr/bin/env bash
# Builds the release package, unpacks it as a DOS user would, and checks what
# lands on the disk: the FreeDOS layout, 8.3 names, the LSM fields, the manual
# as DOS text, the program byte for byte, entries dated for a reproducible
# build, and sources that build it again, pass their quick unit tests and pack
# the same release.
#
# Usage: tests/release/check_release.sh   (after make dos; DOS_BUILD as for
# tools/make_release.sh)
set -uo pipefail
cd "$(dirname "$0")/../.."
export LC_ALL=C

program=${DOS_BUILD:-build/dos}/ERRSTASH.COM
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zipfile=$work/ERRSTASH.ZIP
if ! tools/make_release.sh "$zipfile" >/dev/null; then
    echo "FAIL: tools/make_release.sh"
    exit 1
fi
mkdir "$work/disk"
unzip -q "$zipfile" -d "$work/disk" || { echo "FAIL: unzip"; exit 1; }
disk=$work/disk

# --- layout: exactly these files ---------------------------------------------
expected_files='APPINFO/ERRSTASH.LSM
BIN/ERRSTASH.COM
DOC/ERRSTASH/ERRSTASH.TXT
SOURCE/ERRSTASH/READ.ME
SOURCE/ERRSTASH/SOURCES.ZIP'
actual_files=$(cd "$disk" && find . -type f | sed 's|^\./||' | sort)
[ "$actual_files" = "$expected_files" ] ||
    fail "package files differ from the FreeDOS layout:
$actual_files"

# --- every name in the package is 8.3, upper case ---------------------------
name83='^[A-Z0-9_$~!#%&@^(){}'"'"'-]{1,8}(\.[A-Z0-9_$~!#%&@^(){}'"'"'-]{1,3})?$'
while IFS= read -r entry; do
    IFS=/ read -r -a parts <<< "${entry%/}"
    for part in "${parts[@]}"; do
        grep -E -q "$name83" <<< "$part" || fail "not an 8.3 name: $entry"
    done
done < <(unzip -Z1 "$zipfile")

# --- deflate, which every DOS unzip reads -----------------------------------
while read -r length method rest; do
    [ "$length" = 0 ] && continue
    case $method in
        Defl:*) ;;
        *) fail "entry not deflated ($method): ${rest##* }" ;;
    esac
done < <(unzip -v "$zipfile" | sed -n '/^--------/,/^--------/p' | sed '1d;$d')

# --- DOS text: CR LF, at most 78 columns, ASCII and the CP437 alpha only ----
check_dos_text() {
    local file=$1 name=$2
    [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
        fail "$name does not end with CR LF"
    while IFS= read -r l; do fail "$name: line without CR: $l"; done < <(
        grep -n -v $'\r$' "$file" | head -3)
    if grep -q $'\r.' "$file"; then fail "$name holds a CR inside a line"; fi
    if grep -q $'[^\r\x20-\x7E\xE0]' "$file"; then
        fail "$name holds a byte other than ASCII text and E0h (UTF-8 or a tab?)"
    fi
    awk -v name="$name" '{ sub(/\r$/, "") }
        length($0) > 78 { printf "FAIL: %s line %d has %d columns\n", name, NR, length($0); bad = 1 }
        END { exit bad }' "$file" || failures=$((failures + 1))
}
manual=$disk/DOC/ERRSTASH/ERRSTASH.TXT
lsm=$disk/APPINFO/ERRSTASH.LSM
check_dos_text "$manual" "the manual"
check_dos_text "$lsm" "the LSM"
check_dos_text "$disk/SOURCE/ERRSTASH/READ.ME" "READ.ME"
grep -q $'\xE0' "$manual" || fail "the manual never shows the option E0h"
cmp -s "$manual" docs/ERRSTASH.TXT || fail "the packed manual differs from docs/ERRSTASH.TXT"

# --- the LSM ----------------------------------------------------------------
lsm_text=$(tr -d '\r' < "$lsm")
[ "$(head -n 1 <<< "$lsm_text")" = Begin3 ] || fail "the LSM does not start with Begin3"
[ "$(tail -n 1 <<< "$lsm_text")" = End ] || fail "the LSM does not end with End"
field() { sed -n "s/^$1: *//p" <<< "$lsm_text"; }
for f in Title Version Entered-date Description Summary Keywords Author \
         Maintained-by Platforms Copying-policy; do
    [ "$(field "$f" | wc -l)" = 1 ] && [ -n "$(field "$f")" ] ||
        fail "the LSM needs exactly one non-empty $f"
done
[ "$(field Platforms)" = "DOS, 386 or later" ] || fail "LSM Platforms: $(field Platforms)"
field Entered-date | grep -E -q '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' ||
    fail "LSM Entered-date is not YYYY-MM-DD: $(field Entered-date)"
version=$(field Version)
head -n 1 "$manual" | grep -q "^ERRSTASH $version " ||
    fail "the manual's first line does not name version $version"

# --- the program, byte for byte ---------------------------------------------
cmp -s "$disk/BIN/ERRSTASH.COM" "$program" || fail "BIN/ERRSTASH.COM differs from $program"

# --- every message of the program stands in the manual ----------------------
# Each string constant of the logic that a printf prints, and each text of
# the DOS start, must appear as a line of the manual, a placeholder such as
# %s standing for any text there (FILE, PATH, 5.0).
messages() {
    local file name text
    for file in src/*/*.cpp; do
        sed -n 's/^static const char \([A-Z_]*\)\[\] = "\(.*\)";$/\1 \2/p' "$file" |
            while read -r name text; do
                grep -E -q "printf\((stderr, )?(\"%s\", )?$name[,)]" "$file" &&
                    printf '%s\n' "$text"
            done
    done
    sed -n 's/^ *\.ascii "\(.*\)\\r\\n\$"$/\1/p' platform/dos/*.S
}
line_pattern() {
    sed -e 's/\\n$//' -e 's/^\\n//' -e 's/ %c$//' -e 's/[][\.*^$?+(){}|]/\\&/g' \
        -e 's/%0*[0-9]*[sducX]/.+/g' -e 's/^/^ *(/' -e 's/$/) *$/'
}
tr -d '\r' < "$manual" > "$work/manual.txt"
count=0
while IFS= read -r message; do
    count=$((count + 1))
    grep -E -q "$(line_pattern <<< "$message")" "$work/manual.txt" ||
        fail "the manual does not show the message \"$message\""
done < <(messages)
[ "$count" -ge 15 ] || fail "found only $count messages in the sources"

# --- every entry dated with the release date, in both archives -------------
entered=$(field Entered-date)
for archive in "$zipfile" "$disk/SOURCE/ERRSTASH/SOURCES.ZIP"; do
    dates=$(unzip -Z -T "$archive" | awk 'NF >= 8 && $1 ~ /^[-dl]/ { print $7 }' | sort -u)
    [ "$dates" = "${entered//-/}.120000" ] ||
        fail "$(basename "$archive") holds entries not dated $entered 12:00: $dates"
done

# --- the sources: the whole tree, which builds, tests and packs itself -------
src=$work/src
mkdir "$src"
unzip -q "$disk/SOURCE/ERRSTASH/SOURCES.ZIP" -d "$src" || fail "SOURCES.ZIP does not unpack"
for f in Makefile CMakeLists.txt tests/testsh/testsh.mk tests/dosbox/run_tests.py \
         fuzz/Makefile fuzz/corpus/matcher/overlap_abac bench/dos_size.sh \
         tools/make_release.sh docs/ERRSTASH.TXT; do
    [ -f "$src/$f" ] || fail "SOURCES.ZIP lacks $f"
done
if (cd "$src" && find . | grep -E '^\./build(/|$)|(^|/)\.git' | grep -q .); then
    fail "SOURCES.ZIP holds build outputs or git's files"
fi
jobs=$(nproc)
if (cd "$src" && make -s -j "$jobs" dos >"$work/dos.log" 2>&1); then
    cmp -s "$src/build/dos/ERRSTASH.COM" "$disk/BIN/ERRSTASH.COM" ||
        fail "make dos in the packed sources builds a different ERRSTASH.COM"
    # Packed again from the unpacked tree (no git there), the release is the
    # same archive byte for byte.
    if (cd "$src" && tools/make_release.sh "$work/AGAIN.ZIP" >/dev/null 2>"$work/again.log"); then
        cmp -s "$work/AGAIN.ZIP" "$zipfile" ||
            fail "the unpacked sources pack a different ERRSTASH.ZIP"
    else
        fail "make_release fails in the unpacked sources: $(tail -n 5 "$work/again.log")"
    fi
else
    fail "make dos fails in the unpacked sources: $(tail -n 5 "$work/dos.log")"
fi
# The whole host build, and the quick tests (the label in CMakeLists.txt) to
# show that what it built runs; the whole suite and the DOSBox suites run
# once, in the tree that made the package.
if ! (cd "$src" && cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Debug &&
      cmake --build build/host -j "$jobs" &&
      cd build/host && ctest -j "$jobs" -L quick --no-tests=error --output-on-failure) \
      >"$work/host.log" 2>&1; then
    fail "the host build or its quick tests fail in the unpacked sources: $(tail -n 20 "$work/host.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "release check: $failures failure(s)"
    exit 1
fi
echo "release check: passed"
