#!/usr/bin/env bash
# Listing latency during a transfer: a 4 MiB file down and up through a link of 64 KiB/s and 50 ms each
# way; ours asks for a listing of a small folder every few seconds while the file moves (sftp_list
# through vantorel-ipc on the transfer's own session) and prints the median and the longest wait, the
# listing on the idle link, and OpenSSH's sftp, whose one session answers an "ls" only after its "get"
# or "put" (timed without its connection set-up). Takes about five minutes.
# Usage: bench/sftp_listing_latency/run.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v sftp >/dev/null || { echo "sftp missing (Debian package openssh-client)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sftp_listing_latency_bench vantorel-ipc >/dev/null
exec "$build/sftp_listing_latency_bench"
