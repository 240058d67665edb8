#!/usr/bin/env bash
# Adds what fuzzing by hand found to the committed corpora: for each target
# (all, or those named), the inputs of build-fuzz/<Target>/corpus that reach
# code the committed corpus does not are copied into the committed folder
# (libFuzzer's -merge=1; nothing already committed is removed). Run it after
# scripts/fuzz-all.sh or one of the fuzz-*.sh scripts, then commit the new
# files: every build replays them as the test fuzz_corpus_<Target>.
# Usage: scripts/fuzz-merge.sh [target ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/fuzz-run.sh"
out=$root/build-fuzz
merged=0
while read -r source committed _; do
  name=$(basename "$source")
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  if [ ! -x "$out/$name.bin" ] || [ ! -d "$out/$name/corpus" ]; then
    echo "fuzz-merge: $name has not been fuzzed here (no $out/$name.bin), skipped"
    continue
  fi
  mkdir -p "$root/$committed"
  before=$(find "$root/$committed" -type f | wc -l)
  "$out/$name.bin" -merge=1 "$root/$committed" "$out/$name/corpus" >"$out/$name/merge.log" 2>&1 || {
    tail -n 20 "$out/$name/merge.log" >&2
    echo "fuzz-merge: merging $name failed, see $out/$name/merge.log" >&2
    exit 1
  }
  after=$(find "$root/$committed" -type f | wc -l)
  echo "fuzz-merge: $name: $((after - before)) new inputs in $committed ($after in all)"
  merged=$((merged + after - before))
done < <(grep -v -E '^\s*(#|$)' "$root/scripts/fuzz-targets.txt")
echo "fuzz-merge: $merged new inputs; commit them with the change"
