#!/usr/bin/env bash
# tree_load's work against the sqlite3 shell printing the same four live tables as JSON, one run:
# the load with the reply's JSON written against the shell's run without its own start (limit 2),
# and, as before, the bare load against the shell's whole run (limit 2).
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

# Fastest of several runs of the shell, in microseconds; the JSON goes to a file, as a reply is
# written out whole.
fastest_shell_us() {
    local best="" start end us
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        sqlite3 -json "$db" "$1" >"$work/out.json"
        end=$(date +%s%N)
        us=$(( (end - start) / 1000 ))
        if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    done
    echo "$best"
}
whole_us=$(fastest_shell_us "$queries")
json_bytes=$(stat -c %s "$work/out.json")
# The shell's start, the opening of the file and its schema, with a query that reads nothing.
start_us=$(fastest_shell_us "SELECT 1;")
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }
shell_ms=$(ms "$whole_us")
shell_work_ms=$(ms $((whole_us - start_us)))

load_ms=$("$bench" load "$db" "$runs")
reply_ms=$("$bench" reply "$db" "$runs")

status=0
check() { # name, ours, reference, limit
    local ratio
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    printf '%-44s %9s ms against %9s ms: ratio %s (limit %s)\n' "$1" "$2" "$3" "$ratio" "$4"
    awk -v r="$ratio" -v l="$4" 'BEGIN { exit !(r <= l) }' || status=1
}
echo "sqlite3 -json writes ${json_bytes} bytes; its start takes $(ms "$start_us") ms"
check "load + reply JSON / sqlite3 -json, no start" "$reply_ms" "$shell_work_ms" 2.00
check "store_load_tree / sqlite3 -json, whole run" "$load_ms" "$shell_ms" 2.00
exit $status
