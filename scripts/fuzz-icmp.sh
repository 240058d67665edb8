#!/usr/bin/env bash
# Fuzzes the reading of received ICMP messages with libFuzzer (clang, address
# and undefined-behaviour sanitizers). Usage: scripts/fuzz-icmp.sh [seconds, default 120]
# Crashes are written to build-fuzz/FuzzIcmpReply/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
command -v clang++ >/dev/null || { echo "fuzz-icmp: clang++ is not installed" >&2; exit 1; }
out=$root/build-fuzz/FuzzIcmpReply
mkdir -p "$out/corpus"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
(cd "$root" && clang++ "${flags[@]}" tools/IcmpPacket.cpp core/IpAddress.cpp tools/fuzz/FuzzIcmpReply.cpp \
  -o "$out/FuzzIcmpReply.bin")
echo "fuzz-icmp: FuzzIcmpReply for $seconds s"
if ! (cd "$out" && ./FuzzIcmpReply.bin -max_total_time="$seconds" -max_len=2048 corpus); then
  echo "fuzz-icmp: found a fault, see $out" >&2
  exit 1
fi
echo "fuzz-icmp: no faults"
