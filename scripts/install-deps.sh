#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent and non-interactive; run as root on Debian 12.
set -euo pipefail

PACKAGES=(
    # toolchain and test runners
    build-essential cmake ninja-build g++ clang clang-format libclang-rt-14-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # numerics yardstick for the benchmarks and accuracy oracle
    libfftw3-dev
    # window system
    qt6-base-dev qt6-svg-dev libgl-dev xvfb xauth
    # audio, devices, mixer, network
    portaudio19-dev libudev-dev libasound2-dev libcurl4-openssl-dev
    # interop checks of the files we write, locale tests
    sox libsndfile1-dev locales python3
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale, so the tests can prove that numbers are written with "." everywhere.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi
