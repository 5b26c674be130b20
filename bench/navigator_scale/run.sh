#!/usr/bin/env bash
# The navigator with 20,000 connections against the same navigator with 200, in the real program
# and in one run: time from tree_load's reply to the first complete paint, and time for the filter
# to show its results. Prints both ratios; each must stay at most 3.
# Usage: bench/navigator_scale/run.sh [PROGRAM]   (default: build/vantorel)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
export VANTOREL_BIN="${1:-${VANTOREL_BIN:-$root/build/vantorel}}"
[ -x "$VANTOREL_BIN" ] || { echo "the program is not built: $VANTOREL_BIN" >&2; exit 1; }

# The end-to-end harness brings webdriverio and starts the program under Xvfb.
e2e="$root/tests/e2e"
[ -d "$e2e/node_modules" ] || (cd "$e2e" && npm ci --no-audit --no-fund >&2)
exec node "$root/bench/navigator_scale/navigator_scale.mjs"
