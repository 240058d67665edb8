#!/usr/bin/env bash
# Fuzzes every reader of outside bytes in the engines and the Linux layer with
# libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer): the files
# the program keeps (settings, rules, language, hosts, connection log days),
# the kernel's netlink answers and /proc texts, dpkg's database and the DHCP
# clients' lease files. Each target starts from the corpus committed beside
# it. Not part of the build or the test suite.
# Usage: scripts/fuzz-readers.sh [seconds per target, default 180] [target ...]
# Crashes are written to build-fuzz/<target>/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
shift $(($# > 0 ? 1 : 0))
. "$root/scripts/fuzz-run.sh"
command -v clang++ >/dev/null || { echo "fuzz-readers: clang++ is not installed" >&2; exit 1; }

# Each target's source, its corpus folder beside it.
targets=(
  app/fuzz/FuzzSettingsFile:corpus-settings
  app/fuzz/FuzzLanguageFile:corpus-language
  netstat/fuzz/FuzzRuleFile:corpus-rules
  netstat/fuzz/FuzzLogFile:corpus-log
  names/fuzz/FuzzHostsFile:corpus-hosts
  platform/fuzz/FuzzSockDiagAnswer:corpus-sockdiag
  platform/fuzz/FuzzRtnetlinkAnswer:corpus-rtnetlink
  platform/fuzz/FuzzProcNetTable:corpus-procnet
  platform/fuzz/FuzzProcessFiles:corpus-process
  platform/fuzz/FuzzPackageDatabase:corpus-dpkg
  platform/fuzz/FuzzDhcpLeases:corpus-dhcp
)

out=$root/build-fuzz
mkdir -p "$out"
fuzz_engines "$root" "$out"
for entry in "${targets[@]}"; do
  source=${entry%%:*}
  name=$(basename "$source")
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  fuzz_link "$root" "$out" "$name" "$source.cpp"
  mkdir -p "$out/$name/corpus"
  cp -n "$root/$(dirname "$source")/${entry#*:}"/* "$out/$name/corpus/" 2>/dev/null || true  # kept: seeds already there
  fuzz_run fuzz-readers "$name" "$seconds" "$out"
done
echo "fuzz-readers: no faults"
