#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; fi
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)"
if [ ! -x "$BUILD_DIR/kelvora" ]; then
    echo "The kelvora program is not built yet: only its libraries and tests exist so far." >&2
    exit 1
fi
exec "$BUILD_DIR/kelvora" "$@"
