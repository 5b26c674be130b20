#!/usr/bin/env bash
# The terminal view in the real program, started as `make run` starts it (WebKit composites), showing
# 32 MiB of SSH output a run, against a bare xterm.js in the same page written the very same bytes
# from memory in messages of the view's size and held as the view's channel is held, with the frames
# each drew per second. Prints three ratios, each the median of five rounds of runs side by side
# after a warm-up round: the view against the bare emulator with the same renderer in a quiet page;
# against the bare emulator while `ssh -tt cat` of the same text runs beside it (the load SSH output
# puts on the machine without the view); and the view with the renderer the GL rule picks against the
# view with the other one. Also the machine's load and what the highlighter costs the view.
# Usage: bench/terminal_view/run.sh [build dir, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target vantorel >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund >/dev/null)
VANTOREL_BIN="$build/vantorel" exec node "$root/bench/terminal_view/terminal_view.mjs"
