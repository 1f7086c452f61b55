#!/usr/bin/env bash
# Builds the release as make release does, unpacks each package as a DOS
# user's package manager would, and checks what lands on the disk: the
# FreeDOS and the SvarDOS layouts, 8.3 names, the compression methods their
# unzips read, the LSM fields each reads, the manual as DOS text, the program
# byte for byte, entries dated for a reproducible build, and sources that
# build it again, pass their quick unit tests and pack the same release.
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
release=$work/release
if ! tools/make_release.sh "$release" >/dev/null; then
    echo "FAIL: tools/make_release.sh"
    exit 1
fi
zipfile=$release/ERRSTASH.ZIP
svpfile=$release/ERRSTASH.SVP
disk=$work/disk
svdisk=$work/svardos
for pair in "$zipfile:$disk" "$svpfile:$svdisk"; do
    mkdir "${pair#*:}"
    unzip -q "${pair%%:*}" -d "${pair#*:}" ||
        { echo "FAIL: unzip ${pair%%:*}"; exit 1; }
done

# check_layout DIR LABEL EXPECTED: the files DIR holds are exactly EXPECTED.
check_layout() {
    local actual
    actual=$(cd "$1" && find . -type f | sed 's|^\./||' | sort)
    [ "$actual" = "$3" ] || fail "$2 files differ from the expected layout:
$actual"
}

# --- FreeDOS layout: exactly these files -------------------------------------
check_layout "$disk" ERRSTASH.ZIP 'APPINFO/ERRSTASH.LSM
BIN/ERRSTASH.COM
DOC/ERRSTASH/ERRSTASH.TXT
SOURCE/ERRSTASH/READ.ME
SOURCE/ERRSTASH/SOURCES.ZIP'

# --- SvarDOS layout: a program outside SvarDOS's core ----------------------
# PKG takes the package name from APPINFO\NAME.LSM; BIN, DOC, NLS and HELP are
# the core's, a program's files lie in PROGS\NAME. PKG skips directory
# entries, SvarDOS's own packages hold none, and neither does this one.
check_layout "$svdisk" ERRSTASH.SVP 'APPINFO/ERRSTASH.LSM
PROGS/ERRSTASH/ERRSTASH.COM
PROGS/ERRSTASH/ERRSTASH.TXT'
while IFS= read -r entry; do
    case $entry in
        */) fail "ERRSTASH.SVP holds a directory entry: $entry" ;;
        APPINFO/ERRSTASH.LSM | PROGS/ERRSTASH/?*) ;;
        *) fail "ERRSTASH.SVP holds $entry outside APPINFO and PROGS/ERRSTASH" ;;
    esac
done < <(unzip -Z1 "$svpfile")

# --- every name in both packages is 8.3, upper case (PKG refuses others) ----
name83='^[A-Z0-9_$~!#%&@^(){}'"'"'-]{1,8}(\.[A-Z0-9_$~!#%&@^(){}'"'"'-]{1,3})?$'
for archive in "$zipfile" "$svpfile"; do
    while IFS= read -r entry; do
        IFS=/ read -r -a parts <<< "${entry%/}"
        for part in "${parts[@]}"; do
            grep -E -q "$name83" <<< "$part" ||
                fail "$(basename "$archive"): not an 8.3 name: $entry"
        done
    done < <(unzip -Z1 "$archive")
done

# --- compression: deflate, which every DOS unzip reads; PKG also reads stored
# entries, and sizes in the local headers (no data descriptors after the data)
# check_methods ARCHIVE REGEX: every entry that holds data is packed by a
# method REGEX matches (unzip -v's names).
check_methods() {
    local length method rest
    while read -r length method rest; do
        [ "$length" = 0 ] || [[ $method =~ ^($2)$ ]] ||
            fail "$(basename "$1"): entry packed with $method: ${rest##* }"
    done < <(unzip -v "$1" | sed -n '/^--------/,/^--------/p' | sed '1d;$d')
}
check_methods "$zipfile" 'Defl:.'
check_methods "$svpfile" 'Defl:.|Stored'
if unzip -Zv "$svpfile" | grep -q 'extended local header: *yes'; then
    fail "ERRSTASH.SVP has entries sized after their data, which PKG cannot read"
fi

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
svd_lsm=$svdisk/APPINFO/ERRSTASH.LSM
check_dos_text "$manual" "the manual"
check_dos_text "$lsm" "the LSM"
check_dos_text "$svd_lsm" "the SvarDOS LSM"
check_dos_text "$disk/SOURCE/ERRSTASH/READ.ME" "READ.ME"
grep -q $'\xE0' "$manual" || fail "the manual never shows the option E0h"
for packed in "$manual" "$svdisk/PROGS/ERRSTASH/ERRSTASH.TXT"; do
    cmp -s "$packed" docs/ERRSTASH.TXT ||
        fail "${packed#"$work"/} differs from docs/ERRSTASH.TXT"
done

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

# --- the SvarDOS LSM: what PKG and SvarDOS's repository read ----------------
# PKG reads "token: value" lines (the token in any case) and ignores any other
# token, so a misspelt warn line would never show. PKG LIST shows 61
# characters of the description; the repository takes 16 of version at most.
svd_text=$(tr -d '\r' < "$svd_lsm")
svd_field() { sed -n "s/^$1: *//p" <<< "$svd_text"; }
while IFS= read -r line; do
    fail "the SvarDOS LSM holds a line PKG ignores: $line"
done < <(grep -v -E '^(version|description|hwreq|warn): ' <<< "$svd_text")
for f in version description hwreq; do
    [ "$(svd_field "$f" | wc -l)" = 1 ] && [ -n "$(svd_field "$f")" ] ||
        fail "the SvarDOS LSM needs exactly one non-empty $f"
done
[ "$(svd_field version)" = "$version" ] ||
    fail "the SvarDOS LSM's version $(svd_field version) is not $version"
[ "${#version}" -le 16 ] || fail "version $version has more than SvarDOS's 16 characters"
description=$(svd_field description)
[ "${#description}" -le 61 ] ||
    fail "PKG LIST cuts the description to 61 characters: $description"
[ "$(svd_field hwreq)" = 386 ] ||
    fail "the SvarDOS LSM's hwreq is $(svd_field hwreq), not 386"
# What a SvarDOS user must be told at install: the folder is not on PATH, and
# PKG CHECK's complaint after a self upgrade is expected.
for told in PATH 'BAD CRC'; do
    svd_field warn | grep -q "$told" ||
        fail "no warn line of the SvarDOS LSM tells of $told"
done

# --- the program, byte for byte ---------------------------------------------
for packed in "$disk/BIN/ERRSTASH.COM" "$svdisk/PROGS/ERRSTASH/ERRSTASH.COM"; do
    cmp -s "$packed" "$program" || fail "${packed#"$work"/} differs from $program"
done

# --- every message of the program stands in the manual ----------------------
# Each string constant of the logic that a printf prints, or that ends a
# line (a message handed on to be printed elsewhere), and each text of the
# DOS start and of the cold part's loader, must appear as a line of the
# manual, a placeholder such as %s standing for any text there (FILE, PATH,
# 5.0).
messages() {
    local file name text
    for file in src/*/*.cpp; do
        sed -n 's/^\(COLD_DATA \)\{0,1\}\(static \)\{0,1\}const char \([A-Z_]*\)\[\] = "\(.*\)";$/\3 \4/p' "$file" |
            while read -r name text; do
                case $text in *'\r\n') continue ;; esac
                case $text in
                    *'\n') printf '%s\n' "$text" ;;
                    *) grep -E -q "printf\((stderr, )?(\"%s\", )?$name[,)]" "$file" &&
                           printf '%s\n' "$text" ;;
                esac
            done
    done
    sed -n 's/^ *\.ascii "\(.*\)\\r\\n\$"$/\1/p' platform/dos/*.S
    sed -n 's/^ *\.asciz "\(.*\)\\n"$/\1/p' platform/dos/*.S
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

# --- the release: both packages and the sources beside them, named as the
# manual names them ----------------------------------------------------------
sources_zip=errstash-$version.zip
released=$(ls "$release")
[ "$released" = "ERRSTASH.SVP
ERRSTASH.ZIP
$sources_zip" ] || fail "the release holds other files than ERRSTASH.ZIP, ERRSTASH.SVP and
$sources_zip: $released"
cmp -s "$release/$sources_zip" "$disk/SOURCE/ERRSTASH/SOURCES.ZIP" ||
    fail "$sources_zip differs from SOURCES.ZIP in ERRSTASH.ZIP"
for name in ERRSTASH.ZIP ERRSTASH.SVP "$sources_zip"; do
    grep -q -F "$name" "$work/manual.txt" || fail "the manual never names $name"
done

# --- every entry dated with the release date, in every archive --------------
entered=$(field Entered-date)
for archive in "$zipfile" "$svpfile" "$disk/SOURCE/ERRSTASH/SOURCES.ZIP"; do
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
    # same files byte for byte.
    if (cd "$src" && tools/make_release.sh "$work/again" >/dev/null 2>"$work/again.log"); then
        for name in ERRSTASH.ZIP ERRSTASH.SVP "$sources_zip"; do
            cmp -s "$work/again/$name" "$release/$name" ||
                fail "the unpacked sources pack a different $name"
        done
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
