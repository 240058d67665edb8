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
fuzz_engines "$root" "$out"
read -ra ldns <<< "$(pkg-config --cflags --libs ldns)"
fuzz_link "$root" "$out" "$name" dns/DnsRecord.cpp dns/DnsRecordFormat.cpp "dns/fuzz/$name.cpp" "${ldns[@]}"

# Seed: one answer holding an A record; libFuzzer grows the corpus from there.
fuzz_run fuzz-dns "$name" "$seconds" "$out"
echo "fuzz-dns: no faults"
