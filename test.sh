#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite through ctest.
# Extra arguments go to ctest, e.g. ./test.sh -R IpAddress
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
cd "$root/${LARKSPUR_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" "$@"
