#!/usr/bin/env bash
# The command palette with 20,000 connections against the same palette with 200, in the real
# program and in one run: time from a keystroke in the palette to its painted result, and time to
# open the palette. Prints both ratios beside the medians; the keystroke ratio must stay at most 3.
# Usage: bench/palette_scale/run.sh [PROGRAM]   (default: build/vantorel)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
export VANTOREL_BIN="${1:-${VANTOREL_BIN:-$root/build/vantorel}}"
[ -x "$VANTOREL_BIN" ] || { echo "the program is not built: $VANTOREL_BIN" >&2; exit 1; }

# The end-to-end harness brings webdriverio and starts the program under Xvfb.
e2e="$root/tests/e2e"
[ -d "$e2e/node_modules" ] || (cd "$e2e" && npm ci --no-audit --no-fund >&2)
exec node "$root/bench/palette_scale/palette_scale.mjs"
