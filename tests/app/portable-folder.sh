#!/usr/bin/env bash
# portable-folder.sh PROGRAM_FOLDER
# A copy of the program folder is whole on its own: the executable finds the
# shared libraries of the copy, never those of the build tree.
set -euo pipefail
source=$1
copy=$(mktemp -d /tmp/larkspur-portable.XXXXXX)
trap 'rm -rf "$copy"' EXIT
cp -a "$source/." "$copy/"
resolved=$(ldd "$copy/larkspur" | awk '$1 ~ /^libcountry/ {print $3}')
if [ "$resolved" != "$copy/libcountry.so.1" ]; then
  echo "libcountry resolved to '$resolved', not inside the copy $copy" >&2
  exit 1
fi
