#pragma once
// A small harness that drives a playback and a capture stream the way the engine does: twelve buffers
// each way of 2730 frames, done callbacks that only push into lock-free rings, and a drain step that
// refills played buffers with the next samples of a known signal and checks every recorded frame against
// the played frame it heard (HeardFrames: the wire's delay, and silence or lost frames where the rig
// reported an xrun).

#include "platform/audio/SimRig.h"
#include "platform/audio/SpscQueue.h"
#include "platform/audio/WaveStream.h"
#include "support/HeardFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kel::test {

// The 48 kHz model's second channel for a first-channel sample of a straight wire: 20 dB lower, with the
// opposite polarity, quantised as the rig does.
inline std::int16_t SecondChannel48k(std::int16_t first) {
    const double v = std::nearbyint(SimRig::SecondChannelGain48k * (first / 32768.0) * 32768.0);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// The photo-sync reference channel ("OtherChannel=played") for a played sample.
inline std::int16_t ReferenceSample(std::int16_t played) {
    const double v = std::nearbyint(SimRig::ReferenceChannelGain * (played / 32768.0) * 32768.0);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

inline constexpr int kFrames = 2730;
inline constexpr int kBuffers = 12;

// The played signal: a fixed pseudo-random sequence that covers the whole 16-bit range.
inline std::int16_t PlayedSample(std::int64_t n) {
    std::uint64_t x = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(x >> 16));
}

struct StreamRig {
    using Ring = SpscQueue<WaveBuffer, 16>;

    std::vector<std::int16_t> outData = std::vector<std::int16_t>(kBuffers * kFrames);
    std::vector<std::int16_t> inData = std::vector<std::int16_t>(kBuffers * kFrames * 2);
    WaveBuffer outBuf[kBuffers];
    WaveBuffer inBuf[kBuffers];
    Ring outDone, inDone;
    std::unique_ptr<WaveOut> out;
    std::unique_ptr<WaveIn> in;

    std::int64_t nextPlayed = 0;      // index of the next sample written into a playback buffer
    std::int64_t recorded = 0;        // frames checked so far
    std::int64_t delay = 0;           // expected offset between played and recorded
    std::int64_t mismatches = 0;      // recorded frames that differ from the played signal
    bool secondPath48k = false;       // the second channel is the 48 kHz model's lower path
    bool secondPlayed = false;        // the second channel is the played signal, undelayed
    std::uint64_t fingerprint = 0;    // of every recorded sample, to compare two runs
    std::deque<WaveBuffer*> outOrder; // buffers must come back in the order they were queued
    std::deque<WaveBuffer*> inOrder;
    int orderErrors = 0;
    bool requeue = true;
    const SimRig* rig = nullptr;                   // the rig that reports the streams' timing
    std::optional<HeardFrames> heard, heardDirect; // through the wire; the undelayed reference channel

    static void Push(void* ring, WaveBuffer* b) { static_cast<Ring*>(ring)->Push(b); }

    StreamRig() {
        for (int i = 0; i < kBuffers; ++i) {
            outBuf[i].data = &outData[static_cast<size_t>(i) * kFrames];
            outBuf[i].bytes = kFrames * 2;
            outBuf[i].user = static_cast<std::uintptr_t>(i);
            inBuf[i].data = &inData[static_cast<size_t>(i) * kFrames * 2];
            inBuf[i].bytes = kFrames * 4;
            inBuf[i].user = static_cast<std::uintptr_t>(i);
        }
    }

    // Opens both streams like the engine: output paused at once, `primed` playback buffers and all
    // capture buffers queued, then output restarted and input started. The first failing call ends
    // the sequence; then everything opened is reset and closed, and its code is returned.
    WaveResult Start(WaveBackend& backend, int rate, int primed) {
        rig = dynamic_cast<const SimRig*>(&backend);
        WaveResult r = Sequence(backend, rate, primed);
        if (r) Stop();
        return r;
    }

    WaveResult Sequence(WaveBackend& backend, int rate, int primed) {
        if (WaveResult r = backend.OpenOutput(0, {rate, 1, 16}, {&Push, &outDone}, out)) return r;
        if (WaveResult r = out->Pause()) return r;
        if (WaveResult r = backend.OpenInput(0, {rate, 2, 16}, {&Push, &inDone}, in)) return r;
        for (int i = 0; i < primed; ++i) {
            Fill(outBuf[i]);
            if (WaveResult r = out->Prepare(outBuf[i])) return r;
            if (WaveResult r = Write(outBuf[i])) return r;
        }
        for (int i = 0; i < kBuffers; ++i) {
            if (WaveResult r = in->Prepare(inBuf[i])) return r;
            if (WaveResult r = Add(inBuf[i])) return r;
        }
        if (WaveResult r = out->Restart()) return r;
        return in->Start();
    }

    void Stop() {
        if (out) {
            out->Reset();
            out->Close();
        }
        if (in) {
            in->Reset();
            in->Close();
        }
    }

    WaveResult Write(WaveBuffer& b) {
        const WaveResult r = out->Write(b);
        if (r == WaveOk) outOrder.push_back(&b);
        return r;
    }
    WaveResult Add(WaveBuffer& b) {
        const WaveResult r = in->AddBuffer(b);
        if (r == WaveOk) inOrder.push_back(&b);
        return r;
    }
    static void CheckOrder(std::deque<WaveBuffer*>& order, WaveBuffer* b, int& errors) {
        if (order.empty() || order.front() != b) ++errors;
        if (!order.empty()) order.pop_front();
    }

    void Fill(WaveBuffer& b) {
        auto* s = static_cast<std::int16_t*>(b.data);
        for (int k = 0; k < kFrames; ++k) s[k] = PlayedSample(nextPlayed++);
    }

    // What the engine's handler does with every returned buffer.
    void Drain() {
        if (!heard) heard.emplace(delay), heardDirect.emplace(0);
        while (WaveBuffer* b = inDone.Pop()) {
            CheckOrder(inOrder, b, orderErrors);
            const SimStreamTiming timing = rig ? rig->StreamTiming() : SimStreamTiming{};
            const auto* s = static_cast<const std::int16_t*>(b->data);
            for (int k = 0; k < kFrames; ++k, ++recorded) {
                const std::int64_t j = rig ? heard->Next(timing) : recorded - delay;
                const std::int64_t direct = rig ? heardDirect->Next(timing) : recorded;
                const std::int16_t expect = j >= 0 ? PlayedSample(j) : 0;
                const std::int16_t played = direct >= 0 ? PlayedSample(direct) : 0;
                const std::int16_t expect2 = secondPlayed    ? ReferenceSample(played)
                                             : secondPath48k ? SecondChannel48k(expect)
                                                             : expect;
                if (s[2 * k] != expect || s[2 * k + 1] != expect2) ++mismatches;
                fingerprint = fingerprint * 1000003u + static_cast<std::uint16_t>(s[2 * k]);
            }
            if (requeue) Add(*b);
        }
        while (WaveBuffer* b = outDone.Pop()) {
            CheckOrder(outOrder, b, orderErrors);
            if (!requeue) continue;
            Fill(*b);
            out->Prepare(*b);
            Write(*b);
        }
    }
};

} // namespace kel::test
