#!/usr/bin/env bash
# Fuzzes the DNS record formatting on ldns-parsed wire data with libFuzzer
# (clang, AddressSanitizer, UndefinedBehaviorSanitizer). Not part of the build
# or the test suite. Usage: scripts/fuzz-dns.sh [seconds, default 180]
# Crashes are written to build-fuzz/FuzzDnsRecordFormat/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
. "$root/scripts/fuzz-run.sh"
command -v clang++ >/dev/null || { echo "fuzz-dns: clang++ is not installed" >&2; exit 1; }

out=$root/build-fuzz
name=FuzzDnsRecordFormat
mkdir -p "$out/$name/corpus"
sources=(tools/DnsRecord.cpp tools/DnsRecordFormat.cpp names/CountryDatabase.cpp names/Ipv4CountryTree.cpp
         names/Ipv6CountryTrie.cpp app/Language.cpp core/IpAddress.cpp core/NumberText.cpp
         core/QuillException.cpp core/SystemError.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
(cd "$root" && clang++ "${flags[@]}" "${sources[@]}" "tools/fuzz/$name.cpp" $(pkg-config --cflags --libs ldns) \
   -o "$out/$name.bin")

# Seed: one answer holding an A record; libFuzzer grows the corpus from there.
printf '\x12\x34\x81\x80\x00\x01\x00\x01\x00\x00\x00\x00\x03www\x00\x00\x01\x00\x01\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\xc0\x00\x02\x0a' \
  > "$out/$name/corpus/a-record"
echo "fuzz-dns: $name for $seconds s"
(cd "$out/$name" && "$out/$name.bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 corpus 2>&1 |
   grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)" || true)
if fuzz_left_fault "$out/$name"; then
  echo "fuzz-dns: $name found a fault, see $out/$name" >&2
  exit 1
fi
echo "fuzz-dns: no faults"
