#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for
# SECONDS (default 60) from its seed corpus in fuzz/corpus/. New inputs go to
# a scratch corpus, so the committed seeds stay as they are; crashes are
# written to build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)  # absolute paths: a target may work in a scratch folder of its own
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHOVI_BUILD_FUZZ=ON -DHOVI_BUILD_QT=OFF -DHOVI_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
targets=(fuzz_sentence fuzz_reply fuzz_log_point fuzz_live_view fuzz_download fuzz_log_status)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
mkdir -p build-fuzz/crashes
for t in "${targets[@]}"; do
  scratch=$root/build-fuzz/corpus/$t
  mkdir -p "$scratch"
  echo "== $t for ${seconds}s"
  build-fuzz/bin/$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$root/build-fuzz/crashes/$t-" "$scratch" "$root/fuzz/corpus/$t" 2>&1 | grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|Done|No such)' || true
  if ls build-fuzz/crashes/$t-* >/dev/null 2>&1; then
    echo "$t found a crash:"; ls build-fuzz/crashes/$t-*; exit 1
  fi
done
