#!/usr/bin/env bash
# Builds the concurrency test (tests/concurrency/) with ThreadSanitizer in build-tsan/ and runs it.
# jsoncpp is compiled into the test from Debian's source package of the installed version
# (fetched once with apt-get source, using a private apt state under build-tsan/), because the
# accesses to the current-value document happen inside jsoncpp, which ThreadSanitizer only sees
# when it is instrumented.
#
#   scripts/tsan.sh                 the tests of the host's rule; fails on any report
#   scripts/tsan.sh --host-races    also runs 801/803 guarded by jsonMutex_ alone and lists the
#                                   races that leaves (informational, never fails)
#
# KOLVU_WERROR=ON in the environment makes compiler warnings errors (scripts/test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-tsan"

scripts/install-deps.sh tsan

version=$(dpkg-query -W -f='${Version}' "libjsoncpp-dev:$(dpkg --print-architecture)")
upstream=${version%%-*}
source_dir="$build/jsoncpp-src/libjsoncpp-$upstream"
if [ ! -f "$source_dir/src/lib_json/json_value.cpp" ]; then
    apt_state="$build/apt"
    mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$build/jsoncpp-src"
    # The deb-src line of the system's own Debian mirror, in a private apt state.
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
        "http://deb.debian.org/debian $(. /etc/os-release && echo "$VERSION_CODENAME") main" \
        >"$apt_state/sources.list"
    apt_options=(-q -o "Dir::Etc::SourceList=$apt_state/sources.list" -o Dir::Etc::SourceParts=/nonexistent
        -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache")
    apt-get "${apt_options[@]}" update >/dev/null
    (cd "$build/jsoncpp-src" && apt-get "${apt_options[@]}" source "libjsoncpp-dev=$version" >/dev/null)
fi

cmake -S tests/concurrency -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJSONCPP_SOURCE_DIR="$source_dir" \
    -DKOLVU_WERROR="${KOLVU_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Address randomisation off: ThreadSanitizer's fixed memory layout clashes with the wide mmap
# randomisation of recent kernels.
run=(setarch "$(uname -m)" -R "$build/json_document_concurrency")

TSAN_OPTIONS="halt_on_error=0 exitcode=66 ${TSAN_OPTIONS:-}" "${run[@]}"

if [ "${1:-}" = "--host-races" ]; then
    echo "== 801 and 803 with jsonMutex_ only (informational)"
    log="$build/host-races.log"
    TSAN_OPTIONS="halt_on_error=0 exitcode=0 ${TSAN_OPTIONS:-}" "${run[@]}" \
        --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_*' >"$log" 2>&1 || true
    echo "$(grep -c 'WARNING: ThreadSanitizer' "$log" || true) reports; their racing accesses:"
    grep -E '^SUMMARY: ThreadSanitizer' "$log" | sort | uniq -c || true
    echo "full log: $log"
fi
