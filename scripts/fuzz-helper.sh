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

# Seeds: one well-formed request of each kind (length, code, body).
printf '\0\0\0\x06\0\x02\0\0\x30\x39' > "$out/$name/corpus/end-process"
printf '\0\0\0\x03\0\x03\x06' > "$out/$name/corpus/raw-icmp6"
# 10.0.0.0/8 via 10.1.0.2 on link 1, main table (operation 23, one next hop).
printf '\x00\x00\x00\x39\x00\x17\x00\x00\x00\xfe\x0a\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x01\x04\x0a\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00' > "$out/$name/corpus/route-add"

fuzz_run fuzz-helper "$name" "$seconds" "$out"
echo "fuzz-helper: no faults"
