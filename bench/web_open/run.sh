#!/usr/bin/env bash
# Needs the program and web_open_reference built (cmake --build build).
set -euo pipefail
cd "$(dirname "$0")"
node web_open.mjs
