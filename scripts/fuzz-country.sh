#!/usr/bin/env bash
# Fuzzes the country database's four file readers and the AS file reader with libFuzzer (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer). Not part of the build or the
# test suite. Usage: scripts/fuzz-country.sh [seconds per reader, default 180]
# Crashes are written to build-fuzz/<target>/crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
. "$root/scripts/fuzz-run.sh"
command -v clang++ >/dev/null || { echo "fuzz-country: clang++ is not installed" >&2; exit 1; }

out=$root/build-fuzz
mkdir -p "$out"
fuzz_engines "$root" "$out"

# Seeds: the start of the shipped files where a build has made them. The
# range file is checked whole, so its seed is one made from the two prefix
# files' seeds (seeded before it) rather than a cut of the shipped one.
seed() {  # target, shipped file
  mkdir -p "$out/$1/corpus"
  local shipped=$root/build/bin/$2 indexer=$root/build/tools/geobase_index
  if [ "$2" = GeoBase.idx ]; then
    [ -x "$indexer" ] && "$indexer" "$out/FuzzGeoBase/corpus/shipped" "$out/FuzzGeoBase6/corpus/shipped" \
      "$out/$1/corpus/shipped" >/dev/null || true
  else
    [ -f "$shipped" ] && head -c 4096 "$shipped" > "$out/$1/corpus/shipped" || true
  fi
}

for target in FuzzCountryCodes:Countries.dat FuzzGeoBase:GeoBase.dat FuzzGeoBase6:GeoBase6.dat \
              FuzzCountryRanges:GeoBase.idx FuzzAsnBase:AsnBase.dat; do
  name=${target%%:*}
  fuzz_link "$root" "$out" "$name" "names/fuzz/$name.cpp"
  seed "$name" "${target#*:}"
  fuzz_run fuzz-country "$name" "$seconds" "$out"
done
echo "fuzz-country: no faults"
