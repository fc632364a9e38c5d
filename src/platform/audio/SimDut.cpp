/*
 * Simulates the path from played to recorded signal, changing one block of doubles in place.
 * SimDut's constructor turns the settings into stages and leaves out those that would do nothing;
 * Process then runs the remaining ones in a fixed order. The FIR, the room convolver and the delay
 * keep past samples between calls, so blocks must arrive consecutively and without gaps. The room
 * response is convolved through spectra because it has thousands of taps, while the short FIR is
 * summed directly.
 */
#include "platform/audio/SimDut.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

// Needs a frequency strictly between 0 and half of fs and a positive q, otherwise the divisions or
// the filter's stability fail; SimDut's constructor skips filters outside that range.
SimBiquad SimBiquad::Design(const SimFilter& f, double fs) {
    const double w = 2.0 * std::numbers::pi * f.freq / fs;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * f.q);
    // This is the square root of the linear gain, because the peak and shelf formulas apply it
    // once in the numerator and once in the denominator. For 6 dB it is 1.413, and a peak reaches
    // 1.413 * 1.413 = 2.0 at its centre.
    const double a = std::pow(10.0, f.gainDb / 40.0);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (f.type) {
    case SimFilterType::LowPass:
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case SimFilterType::HighPass:
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case SimFilterType::Peak:
        b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
        a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
        break;
    case SimFilterType::LowShelf: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) - (a - 1) * cw + s), b1 = 2 * a * ((a - 1) - (a + 1) * cw),
        b2 = a * ((a + 1) - (a - 1) * cw - s);
        a0 = (a + 1) + (a - 1) * cw + s, a1 = -2 * ((a - 1) + (a + 1) * cw), a2 = (a + 1) + (a - 1) * cw - s;
        break;
    }
    case SimFilterType::HighShelf: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) + (a - 1) * cw + s), b1 = -2 * a * ((a - 1) + (a + 1) * cw),
        b2 = a * ((a + 1) + (a - 1) * cw - s);
        a0 = (a + 1) - (a - 1) * cw + s, a1 = 2 * ((a - 1) - (a + 1) * cw), a2 = (a + 1) - (a - 1) * cw - s;
        break;
    }
    }
    SimBiquad q;
    // Dividing by a0 makes the leading denominator coefficient 1, so it need not be stored.
    q.b0 = b0 / a0, q.b1 = b1 / a0, q.b2 = b2 / a0, q.a1 = a1 / a0, q.a2 = a2 / a0;
    return q;
}

SimFir::SimFir(std::vector<double> taps) : taps_(std::move(taps)), history_(taps_.size(), 0.0) {}

// history_ is a ring with the newest sample at pos_; j walks back in time as k walks up the taps.
// The taps must not be empty, since the sample is stored before any size check.
double SimFir::Run(double x) {
    const std::size_t n = taps_.size();
    history_[pos_] = x;
    double y = 0.0;
    std::size_t j = pos_;
    for (std::size_t k = 0; k < n; ++k) {
        y += taps_[k] * history_[j];
        j = j == 0 ? n - 1 : j - 1;
    }
    pos_ = pos_ + 1 == n ? 0 : pos_ + 1;
    return y;
}

// Splits the impulse into block-long partitions, each zero-padded to twice the block and kept as a
// spectrum. With block 4 and 10 taps there are (10 + 3) / 4 = 3 partitions, the last holding taps
// 8 and 9. The block must be a power of two for the radix-2 transform. An empty impulse still gets
// one all-zero partition, which yields silence.
SimConvolver::SimConvolver(const std::vector<double>& impulse, int block)
    : block_(block), size_(2 * block), previous_(static_cast<std::size_t>(block), 0.0),
      work_(static_cast<std::size_t>(size_)), sum_(static_cast<std::size_t>(size_)) {
    twiddle_.resize(static_cast<std::size_t>(size_ / 2));
    for (int k = 0; k < size_ / 2; ++k)
        twiddle_[static_cast<std::size_t>(k)] = std::polar(1.0, -2.0 * std::numbers::pi * k / size_);
    const std::size_t count =
        std::max<std::size_t>(1, (impulse.size() + block - 1) / static_cast<std::size_t>(block));
    for (std::size_t p = 0; p < count; ++p) {
        std::vector<Cplx> h(static_cast<std::size_t>(size_));
        for (int k = 0; k < block_; ++k) {
            const std::size_t i = p * static_cast<std::size_t>(block_) + static_cast<std::size_t>(k);
            if (i < impulse.size()) h[static_cast<std::size_t>(k)] = impulse[i];
        }
        Transform(h, false);
        partitions_.push_back(std::move(h));
        history_.emplace_back(static_cast<std::size_t>(size_));
    }
}

// Iterative radix-2 transform; the inverse is unscaled.
void SimConvolver::Transform(std::vector<Cplx>& a, bool inverse) const {
    const std::size_t n = a.size();
    // Reorders the input by bit-reversed index, j being the reverse of i. For n = 8, index 1 swaps
    // with 4; the i < j test keeps the pair from being swapped back when i reaches 4.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // The table covers a full-size transform, so shorter stages step through it in strides.
        // The vector must therefore have size_ elements.
        const std::size_t step = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                Cplx w = twiddle_[k * step];
                if (inverse) w = std::conj(w);
                const Cplx u = a[i + k];
                const Cplx v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Overlap-save convolution: the transform covers the previous block followed by the new one, and
// the result replaces x without adding a block of latency.
void SimConvolver::Process(double* x) {
    const std::size_t b = static_cast<std::size_t>(block_);
    for (std::size_t k = 0; k < b; ++k) {
        work_[k] = previous_[k];
        work_[k + b] = x[k];
        previous_[k] = x[k];
    }
    Transform(work_, false);
    // The head moves downwards, so stepping up from it reaches ever older spectra and partition p
    // meets the input from p blocks ago.
    head_ = head_ == 0 ? history_.size() - 1 : head_ - 1;
    history_[head_] = work_;
    std::fill(sum_.begin(), sum_.end(), Cplx{});
    std::size_t slot = head_;
    // Spelled out: the library's complex product checks for infinities on every call, which makes this
    // loop, the rig's whole cost, several times slower.
    const std::size_t n = sum_.size();
    double* acc = reinterpret_cast<double*>(sum_.data());
    for (const std::vector<Cplx>& h : partitions_) {
        const double* a = reinterpret_cast<const double*>(history_[slot].data());
        const double* c = reinterpret_cast<const double*>(h.data());
        for (std::size_t k = 0; k < 2 * n; k += 2) {
            acc[k] += a[k] * c[k] - a[k + 1] * c[k + 1];
            acc[k + 1] += a[k] * c[k + 1] + a[k + 1] * c[k];
        }
        slot = slot + 1 == history_.size() ? 0 : slot + 1;
    }
    Transform(sum_, true);
    // The first half of the result is spoiled by circular wrap-around and dropped; the second half
    // is the true output. Dividing by size_ makes up for the unscaled inverse.
    for (std::size_t k = 0; k < b; ++k) x[k] = sum_[k + b].real() / size_;
}

namespace {
constexpr int kInterpolatorTaps = 32;
constexpr int kInterpolatorCentre = kInterpolatorTaps / 2 - 1; // 15 samples of the interpolator's own delay
} // namespace

SimDelay::SimDelay(double samples) {
    samples = std::max(0.0, samples);
    const double whole = std::round(samples);
    if (std::abs(samples - whole) < 1e-9) {
        integer_ = static_cast<std::size_t>(whole);
    } else {
        // The interpolator itself delays by 15 samples plus the fraction, so a fractional delay
        // below 16 samples is raised to 16. For 20.25 samples, integer_ becomes 5 and the taps
        // centre on 15.25.
        samples = std::max(samples, static_cast<double>(kInterpolatorCentre + 1));
        const double floorPart = std::floor(samples);
        const double frac = samples - floorPart;
        integer_ = static_cast<std::size_t>(floorPart) - kInterpolatorCentre;
        // Windowed sinc centred at kInterpolatorCentre + frac, Blackman window, unit gain at DC.
        interpolator_.resize(kInterpolatorTaps);
        double sum = 0.0;
        for (int k = 0; k < kInterpolatorTaps; ++k) {
            const double t = k - (kInterpolatorCentre + frac);
            const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double u = t / kInterpolatorTaps; // within (-0.5, 0.5)
            const double window =
                0.42 + 0.5 * std::cos(2 * std::numbers::pi * u) + 0.08 * std::cos(4 * std::numbers::pi * u);
            interpolator_[static_cast<std::size_t>(k)] = sinc * window;
            sum += sinc * window;
        }
        // Scaling the taps to a sum of 1 keeps a constant signal at its level whatever the
        // fraction.
        for (double& c : interpolator_) c /= sum;
    }
    // The oldest sample read lies integer_ plus 31 back with the interpolator, or integer_ without
    // it, so the ring always reaches far enough. A zero delay gives a ring of one.
    line_.assign(integer_ + interpolator_.size() + 1, 0.0);
}

double SimDelay::Run(double x) {
    const std::size_t n = line_.size();
    line_[pos_] = x;
    double y;
    // Adding n first keeps the unsigned subtraction from wrapping below zero.
    std::size_t j = (pos_ + n - integer_) % n;
    if (interpolator_.empty()) {
        y = line_[j];
    } else {
        y = 0.0;
        for (double c : interpolator_) {
            y += c * line_[j];
            j = j == 0 ? n - 1 : j - 1;
        }
    }
    pos_ = pos_ + 1 == n ? 0 : pos_ + 1;
    return y;
}

std::vector<double> BuiltInRoomImpulse(int sampleRate) {
    const double fs = sampleRate;
    const double rt60 = 0.3;
    std::vector<double> h(static_cast<std::size_t>(rt60 * fs), 0.0);
    h[0] = 1.0;
    // Floor, desk, side wall, ceiling, back wall: delay in ms and reflection factor.
    const double reflections[][2] = {{2.9, -0.45}, {5.3, 0.32}, {8.7, -0.25}, {12.1, 0.2}, {17.6, 0.14}};
    // Adds each reflection at its nearest sample; 2.9 ms at 48000 Hz is 139.2, so index 139.
    for (const auto& r : reflections) h[static_cast<std::size_t>(std::lround(r[0] * 1e-3 * fs))] += r[1];
    // Diffuse tail from 6 ms on, about 10 dB below the direct sound in energy at either rate.
    std::mt19937 engine(20261212u);
    std::normal_distribution<double> noise(0.0, 1.0);
    // A higher rate puts more tail samples into the same time, so each is made smaller to keep the
    // energy equal: at 96000 Hz the level is 0.00707 instead of 0.01.
    const double level = 0.01 * std::sqrt(48000.0 / fs);
    // The exponential falls to one thousandth, or -60 dB, at rt60. The fixed seed repeats the same
    // tail on each call at a given rate.
    for (std::size_t i = static_cast<std::size_t>(0.006 * fs); i < h.size(); ++i)
        h[i] += level * noise(engine) * std::exp(-6.9078 * static_cast<double>(i) / (rt60 * fs));
    return h;
}

SimDut::SimDut(const SimSettings& s, int sampleRate, int block, const std::vector<double>& roomImpulse)
    : block_(block), noiseEngine_(s.noiseSeed) {
    gain_ = std::pow(10.0, s.gainDb / 20.0);
    a2_ = s.distortion2;
    a3_ = s.distortion3;
    for (const SimFilter& f : s.filters)
        if (f.freq > 0.0 && f.freq < 0.5 * sampleRate && f.q > 0.0)
            sections_.push_back(SimBiquad::Design(f, sampleRate));
    if (!s.fir.empty()) fir_ = std::make_unique<SimFir>(s.fir);
    if (!roomImpulse.empty()) room_ = std::make_unique<SimConvolver>(roomImpulse, block);
    const double delay = s.delayMs * 1e-3 * sampleRate;
    if (delay > 0.0) delay_ = std::make_unique<SimDelay>(delay);
    // At -200 dB or below no level is set here. Above that it is an RMS amplitude relative to 1.0,
    // so -60 dB gives 0.001.
    if (s.noiseDb > -200.0) noiseRms_ = std::pow(10.0, s.noiseDb / 20.0);
}

SimDut::~SimDut() = default;

// x must hold block_ samples. Distortion comes first, so the filters and the room also shape its
// harmonics; noise comes last, so neither they nor the gain alter its level.
void SimDut::Process(double* x) {
    const int n = block_;
    // With a2_ = 0.1 and a3_ = 0, an input of 0.5 becomes 0.5 + 0.1 * 0.25 = 0.525.
    if (a2_ != 0.0 || a3_ != 0.0)
        for (int i = 0; i < n; ++i) x[i] = x[i] + a2_ * x[i] * x[i] + a3_ * x[i] * x[i] * x[i];
    for (SimBiquad& q : sections_)
        for (int i = 0; i < n; ++i) x[i] = q.Run(x[i]);
    if (fir_)
        for (int i = 0; i < n; ++i) x[i] = fir_->Run(x[i]);
    if (room_) room_->Process(x);
    if (gain_ != 1.0)
        for (int i = 0; i < n; ++i) x[i] *= gain_;
    if (delay_)
        for (int i = 0; i < n; ++i) x[i] = delay_->Run(x[i]);
    if (noiseRms_ > 0.0)
        for (int i = 0; i < n; ++i) x[i] += noiseRms_ * noise_(noiseEngine_);
}

} // namespace kel
