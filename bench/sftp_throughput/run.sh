#!/usr/bin/env bash
# SFTP throughput: 1 GiB down and up, 5,000 small files in 50 folders down and up, ours (sftp_transfer
# to "done" through vantorel-ipc) against OpenSSH's sftp -b without its connection set-up; prints the
# four ratios (limit 1.1 each).
# Usage: bench/sftp_throughput/run.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v sftp >/dev/null || { echo "sftp missing (Debian package openssh-client)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sftp_throughput_bench vantorel-ipc >/dev/null
exec "$build/sftp_throughput_bench"
