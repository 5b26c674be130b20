#!/usr/bin/env bash
# SFTP over slow and far links: ours (sftp_transfer to "done" through vantorel-ipc) against OpenSSH's
# sftp -b without its connection set-up, both through the same link emulator of the benchmark (a
# one-way delay each way and a rate cap each way). A 32 MiB file and a folder of 500 files of 2 KB,
# down and up, at (25 ms, 10 MiB/s) and (100 ms, 1 MiB/s); a 4 MiB file and 50 files at
# (25 ms, 64 KiB/s). Prints each pair and its ratio (target at most 1.0). The links can be run one by
# one or side by side (one process each): all three take about 30 minutes in a row, most of it sftp's
# round trips file by file at 100 ms.
# Usage: bench/sftp_wan/run.sh [build-dir] [link [big|files]]
#   (default: build, every link, every pair; link: 0, 1 or 2; then only the large file's or the small
#   files' pairs)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v sftp >/dev/null || { echo "sftp missing (Debian package openssh-client)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target sftp_wan_bench vantorel-ipc >/dev/null
exec "$build/sftp_wan_bench" ${2:+"$2"} ${3:+"$3"}
