#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need; packages already
# present are left alone. Extra package names may be given as arguments.
set -euo pipefail

packages=(cmake g++ make libboost-dev libjsoncpp-dev libyaml-cpp-dev libgtest-dev libbenchmark-dev "$@")
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
