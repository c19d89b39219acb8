#!/usr/bin/env bash
# The run command: installs what is missing, builds kolvu.so and the host runner kolvu-host in
# build/, and plays the demo scenario of examples/demo/ (or the scenario and options given, which
# go to kolvu-host unchanged, for example: scripts/run-demo.sh --trace - my-scenario.json).
# Relative paths name files where the script was run from; everything the script itself says goes
# to standard error, so standard output holds only what kolvu-host writes (a trace with --trace -).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

{
    "$root/scripts/install-deps.sh"
    echo "building kolvu.so and kolvu-host in build/ ..."
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" -j "$(nproc)" --target kolvu-host >/dev/null
    echo
} >&2
exec "$root/build/kolvu-host" "$@"
