#!/usr/bin/env bash
# The run command: installs what is missing, builds kolvu.so and the host runner kolvu-host in
# build/, and plays the demo scenario of examples/demo/ (or the scenario and options given, which
# go to kolvu-host unchanged, for example: scripts/run-demo.sh --trace - my-scenario.json).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
echo "building kolvu.so and kolvu-host in build/ ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kolvu-host >/dev/null
echo
exec build/kolvu-host "$@"
