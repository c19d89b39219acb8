#!/usr/bin/env bash
# The benchmark command: builds a Release tree in build-bench/, runs the benchmarks (each beside
# its floor; ten repetitions, interleaved; the table takes the fastest repetition of each) and
# prints the stripped size of kolvu.so. Extra arguments go to the benchmark program, for example
# --benchmark_filter=RoundDone.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOLVU_BUILD_TESTS=OFF -DKOLVU_BUILD_BENCH=ON
cmake --build build-bench -j "$jobs" --target kolvu kolvu_bench

build-bench/bench/kolvu_bench --benchmark_repetitions=10 --benchmark_min_time=0.2 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"

stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" build-bench/kolvu.so
echo
echo "kolvu.so: $(stat -c %s build-bench/kolvu.so) bytes as built, $(stat -c %s "$stripped") bytes stripped"
