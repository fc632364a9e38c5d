#pragma once
// The device under test of the simulated rig: what happens to the played signal on its way to the
// virtual microphone. In order: polynomial distortion y = x + a2 x^2 + a3 x^3 (the driver), the
// second-order sections and the FIR (the loudspeaker's response), the room impulse response, the gain,
// the delay (time of flight, any fraction of a sample) and additive noise. Disabled stages are skipped,
// so an identity set-up passes every sample through unchanged.
//
// Self-contained on purpose: the rig must not depend on the numerics it is used to test.

#include "platform/audio/SimSettings.h"

#include <complex>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

namespace kel {

// Direct-form I biquad, normalised to a0 = 1.
struct SimBiquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static SimBiquad Design(const SimFilter& filter, double sampleRate);
    double Run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Direct-form FIR with its own history.
class SimFir {
public:
    explicit SimFir(std::vector<double> taps);
    double Run(double x);

private:
    std::vector<double> taps_;
    std::vector<double> history_; // circular, same length as taps_
    std::size_t pos_ = 0;
};

// Uniformly partitioned overlap-save convolution with blocks of `block` samples (a power of two):
// no latency beyond the block itself, and cost that grows with the logarithm of the block only.
class SimConvolver {
public:
    SimConvolver(const std::vector<double>& impulse, int block);
    // Convolves one block in place.
    void Process(double* x);

private:
    using Cplx = std::complex<double>;
    int block_;
    int size_; // 2 * block_
    std::vector<Cplx> twiddle_;
    std::vector<std::vector<Cplx>> partitions_; // spectra of the impulse's blocks
    std::vector<std::vector<Cplx>> history_;    // spectra of the last inputs, newest at head_
    std::size_t head_ = 0;
    std::vector<double> previous_;
    std::vector<Cplx> work_;
    std::vector<Cplx> sum_;

    void Transform(std::vector<Cplx>& a, bool inverse) const;
};

// Delay by any number of samples >= 0. A fractional part goes through a 32-tap windowed-sinc
// interpolator; such a delay is at least 16 samples (shorter ones are lengthened to 16).
class SimDelay {
public:
    explicit SimDelay(double samples);
    double Run(double x);

private:
    std::vector<double> line_; // circular
    std::size_t pos_ = 0;
    std::size_t integer_ = 0;
    std::vector<double> interpolator_; // empty for a whole-sample delay
};

// A built-in impulse response of a small furnished room (direct sound, early reflections, a diffuse
// tail with a reverberation time of 0.3 s), at the given rate. Always the same.
std::vector<double> BuiltInRoomImpulse(int sampleRate);

class SimDut {
public:
    // `roomImpulse`: the room impulse response at `sampleRate` (empty: no room). `block` is the number
    // of samples of every Process call (a power of two).
    SimDut(const SimSettings& settings, int sampleRate, int block, const std::vector<double>& roomImpulse);
    ~SimDut();
    // `x` holds `block` samples in full-scale units; they are replaced by the microphone's signal.
    void Process(double* x);

private:
    int block_;
    double gain_ = 1.0;
    double a2_ = 0.0, a3_ = 0.0;
    std::vector<SimBiquad> sections_;
    std::unique_ptr<SimFir> fir_;
    std::unique_ptr<SimConvolver> room_;
    std::unique_ptr<SimDelay> delay_;
    double noiseRms_ = 0.0;
    std::mt19937 noiseEngine_;
    std::normal_distribution<double> noise_{0.0, 1.0};
};

} // namespace kel
