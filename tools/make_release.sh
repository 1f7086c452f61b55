#!/usr/bin/env bash
# Builds the release from build/dos/ERRSTASH.COM: a package for FreeDOS, one
# for SvarDOS, and the sources beside them.
#
# ERRSTASH.ZIP, FreeDOS's layout (FDINST and FDNPKG):
#   APPINFO/ERRSTASH.LSM          docs/ERRSTASH.LSM
#   BIN/ERRSTASH.COM              build/dos/ERRSTASH.COM
#   DOC/ERRSTASH/ERRSTASH.TXT     docs/ERRSTASH.TXT
#   SOURCE/ERRSTASH/SOURCES.ZIP   the source tree under its own long names
#   SOURCE/ERRSTASH/READ.ME       how to unpack and build it
# ERRSTASH.SVP, SvarDOS's layout for a program outside its core (PKG):
#   APPINFO/ERRSTASH.LSM          SvarDOS's fields, version and description
#                                 taken from docs/ERRSTASH.LSM
#   PROGS/ERRSTASH/ERRSTASH.COM   the same program
#   PROGS/ERRSTASH/ERRSTASH.TXT   the same manual
#   no directory entries, as SvarDOS packs its own
# errstash-VERSION.zip            SOURCES.ZIP again, under the name SvarDOS
#                                 gives the sources of a package (lower case,
#                                 package name and version): PKG cannot
#                                 leave sources out, so they stay out of the
#                                 SVP
#
# Every name in the packages is 8.3. The sources keep their real names and
# folders inside SOURCES.ZIP, so that the tree builds as it is once unpacked;
# renaming each file to 8.3 would break every #include and the build files.
# SOURCES.ZIP is the whole tree, tests, fuzz seeds and benchmarks included,
# so that the unpacked sources build, test and package themselves again.
#
# Usage: tools/make_release.sh [FOLDER]   (default build/release)
# DOS_BUILD names another folder holding ERRSTASH.COM (default build/dos).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
# zip reads default options from these; a release must not depend on them.
unset ZIP ZIPOPT

out=${1:-build/release}
program=${DOS_BUILD:-build/dos}/ERRSTASH.COM
lsm=docs/ERRSTASH.LSM
manual=docs/ERRSTASH.TXT

fail() { echo "make_release: $*" >&2; exit 1; }
[ -f "$program" ] || fail "$program is missing (run make dos first)"
command -v zip >/dev/null || fail "zip is missing (apt-get install zip)"

lsm_field() { tr -d '\r' < "$lsm" | sed -n "s/^$1: *//p"; }
version=$(lsm_field Version)
description=$(lsm_field Description)
# SvarDOS allows 16 characters of version, and the version names a file.
[[ $version =~ ^[A-Za-z0-9.+_-]{1,16}$ ]] ||
    fail "$lsm: Version '$version' is not 1 to 16 of A-Z a-z 0-9 . + _ -"
[ -n "$description" ] || fail "$lsm has no Description"

# Every file carries the release date, so that two builds of one tree give
# the same archives.
entered=$(lsm_field Entered-date | sed -n 's/^\([0-9-]*\).*/\1/p')
[ -n "$entered" ] || fail "$lsm has no Entered-date"
stamp="$entered 12:00:00"

# The source files: what git tracks when this tree is a git checkout, else
# (an unpacked SOURCES.ZIP, even inside some other checkout) every file but
# the build outputs. Git's own files (.gitignore, .gitattributes) stay out
# either way.
source_files() {
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
        git ls-files
    else
        find . -path ./build -prune -o -path ./.git -prune -o -type f -print |
            sed 's|^\./||'
    fi | grep -v -E '(^|/)\.git' | sort
}

# zip_tree DIR ARCHIVE files|all ZIP-OPTION...: DIR's files (with "all", its
# folders too), dated with the release date and zipped in sorted order, so
# that the archive depends on nothing but their contents.
zip_tree() {
    local dir=$1 archive=$2 only=()
    [ "$3" = files ] && only=(-type f)
    shift 3
    find "$dir" -exec touch -d "$stamp" {} +
    rm -f "$archive"
    (cd "$dir" && find . -mindepth 1 "${only[@]}" | sed 's|^\./||' | sort |
        zip -q -X -9 "$@" "$archive" -@)
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"
out=$(cd "$out" && pwd)

# --- the sources ---------------------------------------------------------
sources=$stage/sources
mkdir "$sources"
source_files > "$stage/list"
[ -s "$stage/list" ] || fail "no source files found"
while IFS= read -r f; do
    [ -f "$f" ] || continue   # tracked but deleted in the work tree
    mkdir -p "$sources/$(dirname "$f")"
    cp "$f" "$sources/$f"
done < "$stage/list"
# Modes too must not depend on the umask of the checkout.
chmod -R u=rwX,go=rX "$sources"
zip_tree "$sources" "$stage/SOURCES.ZIP" files

# --- FreeDOS: ERRSTASH.ZIP -----------------------------------------------
freedos=$stage/freedos
mkdir -p "$freedos/APPINFO" "$freedos/BIN" "$freedos/DOC/ERRSTASH" \
         "$freedos/SOURCE/ERRSTASH"
cp "$lsm" "$freedos/APPINFO/ERRSTASH.LSM"
cp "$program" "$freedos/BIN/ERRSTASH.COM"
cp "$manual" "$freedos/DOC/ERRSTASH/ERRSTASH.TXT"
cp "$stage/SOURCES.ZIP" "$freedos/SOURCE/ERRSTASH/SOURCES.ZIP"
printf '%s\r\n' \
    'SOURCES.ZIP holds the source code of ERRSTASH under its own long file' \
    'names and folders. Unpack it on a system with long file names (Linux,' \
    'or DOS with an LFN driver), keeping the folders.' \
    '' \
    'On Debian or Ubuntu:' \
    '' \
    '  unzip SOURCES.ZIP -d errstash' \
    '  cd errstash' \
    '  make build/dos/ERRSTASH.COM' \
    '' \
    'builds the program with the machine'"'"'s g++ (in 16-bit mode) and ld.' \
    '' \
    'These two do all set-up first (as root they install what is missing):' \
    '' \
    '  make demo     builds the program and shows it at work in DOSBox' \
    '  make test     builds everything and runs all tests' \
    '' \
    'README.md describes the layout of the source tree.' \
    > "$freedos/SOURCE/ERRSTASH/READ.ME"
zip_tree "$freedos" "$out/ERRSTASH.ZIP" all -k

# --- SvarDOS: ERRSTASH.SVP -----------------------------------------------
# PKG reads version and description (PKG LIST shows 61 characters of it) and
# prints the warn lines at install; SvarDOS's repository reads hwreq. PKG
# puts PROGS\ERRSTASH in the folder PKG.CFG gives PROGS, C:\ as installed.
svardos=$stage/svardos
mkdir -p "$svardos/APPINFO" "$svardos/PROGS/ERRSTASH"
printf '%s\r\n' \
    "version: $version" \
    "description: $description" \
    'hwreq: 386' \
    'warn: ERRSTASH.COM is in C:\ERRSTASH (under the PROGS folder of PKG.CFG),' \
    'warn: which is not on PATH, and PKG makes no link to it: add the folder to' \
    'warn: the PATH line of AUTOEXEC.BAT, e.g. PATH %DOSDIR%;C:\ERRSTASH' \
    'warn: ERRSTASH rewrites ERRSTASH.COM when it learns a DOS version or empties' \
    'warn: its table; PKG CHECK then reports BAD CRC for it, which is expected.' \
    > "$svardos/APPINFO/ERRSTASH.LSM"
cp "$program" "$svardos/PROGS/ERRSTASH/ERRSTASH.COM"
cp "$manual" "$svardos/PROGS/ERRSTASH/ERRSTASH.TXT"
zip_tree "$svardos" "$out/ERRSTASH.SVP" files -k -D

rm -f "$out"/errstash-*.zip   # an earlier version's sources
cp "$stage/SOURCES.ZIP" "$out/errstash-$version.zip"
touch -d "$stamp" "$out/errstash-$version.zip"

echo "$out/ERRSTASH.ZIP"
echo "$out/ERRSTASH.SVP"
echo "$out/errstash-$version.zip"
