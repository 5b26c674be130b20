#!/usr/bin/env bash
# Runs every end-to-end test file against the built program (VANTOREL_BIN, default build/vantorel) and
# prints, as its last line, "N passed, N failed" (", N skipped" when any were skipped).
set -uo pipefail
cd "$(dirname "$0")"

if [ ! -d node_modules ]; then
    npm ci --no-audit --no-fund >&2 || { echo "npm ci failed" >&2; echo "0 passed, 1 failed"; exit 1; }
fi
export VANTOREL_BIN="${VANTOREL_BIN:-$(cd ../.. && pwd)/build/vantorel}"
if [ ! -x "$VANTOREL_BIN" ]; then
    echo "the program is not built: $VANTOREL_BIN" >&2
    echo "0 passed, 1 failed"
    exit 1
fi

tap=$(mktemp)
trap 'rm -f "$tap"' EXIT
node --test --test-concurrency=1 \
    --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$tap" \
    ./*.test.mjs
status=$?

count() { awk -v key="$1" '$1 == "#" && $2 == key { n = $3 } END { print n + 0 }' "$tap"; }
passed=$(count pass)
failed=$(count fail)
skipped=$(count skipped)
files=$(ls ./*.test.mjs | wc -l)
# A file that could not even load reports no tests; count it as a failure.
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
fi
[ "$passed" -gt 0 ] || [ "$files" -eq 0 ] || failed=$((failed > 0 ? failed : 1))
summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary="$summary, $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
