# Sourced by the fuzzing scripts. fuzz_run TAG NAME SECONDS OUT [OPTION ...]
# runs the libFuzzer binary OUT/NAME.bin on its corpus OUT/NAME/corpus for
# SECONDS with any further libFuzzer options, shows the final figures (the
# whole output is kept in OUT/NAME/fuzz.log), and exits 1 when the fuzzer
# failed (a crash, a sanitizer report, a binary that would not start) or left
# a crash, time-out or out-of-memory input behind.
#
# One input may take as long as FUZZ_INPUT_TIMEOUT seconds (default 300)
# before libFuzzer calls it a hang: on a machine starved by other work a slow
# moment is no fault, while a real endless loop still ends the run.
fuzz_run() {
  local tag=$1 name=$2 seconds=$3 out=$4 status=0
  shift 4
  local log=$out/$name/fuzz.log
  echo "$tag: $name for $seconds s"
  mkdir -p "$out/$name/corpus"
  fuzz_seed_committed "$name" "$out"
  (cd "$out/$name" && "$out/$name.bin" -max_total_time="$seconds" -timeout="${FUZZ_INPUT_TIMEOUT:-300}" \
     -print_final_stats=1 "$@" corpus >"$log" 2>&1) || status=$?
  grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)" "$log" || true
  if [ "$status" -ne 0 ] || fuzz_left_fault "$out/$name"; then
    tail -n 40 "$log" >&2
    echo "$tag: $name found a fault (exit status $status), see $out/$name and its fuzz.log" >&2
    exit 1
  fi
}

# True when libFuzzer left a crash, time-out or out-of-memory input in DIR
# (one pattern at a time: ls fails when any of several patterns matches nothing).
fuzz_left_fault() {
  compgen -G "$1/crash-*" >/dev/null || compgen -G "$1/timeout-*" >/dev/null || compgen -G "$1/oom-*" >/dev/null
}

# Compiler flags of every fuzzing build: libFuzzer's instrumentation with the
# address and undefined-behaviour sanitizers; an undefined-behaviour finding
# ends the run like a crash.
fuzz_flags=(-std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined)
# The libraries the engines are built on.
fuzz_modules=(tinyxml2 libmnl libcurl libcanberra libmaxminddb libsystemd)

# fuzz_engines ROOT OUT builds the engines and the Linux layer (app, core, logs,
# monitor, names, netstat, platform; no user interface) into OUT/libengines.a, one
# object per source, two compilers at a time. An object newer than its source
# and every header it includes is kept. Targets link against the archive and
# take only what they use.
fuzz_engines() {
  local root=$1 out=$2 source object compiler=(clang++)
  # Through the compiler cache when there is one, shared with every checkout
  # as the normal build shares it (scripts/setup.sh).
  command -v ccache >/dev/null && compiler=(env CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 ccache clang++)
  mapfile -t sources < <(cd "$root" && find app core logs monitor names netstat platform -name '*.cpp' -not -path '*/ui/*' \
                              -not -path '*/main/*' -not -path '*/fuzz/*' -not -path '*/tools/*' | sort)
  local objects=()
  for source in "${sources[@]}"; do
    object=$out/obj/${source%.cpp}.o
    objects+=("$object")
    (cd "$root" && fuzz_object_current "$object") && continue
    mkdir -p "$(dirname "$object")"
    while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n; done
    (cd "$root" && "${compiler[@]}" "${fuzz_flags[@]}" -fsanitize=fuzzer-no-link -I"$root" \
        $(pkg-config --cflags "${fuzz_modules[@]}") -MMD -MF "$object.d" -c "$source" -o "$object") &
  done
  while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n; done
  rm -f "$out/libengines.a"
  ar qc "$out/libengines.a" "${objects[@]}"
}

# True when OBJECT exists and is newer than every file its .d list names.
fuzz_object_current() {
  local object=$1 dependency
  [ -f "$object" ] && [ -f "$object.d" ] || return 1
  for dependency in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$object.d"); do
    [ "$dependency" -nt "$object" ] && return 1
  done
  return 0
}

# fuzz_link ROOT OUT NAME SOURCE_OR_LIBRARY ... links the libFuzzer binary
# OUT/NAME.bin from the target's sources (paths under ROOT, any extra
# libraries after them) and the archive fuzz_engines built.
fuzz_link() {
  local root=$1 out=$2 name=$3 libs
  shift 3
  read -ra libs <<< "$(pkg-config --libs "${fuzz_modules[@]}")"
  (cd "$root" && clang++ "${fuzz_flags[@]}" -fsanitize=fuzzer -I"$root" $(pkg-config --cflags "${fuzz_modules[@]}") \
     "$@" "$out/libengines.a" "${libs[@]}" -lpthread -o "$out/$name.bin")
}

# fuzz_corpus_of NAME prints the committed corpus folder of the target NAME
# (scripts/fuzz-targets.txt), relative to the tree's root.
fuzz_corpus_of() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  awk -v name="$1" '!/^#/ && NF >= 2 { n = split($1, part, "/"); if (part[n] == name) print $2 }' "$here/fuzz-targets.txt"
}

# fuzz_seed_committed NAME OUT copies the target's committed corpus into its
# working corpus OUT/NAME/corpus (inputs already there are kept).
fuzz_seed_committed() {
  local committed root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  committed=$(fuzz_corpus_of "$1")
  [ -n "$committed" ] && [ -d "$root/$committed" ] || return 0
  cp -n "$root/$committed"/* "$2/$1/corpus/" 2>/dev/null || true
}
