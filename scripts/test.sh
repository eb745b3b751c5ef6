#!/usr/bin/env bash
# Runs every test of hovi on a fresh Debian or Ubuntu machine: installs what
# is missing, builds, and runs CTest three times — a plain build (Qt tests
# offscreen), AddressSanitizer + UndefinedBehaviorSanitizer, and
# ThreadSanitizer for the threaded tests — then each fuzz target briefly.
# The plain build also makes the .deb, lists it and has lintian check it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Runs ctest, keeping its output for the closing count.
run_ctest() { ctest "$@" 2>&1 | tee -a "$log"; }

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
run_ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Debian package"
rm -f build/hovi_*.deb
(cd build && cpack -G DEB)
debs=(build/hovi_*.deb)
dpkg-deb -I "${debs[0]}"
dpkg-deb -c "${debs[0]}"
lintian --fail-on error "${debs[0]}"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DHOVI_SANITIZE=address,undefined \
      -DHOVI_BUILD_QT=OFF -DHOVI_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== ThreadSanitizer (threaded tests)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DHOVI_SANITIZE=thread \
      -DHOVI_BUILD_QT=OFF -DHOVI_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1 run_ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threaded

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz targets, briefly"
  scripts/fuzz.sh 20
fi

# One closing count over the three runs (ctest's own lines say it per run).
passed=0; failed=0
while read -r _ _ _ f _ _ _ _ total; do
  failed=$((failed + f)); passed=$((passed + total - f))
done < <(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log")
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
