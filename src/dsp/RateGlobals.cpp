/*
 * Derives the rate-dependent globals from one sample rate and stores them one atomic at a time. A
 * reader running meanwhile could pair the new rate with the old block length, which is why the
 * analysis worker must be idle during the call.
 */
#include "dsp/RateGlobals.h"

#include <algorithm>

namespace kel {

void ApplySampleRateGlobals(int sampleRate) {
    const int k = std::max(1, sampleRate / 48000);
    const int block = 32768 * k;
    SampleRate = sampleRate;
    SampleRateF = static_cast<double>(sampleRate);
    SamplePeriod = 1.0 / static_cast<double>(sampleRate);
    Is96k = sampleRate == 96000;
    RateFactor = k;
    BlockLength = block;
    BinWidth = static_cast<double>(sampleRate) / block;
    BiquadRate = 48000.0;
    // Reads back the flag stored above, so Is96k has to be set first.
    OutBufferLast = Is96k ? 11 : 5;
    InBufferLast = Is96k ? 11 : 5;
    BlockLength8 = 8 * block;
    BlockThird = block / 3;
    CaptureLength = block;
    SampleScale = (1.0 / 32768.0) / block;
    Samples4096 = 4096 * k;
    MaxCurveFreq = 40000;
    WFMaxFreq = 40000.0;
    MaxFreqB = 40000.0;
    SweepSegLength = 16384 * k;
    Samples256 = 256 * k;
    Samples100ms = 9600 * k / 2;
    LiveMaxIndex = 13654 * k;
}

} // namespace kel
