#!/usr/bin/env bash
# Builds everything and runs all tests, then runs the engine, platform and signal-processing tests again
# under ThreadSanitizer (the audio chain, the analysis worker and the published tables are threaded).
# Usage: scripts/test.sh [ctest arguments...]; KELVORA_TSAN=0 skips the ThreadSanitizer stage.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; fi
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$(nproc)" "$@")

if [ "${KELVORA_TSAN:-1}" != 0 ]; then
    TSAN_DIR=${TSAN_DIR:-build-tsan}
    cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_SANITIZE=thread \
        -DKELVORA_GUI=OFF -DKELVORA_BENCH=OFF
    cmake --build "$TSAN_DIR" -j"$(nproc)"
    (cd "$TSAN_DIR" && TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --output-on-failure -j"$(nproc)" "$@")
fi
