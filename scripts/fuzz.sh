#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each (or
# the TARGETs named) for SECONDS (default 60) from its seed corpus in
# fuzz/corpus/. Usage: scripts/fuzz.sh [SECONDS [TARGET...]] New inputs go to
# a scratch corpus, so the committed seeds stay as they are; crashes are
# written to build-fuzz/crashes/. Each target's rate is printed: inputs per
# second of the run, and per second of CPU time, which a busy machine does
# not bend.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)  # absolute paths: a target may work in a scratch folder of its own
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHOVI_BUILD_FUZZ=ON -DHOVI_BUILD_QT=OFF -DHOVI_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
targets=(fuzz_sentence fuzz_reply fuzz_log_point fuzz_live_view fuzz_download fuzz_log_status)
if [ $# -gt 1 ]; then
  targets=("${@:2}")
fi
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
mkdir -p build-fuzz/crashes

# The CPU seconds (user + system) of this script's finished children as of
# the last `times >"$cpu_file"`, which must run in this shell, not in a subshell.
cpu_file=$root/build-fuzz/times.txt
children_cpu() {
  tail -n 1 "$cpu_file" | awk '{ n = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); n += p[1] * 60 + p[2] } printf "%.2f", n }'
}

for t in "${targets[@]}"; do
  scratch=$root/build-fuzz/corpus/$t
  log=$root/build-fuzz/$t.log
  mkdir -p "$scratch"
  echo "== $t for ${seconds}s"
  times >"$cpu_file"
  cpu_before=$(children_cpu)
  start=$(date +%s.%N)
  build-fuzz/bin/$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/crashes/$t-" "$scratch" "$root/fuzz/corpus/$t" >"$log" 2>&1 || true
  end=$(date +%s.%N)
  times >"$cpu_file"
  cpu=$(awk -v a="$cpu_before" -v b="$(children_cpu)" 'BEGIN { printf "%.2f", b - a }')
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|Done|No such)' "$log" || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  awk -v t="$t" -v runs="${runs:-0}" -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v cpu="$cpu" 'BEGIN {
    perWall = wall > 0 ? runs / wall : 0; perCpu = cpu > 0 ? runs / cpu : 0
    printf "rate %s: %d inputs in %.1f s, %.0f inputs/s; %.2f CPU s, %.0f inputs per CPU second\n", t, runs, wall, perWall, cpu, perCpu }'
  if ls build-fuzz/crashes/$t-* >/dev/null 2>&1; then
    echo "$t found a crash:"; ls build-fuzz/crashes/$t-*; exit 1
  fi
done
