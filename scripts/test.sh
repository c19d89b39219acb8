#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs every test, then builds
# the tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them the same way.
# Every build here treats compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
export KOLVU_WERROR=ON  # also read by the fuzz, ThreadSanitizer and armhf scripts below

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVU_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKOLVU_SANITIZE=ON -DKOLVU_BUILD_BENCH=OFF \
    -DKOLVU_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Robustness: every fuzz target for 10 s (side by side), the concurrency test under
# ThreadSanitizer, and the armhf build with its tests under qemu-user.
scripts/fuzz.sh 10
scripts/tsan.sh
scripts/cross-armhf.sh
