#!/usr/bin/env bash
# The navigator with 20,000 connections in the real program, in one run: the time from the page's
# tree request at the unlock to the first complete paint against the database read of the same rows;
# and against the same navigator with 200 connections, the time from the tree in the store to the
# paint and the time for the filter to show its results. Prints the three ratios; each must stay at
# most 3. Usage: bench/navigator_scale/run.sh [PROGRAM [BUILD_DIR]]
#   (default: build/vantorel, build; the build dir gives tree_load_bench)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
export VANTOREL_BIN="${1:-${VANTOREL_BIN:-$root/build/vantorel}}"
[ -x "$VANTOREL_BIN" ] || { echo "the program is not built: $VANTOREL_BIN" >&2; exit 1; }
build="${2:-$root/build}"
cmake --build "$build" --target tree_load_bench >/dev/null
export TREE_LOAD_BENCH="$build/tree_load_bench"

# The end-to-end harness brings webdriverio and starts the program under Xvfb.
e2e="$root/tests/e2e"
[ -d "$e2e/node_modules" ] || (cd "$e2e" && npm ci --no-audit --no-fund >&2)
exec node "$root/bench/navigator_scale/navigator_scale.mjs"
