#!/usr/bin/env bash
# Builds the WAVE reader's libFuzzer target with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# in its own build folder and runs it. The normal g++ build never builds this folder.
# Usage: tools/fuzz/run.sh [seconds, default 300] [extra libFuzzer arguments...]
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_TO_RUN=${1:-300}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${FUZZ_JOBS:-2}
mkdir -p "$BUILD_DIR"

FLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc)
SOURCES=(tools/fuzz/WavReaderFuzz.cpp src/dsp/WavFile.cpp src/dsp/DataMath.cpp)
clang++ "${FLAGS[@]}" "${SOURCES[@]}" -o "$BUILD_DIR/wav_reader_fuzz"

# Seeds: a few well-formed files written by the program's own writer layout.
CORPUS="$BUILD_DIR/wav_corpus"
mkdir -p "$CORPUS"
python3 - "$CORPUS" <<'PY'
import struct, sys, os
out = sys.argv[1]
def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body
def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")
def fmt(tag, ch, rate, bits, ext=b""):
    ba = ch * ((bits + 7) // 8)
    return struct.pack("<HHIIHH", tag, ch, rate, rate * ba, ba, bits) + ext
guid = bytes.fromhex("0100000000001000800000aa00389b71")
seeds = {
    "m16": riff(chunk(b"fmt ", fmt(1, 1, 48000, 16, b"\0\0")), chunk(b"data", struct.pack("<3h", 1, -2, 3))),
    "s24": riff(chunk(b"fmt ", fmt(1, 2, 96000, 24)), chunk(b"data", bytes(range(12)))),
    "m8": riff(chunk(b"fmt ", fmt(1, 1, 8000, 8)), chunk(b"LIST", b"abc"), chunk(b"data", b"\x80\x00\xff")),
    "ext32": riff(chunk(b"fmt ", fmt(0xFFFE, 2, 44100, 32, struct.pack("<HHI", 22, 24, 3) + guid)),
                  chunk(b"data", bytes(16))),
    "m12": riff(chunk(b"fmt ", fmt(1, 1, 48000, 12)), chunk(b"data", bytes(6))),
}
for name, b in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"\x00" + b)
PY

mkdir -p "$BUILD_DIR/wav_findings"
exec "$BUILD_DIR/wav_reader_fuzz" "$CORPUS" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -rss_limit_mb=2048 \
    -fork="$JOBS" -artifact_prefix="$BUILD_DIR/wav_findings/" -print_final_stats=1 "$@"
