#!/usr/bin/env bash
# screenshots.sh PROGRAM OUTPUT_FOLDER
# Runs the program under Xvfb with a fresh data folder and the screenshot
# switch, then checks that every tool left a picture.
set -euo pipefail
program=$1
out=$2
data=$(mktemp -d /tmp/larkspur-shots.XXXXXX)
trap 'rm -rf "$data"' EXIT
rm -rf "$out"
mkdir -p "$out"
LARKSPUR_DATA_DIR=$data LARKSPUR_SCREENSHOT_DIR=$out \
  timeout 90 xvfb-run -a -s "-screen 0 1280x800x24" "$program"
count=$(ls "$out"/*.png 2>/dev/null | wc -l)
echo "screenshots: $count in $out"
[ "$count" -eq 10 ]
[ -s "$data/Larkspur.xml" ]
