#!/usr/bin/env bash
# Listing latency during a 4 MiB download at (25 ms, 64 KiB/s), through vantorel-ipc and the same link
# emulator as bench/sftp_wan: ten listings, one every two seconds, while the download runs, against
# ten on the idle link. Prints the median and the slowest of each and the ratio of the medians.
# Usage: bench/sftp_listing_latency/run.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sftp_listing_latency_bench vantorel-ipc >/dev/null
exec "$build/sftp_listing_latency_bench"
