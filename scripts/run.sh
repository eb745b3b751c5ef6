#!/usr/bin/env bash
# Runs hovi against the simulated logger: installs what is missing, builds,
# starts logger-sim as COM6 in a private port folder and opens the dialog on
# it. Output files land in the current folder (or its card folders).
# The simulator behaves like a device in use: five tracks of 300 points, sent
# at the logger's line speed, so "Get Log" shows its progress for some seconds.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
"$src/scripts/install-deps.sh"
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$src/build" -j"$(nproc)" --target hovi logger-sim

ports=$(mktemp -d)
"$src/build/bin/logger-sim" --port-dir "$ports" --com 6 --tracks 5 --points-per-track 300 \
  --baud 57600 > "$ports/sim.out" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$ports"' EXIT
for _ in $(seq 100); do grep -q '^ready$' "$ports/sim.out" && break; sleep 0.1; done

HOVI_PORT_DIR="$ports" "$src/build/bin/hovi"
