/*
 * Derives the values that depend on the sample rate and publishes them as one object, with a
 * process-wide closing flag beside it. PublishSampleRate runs MakeRateConfig inside UpdateRate,
 * and later CurrentRate calls return the result. A snapshot taken earlier keeps its old values, so
 * long work sees a change only by taking a new one.
 */
#include "dsp/RateConfig.h"

#include "dsp/AtomicSharedPtr.h"

#include <algorithm>
#include <atomic>

namespace kel {
namespace {

// The one published configuration of the process: the rate is a property of the running measurement,
// which every layer reads; the writers (device detection, the page set-up, the stimuli) are serialised.
PublishedRecord<RateConfig>& Published() {
    static PublishedRecord<RateConfig> p;
    return p;
}

std::atomic<bool> Closing{false};

} // namespace

RateConfig MakeRateConfig(int sampleRate) {
    // Integer division: 44100 gives 0 and is raised to 1, so the block stays 32768. 96000 gives 2
    // and a block of 65536, which keeps the bin width at 48000's 1.46484375 Hz.
    const int k = std::max(1, sampleRate / 48000);
    const int block = 32768 * k;
    RateConfig c;
    c.SampleRate = sampleRate;
    c.SampleRateF = static_cast<double>(sampleRate);
    c.SamplePeriod = 1.0 / static_cast<double>(sampleRate);
    c.Is96k = sampleRate == 96000;
    c.RateFactor = k;
    c.BlockLength = block;
    c.BinWidth = static_cast<double>(sampleRate) / block;
    c.BiquadRate = 48000.0;
    c.OutBufferLast = c.Is96k ? 11 : 5;
    c.InBufferLast = c.Is96k ? 11 : 5;
    c.BlockLength8 = 8 * block;
    c.BlockThird = block / 3;
    c.CaptureLength = block;
    c.SampleScale = (1.0 / 32768.0) / block;
    c.Samples4096 = 4096 * k;
    c.MaxCurveFreq = 40000;
    c.WFMaxFreq = 40000.0;
    c.MaxFreqB = 40000.0;
    c.SweepSegLength = 16384 * k;
    c.Samples256 = 256 * k;
    c.Samples100ms = 9600 * k / 2;
    c.LiveMaxIndex = 13654 * k;
    return c;
}

RateSnapshot CurrentRate() {
    return Published().Load();
}

void PublishSampleRate(int sampleRate) {
    UpdateRate([sampleRate](RateConfig& c) {
        // The sweep fields are read from c before c is overwritten, and within the update, so a
        // sweep change published just before survives.
        RateConfig next = MakeRateConfig(sampleRate);
        next.SweepSampleRate = c.SweepSampleRate;
        next.SweepTimeScale = c.SweepTimeScale;
        next.StimuliLoaded = c.StimuliLoaded;
        next.SweepLength = c.SweepLength;
        c = next;
    });
}

void UpdateRate(const std::function<void(RateConfig&)>& change) {
    Published().Update(change);
}

bool IsClosing() {
    return Closing.load(std::memory_order_acquire);
}

void SetClosing(bool closing) {
    Closing.store(closing, std::memory_order_release);
}

} // namespace kel
