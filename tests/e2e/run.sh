#!/usr/bin/env bash
# Runs every end-to-end test file (or the ones named) against the built program (VANTOREL_BIN, default
# build/vantorel) and prints, as its last line, "N passed, N failed" (", N skipped" when any were skipped).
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

# Bounds a few times the normal run time: a test that hangs fails, and a file that hangs (in a hook,
# say) is ended with its whole process group by timeout; its peers end with it.
test_timeout_ms=300000
file_timeout_s=600

taps=$(mktemp -d)
trap 'rm -rf "$taps"' EXIT
status=0
timed_out=0
# Files given as arguments run alone, else every one.
[ $# -gt 0 ] || set -- ./*.test.mjs
for file in "$@"; do
    tap="$taps/$(basename "$file").tap"
    timeout --kill-after=30 "$file_timeout_s" node --test --test-concurrency=1 \
        --test-timeout="$test_timeout_ms" \
        --test-reporter=spec --test-reporter-destination=stdout \
        --test-reporter=tap --test-reporter-destination="$tap" \
        "$file"
    rc=$?
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        echo "$file did not end within $file_timeout_s s" >&2
        timed_out=$((timed_out + 1))
    fi
    [ "$rc" -eq 0 ] || status=1
done

count() { cat "$taps"/*.tap 2>/dev/null | awk -v key="$1" '$1 == "#" && $2 == key { n += $3 } END { print n + 0 }'; }
passed=$(count pass)
failed=$(($(count fail) + timed_out))
skipped=$(count skipped)
files=$#
# A file that could not even load reports no tests; count it as a failure.
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
fi
[ "$passed" -gt 0 ] || [ "$files" -eq 0 ] || failed=$((failed > 0 ? failed : 1))
summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary="$summary, $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
