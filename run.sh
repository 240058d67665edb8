#!/usr/bin/env bash
# Sets everything up, builds and starts Larkspur.
#   LARKSPUR_SANDBOX=1 ./run.sh   runs it inside a private network namespace
#                                 (only loopback, its own hosts and resolver files).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
program="$root/${LARKSPUR_BUILD_DIR:-build}/bin/larkspur"
if [ "${LARKSPUR_SANDBOX:-0}" = 1 ]; then
  exec "$root/tests/harness/netns-run.sh" "$program" "$@"
fi
exec "$program" "$@"
