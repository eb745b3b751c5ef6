#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each (or
# the TARGETs named) for SECONDS (default 60) from its seed corpus in
# fuzz/corpus/. Usage: scripts/fuzz.sh [SECONDS [TARGET...]] New inputs go to
# a scratch corpus, so the committed seeds stay as they are; crashes are
# written to <build>/crashes/. The targets run side by side, one a core, each
# for the full SECONDS. Each target's rate is printed: inputs per second of
# the run, and per second of CPU time, which a busy machine does not bend.
# $HOVI_FUZZ_BUILD names a build folder configured with -DHOVI_BUILD_FUZZ=ON
# (scripts/test.sh gives its sanitizer tree); without it, build-fuzz is made.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)  # absolute paths: a target may work in a scratch folder of its own
seconds=${1:-60}
build=${HOVI_FUZZ_BUILD:-build-fuzz}
if [ -z "${HOVI_FUZZ_BUILD:-}" ]; then
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DHOVI_BUILD_FUZZ=ON -DHOVI_BUILD_QT=OFF -DHOVI_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
fi
targets=(fuzz_sentence fuzz_reply fuzz_log_point fuzz_live_view fuzz_download fuzz_log_status)
if [ $# -gt 1 ]; then
  targets=("${@:2}")
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
crashes=$root/$build/crashes
mkdir -p "$crashes"

# One target's run; its report goes to $root/$build/$t.report. The CPU seconds
# are those of this subshell's children (bash's `times`, second line): the fuzzer.
run_target() {
  local t=$1 scratch=$root/$build/corpus/$1 log=$root/$build/$1.log start end cpu runs
  mkdir -p "$scratch"
  start=$(date +%s.%N)
  "$root/$build/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/$t-" "$scratch" "$root/fuzz/corpus/$t" >"$log" 2>&1 || true
  end=$(date +%s.%N)
  times >"$log.times"  # here, not in a subshell of its own
  cpu=$(tail -n 1 "$log.times" | awk '{ n = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); n += p[1] * 60 + p[2] } printf "%.2f", n }')
  {
    echo "== $t for ${seconds}s"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|Done|No such)' "$log" || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    awk -v t="$t" -v runs="${runs:-0}" -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v cpu="$cpu" 'BEGIN {
      perWall = wall > 0 ? runs / wall : 0; perCpu = cpu > 0 ? runs / cpu : 0
      printf "rate %s: %d inputs in %.1f s, %.0f inputs/s; %.2f CPU s, %.0f inputs per CPU second\n", t, runs, wall, perWall, cpu, perCpu }'
  } >"$root/$build/$t.report"
}

# As many targets at once as there are cores: the same time for each target
# as one after the other, in a fraction of the wall-clock time.
slots=$(nproc)
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$slots" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

found=0
for t in "${targets[@]}"; do
  cat "$root/$build/$t.report"
  if ls "$crashes/$t-"* >/dev/null 2>&1; then
    echo "$t found a crash:"; ls "$crashes/$t-"*; found=1
  fi
done
exit "$found"
