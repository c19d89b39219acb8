#!/usr/bin/env bash
# Installs the Debian packages the project's commands need, with apt-get (through sudo when not run
# as root); packages already present are left alone. This file is the one list of everything the
# commands install: the other scripts name their part here rather than installing anything.
#
#   scripts/install-deps.sh [part ...]
#
#   (always)  the build, the tests, the host runner and the benchmarks (run-demo.sh, test.sh)
#   fuzz      clang and its runtime libraries for libFuzzer (fuzz.sh)
#   tsan      the same, and dpkg-dev, with which apt-get source unpacks jsoncpp's source (tsan.sh)
#   armhf     adds the armhf architecture to dpkg, then the cross compilers, qemu-user and the
#             armhf libraries (cross-armhf.sh). Debian keeps a library's native and armhf
#             packages at the same version, so apt-get may upgrade native packages (libc6 among
#             them) to the version of the armhf ones it installs.
set -euo pipefail

packages=(cmake g++ make libboost-dev libjsoncpp-dev libyaml-cpp-dev libgtest-dev libbenchmark-dev)
add_armhf=false
for part in "$@"; do
    case "$part" in
        fuzz) packages+=(clang libclang-rt-14-dev) ;;
        tsan) packages+=(clang libclang-rt-14-dev dpkg-dev) ;;
        armhf)
            add_armhf=true
            # yaml-cpp's armhf -dev package would remove the native one: only its runtime.
            packages+=(crossbuild-essential-armhf qemu-user libjsoncpp-dev:armhf libboost-dev:armhf
                libgtest-dev:armhf libyaml-cpp0.7:armhf)
            ;;
        *)
            echo "install-deps.sh: unknown part $part (parts: fuzz, tsan, armhf)" >&2
            exit 2
            ;;
    esac
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

if $add_armhf && ! dpkg --print-foreign-architectures | grep -qx armhf; then
    echo "adding the armhf architecture to dpkg"
    "${sudo[@]}" dpkg --add-architecture armhf
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
