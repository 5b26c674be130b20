#!/usr/bin/env bash
# Runs every test suite against the default build and prints one closing line summed over all suites:
# "N passed, N failed" (", N skipped" when any were skipped). Exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."

passed=0
failed=0
skipped=0
status=0

# Outer bounds, a few times each suite's run on a busy two-core machine: every test has a bound of
# its own, these end a runner that hangs anyway. timeout ends the runner's whole process group.
ctest_limit=3600
vitest_limit=900
e2e_limit=5400
bounded() { # seconds command…
    local limit=$1
    shift
    timeout --kill-after=30 "$limit" "$@"
    local rc=$?
    [ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] || echo "$* did not end within $limit s" >&2
    return "$rc"
}

add_counts() { # passed failed skipped
    passed=$((passed + $1))
    failed=$((failed + $2))
    skipped=$((skipped + $3))
}

# C++ unit and integration tests, through CTest; counts come from its JUnit report. A test without a
# time limit of its own (the placeholder gtest leaves for a target not built) gets 600 s.
junit=build/ctest-junit.xml
rm -f "$junit"
bounded "$ctest_limit" ctest --test-dir build --output-on-failure --timeout 600 -j"$(nproc)" --output-junit "$(pwd)/$junit" ||
    status=1
if [ -f "$junit" ]; then
    read -r p f s < <(awk '
        /<testcase / {
            if ($0 ~ /status="run"/) p++
            else if ($0 ~ /status="fail"/) f++
            else s++
        }
        END { print p + 0, f + 0, s + 0 }' "$junit")
    add_counts "$p" "$f" "$s"
else
    echo "ctest wrote no report" >&2
    add_counts 0 1 0
    status=1
fi

# Front-end unit tests.
if [ -f ui/package.json ]; then
    report=build/vitest-report.json
    rm -f "$report"
    # Installed again when the lock file changed since (npm ci patches xterm.js after it).
    (cd ui && { [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; } &&
        bounded "$vitest_limit" npx vitest run --reporter=default --reporter=json --outputFile.json="../$report") ||
        status=1
    if [ -f "$report" ]; then
        read -r p f s < <(node -e '
            const r = require(process.argv[1]);
            // A test file that fails to load runs no tests; it counts as one failure.
            const broken = r.testResults.filter((f) => f.status === "failed" && f.assertionResults.length === 0).length;
            console.log(r.numPassedTests, r.numFailedTests + broken, r.numPendingTests + r.numTodoTests);' "$(pwd)/$report")
        add_counts "$p" "$f" "$s"
    else
        echo "vitest wrote no report" >&2
        add_counts 0 1 0
        status=1
    fi
fi

# End-to-end tests of the real program; the runner's last line is "N passed, N failed".
if [ -x tests/e2e/run.sh ]; then
    log=build/e2e.log
    bounded "$e2e_limit" tests/e2e/run.sh 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
    if [ -n "$line" ]; then
        p=$(sed -E 's/^([0-9]+) passed.*/\1/' <<<"$line")
        f=$(sed -E 's/^[0-9]+ passed, ([0-9]+) failed.*/\1/' <<<"$line")
        s=$(sed -nE 's/.*, ([0-9]+) skipped.*/\1/p' <<<"$line")
        add_counts "$p" "$f" "${s:-0}"
    else
        echo "the end-to-end runner printed no count" >&2
        add_counts 0 1 0
        status=1
    fi
fi

[ "$failed" -eq 0 ] || status=1
summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary="$summary, $skipped skipped"
echo "$summary"
exit $status
