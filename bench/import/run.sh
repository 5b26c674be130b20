#!/usr/bin/env bash
# The import at scale, one run each: the preview through vantorel-ipc against xmllint --stream on the
# same file (limit 2); the apply (the parsed document written in its transaction) against a plain
# SQLite program writing the same rows with reused statements in one transaction (limit 2) and
# against saving the same records through the repositories in one transaction (limit 1.5); and a
# chain of 5,000 folders listed deepest first against parent first (limit 2). The apply and its two
# references take the fastest of three runs each, as the machine may be busy.
# Usage: bench/import/run.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target import_bench vantorel-ipc >/dev/null
bench="$build/import_bench"
command -v xmllint >/dev/null || { echo "xmllint not found (Debian package libxml2-utils)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" document "$work/gross.rtsx"
"$bench" chain "$work/deep.rtsx" deepest
"$bench" chain "$work/flat.rtsx" parent

start=$(date +%s%N)
xmllint --stream --noout "$work/gross.rtsx"
end=$(date +%s%N)
xmllint_ms=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e6 }')
preview_ms=$("$bench" preview "$work/gross.rtsx")
fastest() { # mode, file
    local best="" ms
    for _ in 1 2 3; do
        ms=$("$bench" "$1" "$2")
        if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
    done
    echo "$best"
}
apply_ms=$(fastest apply "$work/gross.rtsx")
plain_ms=$(fastest plain "$work/gross.rtsx")
baseline_ms=$(fastest baseline "$work/gross.rtsx")
deep_ms=$("$bench" apply "$work/deep.rtsx")
flat_ms=$("$bench" apply "$work/flat.rtsx")

status=0
check() { # name, ours, reference, limit
    local ratio
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    printf '%-28s %8s ms against %8s ms: ratio %s (limit %s)\n' "$1" "$2" "$3" "$ratio" "$4"
    awk -v r="$ratio" -v l="$4" 'BEGIN { exit !(r <= l) }' || status=1
}
check "preview / xmllint" "$preview_ms" "$xmllint_ms" 2.00
check "apply / plain SQLite" "$apply_ms" "$plain_ms" 2.00
check "apply / repositories" "$apply_ms" "$baseline_ms" 1.50
check "chain deepest / parent" "$deep_ms" "$flat_ms" 2.00
exit $status
