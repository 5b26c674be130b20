#!/usr/bin/env bash
# A version 3 PuTTY key with puttygen's default Argon2 parameters, decoded by the program and by
# `puttygen -O private-openssh` with the same passphrase; prints the ratio (limit 1.5).
# Usage: bench/ppk_decode/run.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
command -v puttygen >/dev/null || { echo "puttygen missing (Debian package putty-tools)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ppk_decode_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'bench-passphrase\n' > "$work/pass"
ssh-keygen -q -t ed25519 -N '' -f "$work/key"
puttygen "$work/key" -O private --new-passphrase "$work/pass" -o "$work/key.ppk"
grep '^Argon2' "$work/key.ppk"
exec "$build/ppk_decode_bench" "$work/key.ppk" "$work/pass"
