#!/usr/bin/env bash
# Byte-channel throughput against a plain reader of the same pipe; prints both and their ratio.
# Usage: bench/channel_throughput/run.sh [build dir, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target channel_bench >/dev/null
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$build/channel_bench"
