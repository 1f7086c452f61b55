#!/usr/bin/env bash
# exe_sizes.sh FILE: the size of an EXE file and of its load image, the bytes
# DOS reads when it starts the program (the header included), as the
# header's page count and last page's bytes give it; MS-DOS ignores the last
# page's count and reads whole 512-byte pages.
set -euo pipefail
file=$1
read -r last pages < <(od -An -tu2 -j2 -N4 "$file")
load=$(( last ? (pages - 1) * 512 + last : pages * 512 ))
echo "$(basename "$file"): $(stat -c %s "$file") bytes, load image $load bytes ($((pages * 512)) in whole pages)"
