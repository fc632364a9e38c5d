#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in their own build folder (CMake option KELVORA_FUZZ, which links each
# target against the project's own libraries) and runs them side by side, each for the given time.
# Usage: tools/fuzz/run.sh [seconds, default 300] [extra libFuzzer arguments...]
# FUZZ_TARGETS picks targets (default: "wav frd etc fil kvm ini fli cset kvp qcref"); FUZZ_JOBS sets the
# jobs of each (default 2), FUZZ_BUILD_JOBS the build's jobs (default 4). Each target's log is
# <build>/<name>_fuzz.log and its findings land in <build>/<name>_findings/. The script fails when a
# target does not build or finds a fault.
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_TO_RUN=${1:-300}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${FUZZ_JOBS:-2}
TARGETS=${FUZZ_TARGETS:-wav frd etc fil kvm ini fli cset kvp qcref}

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$BUILD_DIR"
# Line tables only: a finding's stack keeps its files and lines, for less build time.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_COMPILER=clang++ -DKELVORA_FUZZ=ON -DKELVORA_GUI=OFF -DKELVORA_BENCH=OFF "${launcher[@]}" \
    >"$BUILD_DIR/configure.log" 2>&1 || { cat "$BUILD_DIR/configure.log" >&2; exit 1; }
build_targets=()
for t in $TARGETS; do build_targets+=("${t}_fuzz"); done
cmake --build "$BUILD_DIR" -j"${FUZZ_BUILD_JOBS:-4}" --target "${build_targets[@]}"

# Seeds: a few well-formed files in the layouts the program writes.
seed_wav() {
    python3 - "$1" <<'PY'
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
}
seed_frd() { # the first byte picks the reader
    printf '\x00Kelvora curve\r\n"| note\r\n20\t85.5\t-12.3\r\n1000\t90\t45\r\n40000\t70\t0\r\n' >"$1/frd"
    printf '\x01  Woofer 1 m\n0 1 1\n.5,2;3\n100 -2.5e1\n' >"$1/added"
    printf '\x02h\r\n300 1 0\r\n200 2 1\r\n' >"$1/listed"
    printf '\x03* avg\n20 80\n# x\n30 81 7\n' >"$1/average"
}
seed_etc() {
    printf 'Kelvora ETC data ver1.0\r\nSmoothing = 1msec\r\n200Hz to 8kHz\r\nTime[msec], dB\r\n0\t0\r\n0.02083\t-3.142\r\n' \
        >"$1/etc"
    printf 'h\nh\nh\nh\n-0.5 1\n1,2 x\n' >"$1/neg"
}
seed_kvm() {
    printf '"Sens Factor =-28.4dB, SERNO: 7001234"\r\n20\t-1.25\r\n1000\t0\r\n20000\t2.5\r\n' >"$1/header"
    printf '10 0.5\n100 0\n.5e4,-3\n' >"$1/bare"
    printf '"*\n16;-1\n31.5;0\n' >"$1/nonumber"
}
seed_ini() {
    printf '[Settings]\r\nLastMicFileName=/home/u/7001234.kvm\r\nGain=-20.5\r\n; note\r\n[WinSizer]\r\nW=$1F\r\n' \
        >"$1/crlf"
    printf '\xEF\xBB\xBF[A]\nk = "quoted value"\n[b] x\nK=2\n\n' >"$1/bom"
}
seed_kvp() {
    printf ' \r\n20\t1.25\t-3.5\r\n1000\t0\t0\r\n40000\t2.5\t0\r\n' >"$1/hl"
    printf '"Sens Factor = -1.234dB, SERNO: 1234567"\r\n' >"$1/sens"
    printf '"Sens Factor = 2.000dB, SERNO: AB12345"\n5.00000\t0.00\t-1.00\n5.20000\t0.01\t-0.99\n' >"$1/hls"
}
seed_qcref() {
    printf '[OutputFolder]\r\nFolderName=/home/u/Completed_KVM_files\r\n[WorkingFolder]\r\nFolderName=/home/u/WorkingFolder\r\n' \
        >"$1/folders"
    printf '[RefMic]\nRefMicKvmFile=C:\\Cal\\ref.kvm\n[LFcurve]\nUseDefault=1\n[UsableEdges]\nHF=1100\nLF=300.5\n[PhotoTest]\nThreshold=$34\n[SPL]\nreflevel=94.05\n' \
        >"$1/all"
    # More digits than the file writes, and a folder in quotes of its own.
    printf '[UsableEdges]\nHF=1100.0000000000002\n[OutputFolder]\nFolderName=""q""\n' >"$1/digits"
}
seed_fil() {
    printf '*v5 /m/l.fil\r\n/m/a.frd\r\n255\r\n1\r\n2.5;30;200;20000;1;0.001;1\r\n/m/b.frd\r\n-1\r\n0\r\n0;0;1;40000;0;0;0\r\n' \
        >"$1/v5"
    printf '/m/a.frd\n12\n1\nC:\\m\\b.frd\n-7\n0\n' >"$1/v1"
    printf '*v4?/m/l.fil;x\nsub\\a.frd\n1\n1\n0;30;200\n' >"$1/v4"
    printf '*v2\n/a\n1\n1\n1.5;-45\n' >"$1/v2"
}
seed_fli() {
    printf '; 100to10k40Pink: 3 tones (Hz)\r\n100.708008\r\n112.939453\r\n10000.488281\r\n' >"$1/set"
    printf '  30\t-3 dB\n# note\n.5e2, 1\n\n6.0E1;x\n' >"$1/mixed"
    printf '100\r200\r' >"$1/cr"
}
seed_cset() { # members of one set, each ended by a NUL
    printf '! -6\r\n! 2.5 50 3000\r\n100\t80\t0\r\n1000\t81\t-10\r\n10000\t79.5\t20\r\n\0! -3\r\n! 2.5 50 3000\r\n100\t83\t0\r\n1000\t84\t-10\r\n10000\t82\t20\r\n\0! 0\r\n! 2.5 50 3000\r\n100\t85.5\t0\r\n1000\t86\t-10\r\n10000\t84\t20\r\n' \
        >"$1/band"
    printf '! -2\n20 80 0\n30000 81 1\n\0! 0\n20 82 0\n30000 83 1\n' >"$1/bare"
    printf '! 1e3\n! 2 -1 -1\n100 1\n200 2\n\0! 2e3\n! 2 -1 -1\n100 1\n200 2\n' >"$1/full"
    # The largest drive at full scale: kept as the number checked, never beyond the limit.
    printf '! -6\n! 282.85 -1 -1\n100 80 0\n200 81 0\n\0! 0\n! 282.85 -1 -1\n100 82 0\n200 83 0\n' >"$1/largest"
}

for t in $TARGETS; do
    declare -F "seed_$t" >/dev/null || { echo "unknown fuzz target: $t" >&2; exit 2; }
    mkdir -p "$BUILD_DIR/${t}_corpus" "$BUILD_DIR/${t}_findings"
    "seed_$t" "$BUILD_DIR/${t}_corpus"
done

pids=()
for t in $TARGETS; do
    # WAVE files need room for their chunks; text lines past 60 characters are refused anyway.
    "$BUILD_DIR/${t}_fuzz" "$BUILD_DIR/${t}_corpus" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 \
        -rss_limit_mb=2048 -fork="$JOBS" -artifact_prefix="$BUILD_DIR/${t}_findings/" -print_final_stats=1 "$@" \
        >"$BUILD_DIR/${t}_fuzz.log" 2>&1 &
    pids+=($!)
    echo "fuzzing $t (log: $BUILD_DIR/${t}_fuzz.log)"
done
status=0
i=0
for t in $TARGETS; do
    if wait "${pids[$i]}"; then
        echo "$t: nothing found"
    else
        echo "$t: FAILED, see $BUILD_DIR/${t}_fuzz.log and $BUILD_DIR/${t}_findings/"
        status=1
    fi
    i=$((i + 1))
done
exit $status
