#!/usr/bin/env bash
# Pictures a second that a VNC viewer shows of an Xvnc whose whole screen changes 60 times a second,
# 20 s each: the program's VNC tab fitted to its window (A) against TigerVNC's vncviewer at 1:1 with
# Tight and no JPEG (B; 1920 x 1080 and 7680 x 4320) and Remmina's VNC plugin scaled to the same
# shown size, 32-bit colour (C; 1920 x 1080 and 3840 x 2160). Prints the ratios, processor time a
# picture (the program with its web processes, Remmina with the X server it draws through) and peak
# memory of each, and the program's web process's peak above its size before the tab, counted in
# framebuffers. VNC_FRAMES_ROWS picks rows (default "1080,2160,4320").
# Usage: bench/vnc_frames/run.sh [build dir, default build]
# With FRAMES_SCRIPT it runs that script instead, with the same tools (bench/rdp_frames/run.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
command -v vncviewer >/dev/null || { echo "vncviewer missing (Debian package tigervnc-viewer)" >&2; exit 1; }
[ -z "${FRAMES_SCRIPT:-}" ] && ! command -v remmina >/dev/null \
    && { echo "remmina missing (Debian packages remmina remmina-plugin-vnc)" >&2; exit 1; }
cmake --build "$build" --target vantorel vnc_frames_painter vnc_frames_probe >/dev/null
[ -d "$root/tests/e2e/node_modules" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund >/dev/null)
VANTOREL_BIN="$build/vantorel" VNC_FRAMES_TOOLS="$build" \
    exec node "${FRAMES_SCRIPT:-$root/bench/vnc_frames/vnc_frames.mjs}"
