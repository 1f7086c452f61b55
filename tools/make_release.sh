#!/usr/bin/env bash
# Builds the FreeDOS-style package from build/dos/ERRSTASH.COM:
#
#   APPINFO/ERRSTASH.LSM        docs/ERRSTASH.LSM
#   BIN/ERRSTASH.COM            build/dos/ERRSTASH.COM
#   DOC/ERRSTASH/ERRSTASH.TXT   docs/ERRSTASH.TXT
#   SOURCE/ERRSTASH/SOURCES.ZIP the source tree under its own long names
#   SOURCE/ERRSTASH/READ.ME     how to unpack and build it
#
# Every name in the package is 8.3. The sources keep their real names and
# folders inside SOURCES.ZIP, so that the tree builds as it is once unpacked;
# renaming each file to 8.3 would break every #include and the build files.
# SOURCES.ZIP is the whole tree, tests, fuzz seeds and benchmarks included,
# so that the unpacked sources build, test and package themselves again.
#
# Usage: tools/make_release.sh [OUTPUT.ZIP]   (default build/release/ERRSTASH.ZIP)
# DOS_BUILD names another folder holding ERRSTASH.COM (default build/dos).
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/release/ERRSTASH.ZIP}
program=${DOS_BUILD:-build/dos}/ERRSTASH.COM
lsm=docs/ERRSTASH.LSM
manual=docs/ERRSTASH.TXT

fail() { echo "make_release: $*" >&2; exit 1; }
[ -f "$program" ] || fail "$program is missing (run make dos first)"
command -v zip >/dev/null || fail "zip is missing (apt-get install zip)"

# Every file carries the release date, so that two builds of one tree give
# the same archive.
entered=$(sed -n 's/^Entered-date: *\([0-9-]*\).*/\1/p' "$lsm")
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
    fi | grep -v -E '(^|/)\.git' | LC_ALL=C sort
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
package=$stage/package
sources=$stage/sources
mkdir -p "$package/APPINFO" "$package/BIN" "$package/DOC/ERRSTASH" \
         "$package/SOURCE/ERRSTASH" "$sources"

cp "$lsm" "$package/APPINFO/ERRSTASH.LSM"
cp "$program" "$package/BIN/ERRSTASH.COM"
cp "$manual" "$package/DOC/ERRSTASH/ERRSTASH.TXT"

source_files > "$stage/list"
[ -s "$stage/list" ] || fail "no source files found"
while IFS= read -r f; do
    [ -f "$f" ] || continue   # tracked but deleted in the work tree
    mkdir -p "$sources/$(dirname "$f")"
    cp "$f" "$sources/$f"
done < "$stage/list"
# Modes too must not depend on the umask of the checkout.
chmod -R u=rwX,go=rX "$sources"
find "$sources" -exec touch -d "$stamp" {} +
(cd "$sources" && find . -type f | LC_ALL=C sort | sed 's|^\./||' |
    zip -q -X -9 "$package/SOURCE/ERRSTASH/SOURCES.ZIP" -@)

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
    > "$package/SOURCE/ERRSTASH/READ.ME"

find "$package" -exec touch -d "$stamp" {} +
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
rm -f "$out"
(cd "$package" && zip -q -X -9 -r -k "$out" APPINFO BIN DOC SOURCE)
echo "$out"
