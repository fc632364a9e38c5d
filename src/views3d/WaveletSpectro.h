#pragma once
// The wavelet spectrogram of an impulse response: a time-frequency map with a constant relative
// bandwidth, computed in the frequency domain. The spectrum is shifted in time by a phase rotation and
// smoothed across frequency by a zero-phase first-order filter whose bandwidth is a fixed fraction of an
// octave (smoothing across frequency windows the response in time around the shifted instant, shorter
// at high frequencies); the magnitudes are resampled onto a logarithmic frequency axis and turned into dB
// against the peak. Plain numerics, no Qt.
//
// Threads: ComputeWaveletSpectrogram may run on any thread; it splits its columns into at most four
// blocks computed on the calling thread and the 3-D views' workers (WorkerPool.h), each writing only
// its own columns and reading the shared inputs, which stay unchanged until every block is done. The
// smoothing coefficients are cached whole (immutable once built), so concurrent computations share them
// safely.

#include "engine/analysis/WaterfallLink.h"

#include <memory>

namespace kel {

// Level of a map point whose reference is zero (a silent response or frequency), dB.
inline constexpr double kWaveletFloorDB = -100000.0;
// At most this many threads compute the columns of one map.
inline constexpr int kWaveletMaxThreads = 4;

// Transform length N = 4096·RateFactor·2^Mode for modes 0..3 (any other mode: 4096·RateFactor).
int WaveletTransformLength(int Mode, int RateFactor);
// Bins the smoothing runs over: N/2 extended by half the bandwidth, nearest(N/2·2^(b/2)).
int WaveletBinCount(int N, double Bandwidth);

// Per-bin coefficients of the smoothing for M bins of an N-point transform at SampleRate, bandwidth b
// octaves: bin i at SampleRate/N·i; bins 0 and 1 pass unchanged (gain 1, pole 0); from bin 2 on the pole
// is a_i = -exp(-(2π/(ln 2·b))·ln(f_i/f_(i-1))) and the gain 1 + a_i.
struct WaveletCoefficients {
    int M = 0;
    double Bandwidth = 0.0;
    int N = 0;
    double SampleRate = 0.0;
    DataArray BinFreqs;
    DataArray Gain;
    DataArray Pole;
};
// The coefficients for these keys: the cached set when the keys match the last one built, else a new set
// (then cached). Null for M < 2, N < 2, b <= 0 or a rate <= 0.
std::shared_ptr<const WaveletCoefficients> WaveletSmoothingFor(int M, double Bandwidth, int N,
                                                               double SampleRate);

// The smoothing of one time step, in place on Re and Im (M values each): three times a forward pass
// x[i] = x[i]·gain_i - x[i-1]·a_i (i = 1..M-1) and a backward pass x[i] = x[i]·gain_(i+1) - x[i+1]·a_(i+1)
// (i = M-2..0), a first-order low-pass run both ways (zero phase). Arrays of another length than the
// coefficients are left unchanged and the fault is logged (never a message box: it runs on worker
// threads); false then.
bool LogIIRSmooth(DataArray& Re, DataArray& Im, const WaveletCoefficients& C);

// The map of IR (the response's first sample at S.WaveletStartTime, cut or zero-padded to the transform
// length of S.WaveletFFTMode) at S.Rate: S.WaveletTimeCount columns at t_j = j·(span - start)/(count - 1)
// after the first sample, each of S.WaveletFreqCount levels on the logarithmic axis from S.WaveletMinFreq
// to S.WaveletMaxFreq, in dB against the overall peak (against each frequency's own peak with S.EQFlat); a
// zero peak gives kWaveletFloorDB, never NaN. Null for fewer than 2 columns or 2 frequencies, settings out
// of range or a non-finite sample. Threads: 0 for the default (up to kWaveletMaxThreads, as the machine
// has cores), else that many (1 computes on the calling thread alone).
WaterfallResultPtr ComputeWaveletSpectrogram(const DataArray& IR, const WaterfallSettings& S,
                                             int Threads = 0);

} // namespace kel
