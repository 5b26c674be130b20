#!/usr/bin/env bash
# The terminal view in the real program, started as `make run` starts it (its own GL rule decides
# whether WebKit composites), showing 32 MiB of SSH output a run, against a bare xterm.js in the
# same page written the very same bytes from memory in messages of the view's size and held as the
# view's channel is held, with the frames each drew per second. Prints three ratios, each the median
# of five rounds of runs side by side after a warm-up round: the view against the bare emulator with
# the same renderer in a quiet page; against the bare emulator while `ssh -tt cat` of the same text
# runs beside it (the load SSH output puts on the machine without the view); and the view with the
# renderer the GL rule picks against the view with the other one. Also the machine's load and what
# the highlighter costs the view.
# Then the Remmina row: the view and Remmina's SSH terminal (VTE) on the same sshd, 64 MiB of the
# same text in the same cells, each timed on its X screen from Return to its end mark, in turns after
# a warm-up: shown MiB/s, processor seconds a MiB of each side's processes and of its X server, peak
# PSS, the web process's size before the tab and after each round, and the ratios of the medians.
# TERMINAL_VIEW_ROWS picks rows (default "view,remmina").
# Usage: bench/terminal_view/run.sh [build dir, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
[ "${TERMINAL_VIEW_ROWS:-remmina}" = view ] || command -v remmina >/dev/null \
    || { echo "remmina missing (Debian package remmina)" >&2; exit 1; }
cmake --build "$build" --target vantorel terminal_view_probe >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund >/dev/null)
VANTOREL_BIN="$build/vantorel" TERMINAL_VIEW_TOOLS="$build" exec node "$root/bench/terminal_view/terminal_view.mjs"
