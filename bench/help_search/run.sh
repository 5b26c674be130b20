#!/usr/bin/env bash
# The help's scored search over all topics, run once per keystroke of typed queries, against a plain
# substring scan (includes) of the same words over the same pre-folded texts, in one run. Prints
# both times and their ratio; the search must cost at most 5 times the scan.
# Usage: bench/help_search/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ -d "$root/ui/node_modules" ] || (cd "$root/ui" && npm ci --no-audit --no-fund >&2)
exec node "$root/bench/help_search/help_search.mjs"
