#!/usr/bin/env bash
# Fuzzes one target for a while from a scratch copy of its seeds.
#   run_target.sh TARGET_BINARY SEED_FOLDER SECONDS FINDINGS_FOLDER
# Exits 1 on any finding, after replaying the saved input so that its
# message (stderr is closed while fuzzing) shows.
set -euo pipefail
binary=$1 seeds=$2 seconds=$3 findings=$4
name=$(basename "$binary")
mkdir -p "$findings"
# A folder of its own, so that runs side by side do not share one.
work=$(mktemp -d "$findings/../$name-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$seeds"/* "$work/corpus/"
echo "fuzz $name: $seconds s"
# The targets' private folders go there too, even when a finding ends them.
export TMPDIR=$work
if "$binary" -max_total_time="$seconds" -timeout=10 -close_fd_mask=3 -print_final_stats=0 \
    -artifact_prefix="$work/" "$work/corpus" 2>"$work/log"; then
  exit 0
fi
tail -n 40 "$work/log"
for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*; do
  [ -e "$f" ] || continue
  kept="$findings/$name-$(basename "$f")"
  cp "$f" "$kept"
  echo "finding kept in $kept; replaying it:"
  "$binary" "$kept" 2>&1 | head -n 40 || true
done
exit 1
