#!/usr/bin/env bash
# Builds hovi if needed, shows its dialog on a virtual X display and saves a
# picture of the window as docs/hovi-dialog.png.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HOVI_BUILD_DIR:-$root/build-qt}"
out="$root/docs/hovi-dialog.png"
caption="Hovi get your tracks from WBT201"

if [[ ! -x "$build/bin/hovi" ]]; then
  cmake -S "$root" -B "$build" -DHOVI_BUILD_BENCH=OFF
  cmake --build "$build" -j2 --target hovi
fi
mkdir -p "$root/docs"

if [[ -z "${HOVI_IN_XVFB:-}" ]]; then
  # Run this script again inside a fresh virtual display.
  exec env HOVI_IN_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24" "$0" "$@"
fi

# Our own instance on this display, even when the user runs hovi elsewhere.
export TMPDIR="$(mktemp -d)"
QT_QPA_PLATFORM=xcb "$build/bin/hovi" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$TMPDIR"' EXIT

window=""
for _ in $(seq 1 50); do
  window="$(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\"" | awk '{print $1}' | head -n 1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.2
done
if [[ -z "$window" ]]; then
  echo "screenshot: the dialog did not appear" >&2
  exit 1
fi
sleep 1  # let the first paint finish
import -window "$window" "$out"
echo "screenshot: $out"
