#!/usr/bin/env bash
# Builds the map's browser tests if needed and saves a picture of the map page
# of their two-day log (tracks, marked places, photos, the second track's
# profile) from headless Chromium as docs/hovi-map.png. No tiles: nothing
# leaves the machine, so the lines stand on a plain background.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HOVI_BUILD_DIR:-$root/build}"
out="$root/docs/hovi-map.png"

if [[ ! -x "$build/bin/map_browser_tests" ]]; then
  cmake -S "$root" -B "$build" -DHOVI_BUILD_BENCH=OFF
  cmake --build "$build" -j2 --target map_browser_tests
fi
mkdir -p "$root/docs"
HOVI_MAP_SCREENSHOT="$out" timeout 120 "$build/bin/map_browser_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='*ScreenshotForTheReadme' > /dev/null
echo "screenshot: $out"
