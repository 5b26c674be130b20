#!/usr/bin/env bash
# Vault unlock against the argon2 tool with the same parameters; prints the ratio (limit 1.15).
# Usage: bench/vault_unlock/run.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v argon2 >/dev/null || { echo "argon2 tool missing (Debian package argon2)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vault_unlock_bench >/dev/null
exec "$build/vault_unlock_bench"
