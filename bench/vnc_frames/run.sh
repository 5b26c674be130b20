#!/usr/bin/env bash
# Pictures a second that a VNC viewer shows of a 1920 x 1080 x 24 Xvnc whose whole screen changes 60
# times a second: the program's VNC tab fitted to its window (A) against TigerVNC's vncviewer at 1:1
# with Tight and no JPEG (B), 20 s each; prints both and the ratio A/B.
# Usage: bench/vnc_frames/run.sh [build dir, default build]
# With FRAMES_SCRIPT it runs that script instead, with the same tools (bench/rdp_frames/run.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target vantorel vnc_frames_painter vnc_frames_probe >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund >/dev/null)
VANTOREL_BIN="$build/vantorel" VNC_FRAMES_TOOLS="$build" \
    exec node "${FRAMES_SCRIPT:-$root/bench/vnc_frames/vnc_frames.mjs}"
