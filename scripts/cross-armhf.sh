#!/usr/bin/env bash
# Cross-builds the plug-in and its tests for the controller's 32-bit ARM (armhf) in build-armhf/
# and runs them under qemu-user: the unit tests with CTest, then a probe that prints what 803
# answers and where the record's fields lie on that ABI.
#
#   scripts/cross-armhf.sh
#
# Installs what is missing (scripts/install-deps.sh armhf: the armhf architecture, the cross
# compilers, qemu-user and the armhf libraries). yaml-cpp's armhf -dev package would remove the
# native one, so only its armhf runtime is installed and the build uses the native headers (the
# same files).
# KOLVU_WERROR=ON in the environment makes compiler warnings errors (scripts/test.sh sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build-armhf"
qemu=(qemu-arm -L /)  # the multiarch loader and libc: see cmake/armhf-toolchain.cmake

scripts/install-deps.sh armhf

# A CMake package for the armhf yaml-cpp runtime with the native headers.
shim="$build/yaml-cpp-armhf"
mkdir -p "$shim"
cat >"$shim/yaml-cpp-config.cmake" <<'EOF'
# Written by scripts/cross-armhf.sh: the armhf yaml-cpp runtime, with the native headers.
if(NOT TARGET yaml-cpp)
  add_library(yaml-cpp SHARED IMPORTED)
  set_target_properties(yaml-cpp PROPERTIES
    IMPORTED_LOCATION /usr/lib/arm-linux-gnueabihf/libyaml-cpp.so.0.7
    IMPORTED_SONAME libyaml-cpp.so.0.7
    INTERFACE_INCLUDE_DIRECTORIES /usr/include)
endif()
EOF

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/armhf-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVU_BUILD_BENCH=OFF -Dyaml-cpp_DIR="$shim" \
    -DKOLVU_WERROR="${KOLVU_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"

# CTest runs every test program under the emulator. The end-to-end tests that start kolvu-host
# as a process of its own need the kernel to run an ARM program by itself (a binfmt_misc entry,
# which is the whole machine's setting and not made here); without one, their suites are left out
# and kolvu-host plays the demo scenario under the emulator instead.
exclude=()
spawning=(tests/e2e/kolvu_host_trace_test tests/e2e/kolvu_host_cli_test
    tests/e2e/kolvu_host_examples_test tests/e2e/kolvu_host_demo_script_test)
if ! grep -qs enabled /proc/sys/fs/binfmt_misc/qemu-arm; then
    suites=$(for program in "${spawning[@]}"; do "${qemu[@]}" "$build/$program" --gtest_list_tests; done |
        sed -n 's|^\([^ ].*/\)\{0,1\}\([A-Za-z0-9_]*\)\.$|\2|p' | sort -u | paste -sd '|')
    exclude=(-E "(^|/)($suites)\\.")
    echo "no binfmt_misc entry for ARM: leaving out the suites that spawn kolvu-host: $suites"
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${exclude[@]}"

echo "== kolvu-host plays the demo under qemu-arm"
(cd examples/demo && "${qemu[@]}" "$build/kolvu-host" scenario.json >"$build/demo.log" 2>&1)
tail -n 3 "$build/demo.log"

# What a site deploys: kolvu.so as cmake --install stages it.
cmake --install "$build" --prefix "$build/stage" >/dev/null
echo "== staged: $(cd "$build/stage" && find . -name kolvu.so | sed 's|^\./||')"

# The ABI on the target: what 803 answers, and the record's size and field offsets
# (tests/armhf_abi_probe.cpp, built with the rest of the cross build).
echo "== on armhf (qemu-arm):"
"${qemu[@]}" "$build/tests/armhf_abi_probe"
