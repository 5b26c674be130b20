#!/usr/bin/env bash
# Renders the program's icon (ui/art/app-icon.svg) at the sizes the icon theme offers docks, menus
# and window lists, into app/data/icons/hicolor (the drawing itself is installed as the scalable
# icon). Run it after the icon's drawing changes; the
# results are kept in the repository, so a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
source=ui/art/app-icon.svg
target=app/data/icons/hicolor
for size in 16 24 32 48 64 128 256 512; do
    mkdir -p "$target/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$source" -o "$target/${size}x${size}/apps/com.vantorel.app.png"
done
