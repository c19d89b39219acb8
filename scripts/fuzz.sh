#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs them side by side, each for the given number of seconds (default 10),
# starting from the seed corpus in fuzz/corpus/<target>/. New inputs the fuzzer finds go to
# build-fuzz/corpus/<target>/, never into the repository; a crashing input is written to
# fuzz/crashes-found/.
#
#   scripts/fuzz.sh [seconds] [target ...]     e.g. scripts/fuzz.sh 60 control_fuzz
#
# Exits non-zero when any target found a crash, a leak, a failed check or a wrong exception.
# KOLVU_WERROR=ON in the environment makes compiler warnings errors (scripts/test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-10}
shift || true

scripts/install-deps.sh fuzz

build="$root/build-fuzz"
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOLVU_WERROR="${KOLVU_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$root/fuzz/crashes-found"
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
# One target per process, all at once: they share nothing but the seed corpora they only read.
run_target() {
    local target=$1
    local work="$build/corpus/$target"
    mkdir -p "$work"
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$root/fuzz/crashes-found/$target-")
    [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="$root/fuzz/dict/$target.dict")
    case "$target" in
        cache_fuzz) options+=(-max_len=7000) ;;
        polling_fuzz) options+=(-max_len=8192) ;;
        *) options+=(-max_len=4096) ;;
    esac
    "$build/$target" "${options[@]}" "$work" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1
}

echo "== running ${targets[*]} for ${seconds}s each"
pids=()
for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
done

status=0
summary=()
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log="$build/$target.log"
    if wait "${pids[$i]}"; then
        result=ok
    else
        result=FAILED
        status=1
        echo "-- $target:"
        grep -E -m 20 'ERROR|runtime error|check failed|threw|SUMMARY|Test unit written' "$log" || true
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=("$(printf '%-24s %-7s runs %s' "$target" "$result" "${runs:-?}")")
done

echo
printf '%s\n' "${summary[@]}"
exit $status
