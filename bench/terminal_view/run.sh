#!/usr/bin/env bash
# The terminal view in the real program showing 64 MiB of SSH output, against a bare xterm.js in the
# same page written the same amount from memory; prints the ratio, the channel alone and the most bytes
# the view had queued for the emulator; and the bare emulator again while `ssh -tt cat` of the same text
# runs beside it, the load that SSH output puts on the machine without the view.
# Usage: bench/terminal_view/run.sh [build dir, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target vantorel >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund >/dev/null)
VANTOREL_BIN="$build/vantorel" exec node "$root/bench/terminal_view/terminal_view.mjs"
