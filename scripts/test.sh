#!/usr/bin/env bash
# Runs every test of hovi on a fresh Debian or Ubuntu machine: installs what
# is missing, builds, and runs CTest three times — a plain build (Qt tests
# offscreen), AddressSanitizer + UndefinedBehaviorSanitizer, and
# ThreadSanitizer for the threaded tests — then each fuzz target briefly.
# The plain build also makes the .deb, lists it and has lintian check it.
# Which build runs which tests: tests/CMakeLists.txt.
#
#   scripts/test.sh           everything (CI runs this)
#   scripts/test.sh --quick   the plain build and its tests, for the edit loop
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
jobs=$(nproc)
# Most tests wait on a simulated line or a process rather than compute (on
# two cores a test run keeps them busy less than a third of the time): twice
# as many at once as there are cores, and at least eight.
test_jobs=$((jobs * 2 > 8 ? jobs * 2 : 8))

scripts/install-deps.sh

# A compiler cache when there is one (not needed for a right result): a build
# after a small change compiles only what changed. Paths are taken relative to
# this folder, so that another clone of the project finds the same entries.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD
fi
# Ninja when there is one: it keeps both cores busy across the whole build.
# A build folder keeps the generator it was made with.
configure() {
  local dir=$1 generator=()
  shift
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
}

export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log" "$log.times" "$log.cpu"' EXIT
# Runs ctest, keeping its output for the closing count.
run_ctest() { ctest "$@" 2>&1 | tee -a "$log"; }
# Each stage's wall-clock and CPU time, for comparing runs. The CPU seconds
# are those of this script's finished children: `times` runs in this shell.
cpu_now() {
  times >"$log.times"
  tail -n 1 "$log.times" | awk '{ n = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); n += p[1] * 60 + p[2] } printf "%.0f", n }'
}
stage_start() {
  echo "== $1"
  stage_name=$1 stage_wall=$SECONDS
  cpu_now >"$log.cpu"
}
stage_end() {
  local before
  before=$(cat "$log.cpu")
  cpu_now >"$log.cpu"
  echo "== $stage_name: $((SECONDS - stage_wall)) s, $(($(cat "$log.cpu") - before)) CPU s"
}

stage_start "plain build"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
stage_end
stage_start "plain tests"
run_ctest --test-dir build --output-on-failure -j"$test_jobs"
stage_end

if [ "$quick" -eq 0 ]; then
  stage_start "Debian package"
  rm -f build/hovi_*.deb
  (cd build && cpack -G DEB)
  debs=(build/hovi_*.deb)
  dpkg-deb -I "${debs[0]}"
  dpkg-deb -c "${debs[0]}"
  lintian --fail-on error "${debs[0]}"
  stage_end

  # Built with clang, so that the fuzz targets are made in this tree too.
  stage_start "AddressSanitizer + UndefinedBehaviorSanitizer build, with the fuzz targets"
  configure build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
            -DHOVI_SANITIZE=address,undefined -DHOVI_BUILD_FUZZ=ON -DHOVI_BUILD_QT=OFF -DHOVI_BUILD_BENCH=OFF
  cmake --build build-asan -j"$jobs"
  stage_end
  stage_start "AddressSanitizer + UndefinedBehaviorSanitizer tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest --test-dir build-asan --output-on-failure -j"$test_jobs"
  stage_end

  stage_start "ThreadSanitizer build (the threaded tests)"
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DHOVI_SANITIZE=thread \
            -DHOVI_BUILD_QT=OFF -DHOVI_BUILD_BENCH=OFF
  cmake --build build-tsan -j"$jobs" --target threaded_tests
  stage_end
  stage_start "ThreadSanitizer tests"
  TSAN_OPTIONS=halt_on_error=1 run_ctest --test-dir build-tsan --output-on-failure -j"$test_jobs" -L threaded
  stage_end

  stage_start "fuzz targets, briefly"
  HOVI_FUZZ_BUILD=build-asan scripts/fuzz.sh 20
  stage_end
fi

# One closing count over the runs (ctest's own lines say it per run).
passed=0; failed=0
while read -r _ _ _ f _ _ _ _ total; do
  failed=$((failed + f)); passed=$((passed + total - f))
done < <(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log")
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
