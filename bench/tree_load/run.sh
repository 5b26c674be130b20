#!/usr/bin/env bash
# store_load_tree against the sqlite3 shell printing the same four live tables as JSON, one run.
# Usage: bench/tree_load/run.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runs=7

cmake --build "$build" --target tree_load_bench >/dev/null
bench="$build/tree_load_bench"
command -v sqlite3 >/dev/null || { echo "sqlite3 shell not found (Debian package sqlite3)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
db="$work/vantorel.db"
"$bench" fill "$db"

queries="
SELECT id, name, color, notes, credential_id, sort FROM tenant WHERE deleted_at IS NULL;
SELECT id, tenant_id, parent_id, name, notes, credential_id, sort FROM folder WHERE deleted_at IS NULL;
SELECT id, tenant_id, folder_id, name, protocol, host, port, credential_id, settings, notes, favorite, sort FROM connection WHERE deleted_at IS NULL;
SELECT id, tenant_id, name, username, kind, secret IS NOT NULL, notes, passphrase IS NOT NULL, owner_connection_id FROM credential WHERE deleted_at IS NULL;
"

# The shell's whole run (start, open, query, JSON output); fastest of several, like the program's.
shell_ms=""
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    sqlite3 -json "$db" "$queries" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000 ))
    if [ -z "$shell_ms" ] || [ "$ms" -lt "$shell_ms" ]; then shell_ms=$ms; fi
done
shell_ms=$(awk -v us="$shell_ms" 'BEGIN { printf "%.3f", us / 1000 }')

load_ms=$("$bench" load "$db" "$runs")

ratio=$(awk -v a="$load_ms" -v b="$shell_ms" 'BEGIN { printf "%.2f", a / b }')
echo "store_load_tree: ${load_ms} ms"
echo "sqlite3 -json:   ${shell_ms} ms"
echo "ratio:           ${ratio} (limit 2.00)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 2.0) }' || { echo "store_load_tree is more than twice as slow" >&2; exit 1; }
