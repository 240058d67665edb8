#!/usr/bin/env bash
# Runs every libFuzzer target of the tree for the given time each: the
# country files, the helper's requests, DNS records, ICMP replies, whois
# answers and every reader of scripts/fuzz-readers.sh. Stops at the first
# script that reports a fault (its crash input is under build-fuzz/).
# Usage: scripts/fuzz-all.sh [seconds per target, default 30]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
for script in fuzz-country fuzz-helper fuzz-dns fuzz-icmp fuzz-whois fuzz-readers; do
  "$root/scripts/$script.sh" "$seconds"
done
echo "fuzz-all: no faults"
