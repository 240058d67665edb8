#!/usr/bin/env bash
# Fuzzes the whois answer handling (folding, referral search, display text)
# and the RDAP rendering with libFuzzer (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer). Not part of the build or the test suite.
# Usage: scripts/fuzz-whois.sh [seconds, default 180]; crashes go to build-fuzz/FuzzWhoisAnswer/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
. "$root/scripts/fuzz-run.sh"
command -v clang++ >/dev/null || { echo "fuzz-whois: clang++ is not installed" >&2; exit 1; }
out=$root/build-fuzz/FuzzWhoisAnswer
mkdir -p "$out/corpus"
cp -n "$root"/tools/fuzz/corpus-whois/* "$out/corpus/" 2>/dev/null || true
(cd "$root" && clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
   -I"$root" tools/WhoisAnswer.cpp tools/RdapText.cpp tools/fuzz/FuzzWhoisAnswer.cpp -o "$out/fuzz.bin")
(cd "$out" && ./fuzz.bin -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus 2>&1 |
   grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)" || true)
if fuzz_left_fault "$out"; then
  echo "fuzz-whois: found a fault, see $out" >&2
  exit 1
fi
echo "fuzz-whois: no faults"
