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
