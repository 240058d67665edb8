#!/usr/bin/env bash
# Fuzzes the privileged helper's request reader (framing, parsing, checks)
# with libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer). Not
# part of the build or the test suite; nothing is carried out, so it needs no
# rights. Usage: scripts/fuzz-helper.sh [seconds, default 180]
# Crashes are written to build-fuzz/FuzzRequestReader/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
. "$root/scripts/fuzz-run.sh"
command -v clang++ >/dev/null || { echo "fuzz-helper: clang++ is not installed" >&2; exit 1; }

out=$root/build-fuzz
name=FuzzRequestReader
mkdir -p "$out/$name/corpus"
# The request table reaches the executors, which reach the rest of the Linux
# layer: the target links against all of it.
fuzz_engines "$root" "$out"
fuzz_link "$root" "$out" "$name" helper/RequestTable.cpp "helper/fuzz/$name.cpp"

fuzz_run fuzz-helper "$name" "$seconds" "$out"
echo "fuzz-helper: no faults"
