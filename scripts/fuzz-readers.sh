#!/usr/bin/env bash
# Fuzzes every reader of outside bytes in the engines and the Linux layer with
# libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer): the files
# the program keeps (settings, rules, language, hosts, connection log days),
# the kernel's netlink answers and /proc texts, dpkg's database and the DHCP
# clients' lease files. Each target starts from its committed corpus
# (scripts/fuzz-targets.txt). Not part of the build or the test suite.
# Usage: scripts/fuzz-readers.sh [seconds per target, default 180] [target ...]
# Crashes are written to build-fuzz/<target>/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
shift $(($# > 0 ? 1 : 0))
. "$root/scripts/fuzz-run.sh"
command -v clang++ >/dev/null || { echo "fuzz-readers: clang++ is not installed" >&2; exit 1; }

# Each target's source; its committed corpus is listed in scripts/fuzz-targets.txt.
targets=(
  app/fuzz/FuzzSettingsFile
  app/fuzz/FuzzLanguageFile
  monitor/fuzz/FuzzRuleFile
  netstat/fuzz/FuzzLogFile
  names/fuzz/FuzzHostsFile
  platform/fuzz/FuzzSockDiagAnswer
  platform/fuzz/FuzzRtnetlinkAnswer
  platform/fuzz/FuzzProcNetTable
  platform/fuzz/FuzzProcessFiles
  platform/fuzz/FuzzPackageDatabase
  platform/fuzz/FuzzDhcpLeases
)

out=$root/build-fuzz
mkdir -p "$out"
fuzz_engines "$root" "$out"
for source in "${targets[@]}"; do
  name=$(basename "$source")
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  fuzz_link "$root" "$out" "$name" "$source.cpp"
  fuzz_run fuzz-readers "$name" "$seconds" "$out"
done
echo "fuzz-readers: no faults"
