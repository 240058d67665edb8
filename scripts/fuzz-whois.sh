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
out=$root/build-fuzz
name=FuzzWhoisAnswer
mkdir -p "$out/$name/corpus"
fuzz_engines "$root" "$out"
fuzz_link "$root" "$out" "$name" tools/WhoisAnswer.cpp tools/RdapText.cpp "tools/fuzz/$name.cpp"
fuzz_run fuzz-whois "$name" "$seconds" "$out"
echo "fuzz-whois: no faults"
