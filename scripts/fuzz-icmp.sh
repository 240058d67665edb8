#!/usr/bin/env bash
# Fuzzes the reading of received ICMP messages with libFuzzer (clang, address
# and undefined-behaviour sanitizers). Usage: scripts/fuzz-icmp.sh [seconds, default 120]
# Crashes are written to build-fuzz/FuzzIcmpReply/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
. "$root/scripts/fuzz-run.sh"
command -v clang++ >/dev/null || { echo "fuzz-icmp: clang++ is not installed" >&2; exit 1; }
out=$root/build-fuzz
name=FuzzIcmpReply
mkdir -p "$out/$name/corpus"
fuzz_engines "$root" "$out"
fuzz_link "$root" "$out" "$name" tools/IcmpPacket.cpp "tools/fuzz/$name.cpp"
fuzz_run fuzz-icmp "$name" "$seconds" "$out" -max_len=2048
echo "fuzz-icmp: no faults"
