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

# ctest runs every test in a process of its own, which hides tests that depend on what an earlier one
# left behind: each test program runs once more as a whole, in a shuffled order. The seed changes from
# run to run; a failure prints it (KELVORA_SHUFFLE_SEED=N repeats that order).
SEED=${KELVORA_SHUFFLE_SEED:-$(( $(date +%s) % 99999 + 1 ))}
echo "Shuffled pass of every test program, seed $SEED"
shuffled_pass() ( # $1: a test program; runs in the build folder as ctest does
    cd "$BUILD_DIR"
    if ! out=$(QT_QPA_PLATFORM=offscreen KELVORA_DATA_DIR="$PWD/data" "./$1" --gtest_shuffle \
               --gtest_random_seed="$SEED" 2>&1); then
        printf '%s\n' "$out" | grep -E '^\[  FAILED  \]|Failure' | head -n 40
        echo "FAILED: $BUILD_DIR/$1 --gtest_shuffle --gtest_random_seed=$SEED"
        exit 1
    fi
)
pids=()
for t in $(cd "$BUILD_DIR" && find . -maxdepth 1 -type f -executable -name 'test_*' -printf '%f\n'); do
    shuffled_pass "$t" &
    pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" = 0 ]

if [ "${KELVORA_TSAN:-1}" != 0 ]; then
    TSAN_DIR=${TSAN_DIR:-build-tsan}
    cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_SANITIZE=thread \
        -DKELVORA_GUI=OFF -DKELVORA_BENCH=OFF
    cmake --build "$TSAN_DIR" -j"$(nproc)"
    (cd "$TSAN_DIR" && TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --output-on-failure -j"$(nproc)" "$@")
fi
