# Sourced by the fuzzing scripts. fuzz_run TAG NAME SECONDS OUT runs the
# libFuzzer binary OUT/NAME.bin on its corpus OUT/NAME/corpus for SECONDS,
# shows the final figures, and exits 1 when it left a crash, time-out or
# out-of-memory input behind.
fuzz_run() {
  local tag=$1 name=$2 seconds=$3 out=$4
  echo "$tag: $name for $seconds s"
  (cd "$out/$name" && "$out/$name.bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 corpus 2>&1 |
     grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+== ?ERROR|SUMMARY)" || true)
  if fuzz_left_fault "$out/$name"; then
    echo "$tag: $name found a fault, see $out/$name" >&2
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

# fuzz_engines ROOT OUT builds the engines and the Linux layer (app, core,
# names, netstat, platform; no user interface) into OUT/libengines.a, one
# object per source, two compilers at a time. An object newer than its source
# and every header it includes is kept. Targets link against the archive and
# take only what they use.
fuzz_engines() {
  local root=$1 out=$2 source object
  mapfile -t sources < <(cd "$root" && find app core names netstat platform -name '*.cpp' -not -path '*/ui/*' \
                              -not -path '*/main/*' -not -path '*/fuzz/*' -not -path '*/tools/*' | sort)
  local objects=()
  for source in "${sources[@]}"; do
    object=$out/obj/${source%.cpp}.o
    objects+=("$object")
    (cd "$root" && fuzz_object_current "$object") && continue
    mkdir -p "$(dirname "$object")"
    while [ "$(jobs -rp | wc -l)" -ge 2 ]; do wait -n; done
    (cd "$root" && clang++ "${fuzz_flags[@]}" -fsanitize=fuzzer-no-link -I"$root" \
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
