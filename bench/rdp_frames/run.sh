#!/usr/bin/env bash
# Pictures a second that a Remote Desktop client shows of FreeRDP's shadow server on a 1920 x 1080 x 24
# Xvfb whose whole screen changes 60 times a second: the program's RDP tab at 1:1 (A) against
# xfreerdp with the same codec settings (B), 20 s each; prints both, where the processor's time went
# meanwhile, the ratio A/B and whether it meets 0.8. Runs through bench/vnc_frames/run.sh, whose
# painter and probe it shares.
# Usage: bench/rdp_frames/run.sh [build dir, default build]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
FRAMES_SCRIPT="$here/rdp_frames.mjs" exec "$here/../vnc_frames/run.sh" "$@"
