#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite through ctest.
# Extra arguments go to ctest, e.g. ./test.sh -R IpAddress
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
cd "$root/${LARKSPUR_BUILD_DIR:-build}"
# The whole suite runs inside one private network namespace (loopback only,
# its own hosts and resolver files), so no test can reach anything else; the
# tests that need a namespace of their own make it inside this one.
exec "$root/tests/harness/netns-run.sh" ctest --output-on-failure -j"$(nproc)" "$@"
