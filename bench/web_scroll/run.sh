#!/usr/bin/env bash
# Scrolling a long device page by 300 wheel steps (XTest, 15 ms apart) in a web session of the real
# program, started as `make run` starts it, against the same page in a bare web view without WebKit's
# compositing (web_scroll_reference), each on an X screen of its own, in turns, after a warm-up round.
# Prints the processor seconds a round of each side's processes (program, web and network processes)
# and the frames a second each showed, as medians, and the two ratios: CPU at most 1.2 of the bare
# view's at 0.95 of its frames a second. WEB_SCROLL_ROUNDS sets the rounds (default 5).
# Usage: bench/web_scroll/run.sh [build dir, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target vantorel web_scroll_reference web_scroll_probe >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund >/dev/null)
VANTOREL_BIN="$build/vantorel" WEB_SCROLL_TOOLS="$build" exec node "$root/bench/web_scroll/web_scroll.mjs"
