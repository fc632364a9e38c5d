// Writes the files the program expects in its data folder, at build time:
//   make_data_files pink <rate> <frames> <file>  periodic pink pseudo-noise, 16-bit mono
//   make_data_files ips <file>                   neutral reference-path response
//   make_data_files kvm <file>                   flat microphone calibration
//   make_data_files toneset <name> <folder>      a built-in tone set: <name>.wav (48 kHz),
//                                                <name>96.wav (96 kHz) and its tone list <name>.fli
//
// The pseudo-noise is built in the frequency domain so that every bin of one block carries energy: per
// bin its magnitude is 0.2539 times the block sweep's magnitude smoothed over a third of an octave (the
// block sweep and the noise then differ by 20 log10(0.95 / 0.2412308) = 11.9 dB per bin, the ratio of
// their playback scales), with seeded random phases. The result is checked after quantisation; a file
// that misses the checks is not written and the build fails.

#include "dsp/DataArray.h"
#include "dsp/FFT.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/stimuli/ToneSets.h"
#include "io/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kel;

constexpr double kNoiseToSweep = 0.2539; // 0.2412308 / 0.95
constexpr std::uint64_t kSeed = 0x4b656c766f7261ULL;

void Fail(const std::string& text) {
    std::fprintf(stderr, "make_data_files: %s\n", text.c_str());
    std::exit(1);
}

// Power of each bin 0..N/2 of the N-point transform of x.
DataArray BinPowers(const DataArray& x) {
    const int n = static_cast<int>(x.size());
    DataArray re = x, im(n, 0.0);
    FFTKernel(re.data(), im.data(), *MakeSineTable(n), true);
    DataArray p(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) p[k] = re[k] * re[k] + im[k] * im[k];
    return p;
}

// Mean power of the bins within a third of an octave around each bin (bin 0 excluded).
DataArray ThirdOctaveMean(const DataArray& p) {
    const int top = static_cast<int>(p.size()) - 1;
    std::vector<double> sum(p.size() + 1, 0.0);
    for (std::size_t k = 0; k < p.size(); ++k) sum[k + 1] = sum[k] + p[k];
    const double edge = std::pow(2.0, 1.0 / 6.0);
    DataArray s(p.size(), 0.0);
    for (int k = 1; k <= top; ++k) {
        const int lo = std::max(1, static_cast<int>(std::floor(k / edge)));
        const int hi = std::min(top, static_cast<int>(std::ceil(k * edge)));
        s[k] = (sum[hi + 1] - sum[lo]) / (hi - lo + 1);
    }
    return s;
}

// Band power of p over the bins whose frequency lies in [f / 2^(1/6), f * 2^(1/6)).
double BandPower(const DataArray& p, double binWidth, double f) {
    const double edge = std::pow(2.0, 1.0 / 6.0);
    double sum = 0.0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        const double fk = k * binWidth;
        if (fk >= f / edge && fk < f * edge) sum += p[k];
    }
    return sum;
}

void MakePinkNoise(int rate, int frames, const std::string& file) {
    PublishSampleRate(rate);
    if (frames != CurrentRate()->BlockLength) Fail("the noise must be one analysis block long");
    const int n = frames;
    const int half = n / 2;
    const int k = CurrentRate()->RateFactor;

    // The block sweep the frequency-response page plays, and its smoothed spectrum.
    DataArray sweep;
    GenerateLogSweep(sweep, n, rate, 9600 * k);
    const DataArray sweepPower = BinPowers(sweep);
    DataArray level = ThirdOctaveMean(sweepPower);

    // Below the sweep's start and in the last two percent below Nyquist the sweep itself has little
    // energy; the noise keeps the level of the edge bins there, so that no bin is nearly empty.
    const double binWidth = static_cast<double>(rate) / n;
    const double sweepStart = static_cast<double>(rate) / (n - 9600 * k);
    const int first = std::max(1, static_cast<int>(std::ceil(sweepStart / binWidth)));
    const int last = static_cast<int>(std::floor(0.98 * half));
    for (int b = 1; b < first; ++b) level[b] = level[first];
    for (int b = last + 1; b <= half; ++b) level[b] = level[last];

    std::mt19937_64 rng(kSeed);
    auto phase = [&rng] { return 2.0 * std::numbers::pi * static_cast<double>(rng() >> 11) * 0x1.0p-53; };
    DataArray re(n, 0.0), im(n, 0.0);
    for (int b = 1; b < half; ++b) {
        const double m = kNoiseToSweep * std::sqrt(level[b]);
        const double a = phase();
        re[b] = m * std::cos(a);
        im[b] = m * std::sin(a);
        re[n - b] = re[b];
        im[n - b] = -im[b];
    }
    re[half] = kNoiseToSweep * std::sqrt(level[half]) * ((rng() & 1) ? 1.0 : -1.0);
    FFTKernel(re.data(), im.data(), *MakeSineTable(n), false);

    std::vector<unsigned char> bytes(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        const double v = std::clamp(RoundHalfEven(re[i] / n * 32768.0), -32768.0, 32767.0);
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        bytes[2 * i] = static_cast<unsigned char>(s & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(s >> 8);
    }

    // Check what the program will read: one block at the rate, energy in every bin, and third-octave
    // levels 11.9 dB below the sweep's from 20 Hz to 20 kHz.
    const std::string temp = file + ".check";
    if (!WriteWavFile(temp, bytes.data(), static_cast<int>(bytes.size()), 1, rate, 16))
        Fail("cannot write " + temp);
    Track t;
    const bool read = ReadWavFile(temp, t, 0.0, 180.0);
    std::filesystem::remove(temp);
    if (!read || t.SampleRate != rate || t.Left.size() != static_cast<std::size_t>(n))
        Fail("read-back failed");
    const DataArray noisePower = BinPowers(t.Left);
    const double strongest = *std::max_element(noisePower.begin() + 1, noisePower.end());
    const double weakest = *std::min_element(noisePower.begin() + 1, noisePower.end());
    if (!(weakest > strongest * 1e-8)) Fail("a bin of the noise is nearly empty");
    const double expected = 20.0 * std::log10(0.95 / 0.2412308);
    for (double f = 20.0; f <= 20000.0 * 1.0001; f *= std::pow(2.0, 1.0 / 3.0)) {
        const double diff =
            10.0 * std::log10(BandPower(sweepPower, binWidth, f) / BandPower(noisePower, binWidth, f));
        if (std::fabs(diff - expected) > 0.5) Fail("third-octave level off at " + std::to_string(f) + " Hz");
    }
    double peak = 0.0;
    for (double v : t.Left) peak = std::max(peak, std::fabs(v));
    if (!(peak < 1.0)) Fail("the noise clips");

    if (!WriteWavFile(file, bytes.data(), static_cast<int>(bytes.size()), 1, rate, 16))
        Fail("cannot write " + file);
    std::printf("%s: %d frames at %d Hz, peak %.3f\n", file.c_str(), n, rate, peak);
}

void WriteText(const std::string& file, const std::string& text) {
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) Fail("cannot write " + temp);
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) Fail("cannot rename " + temp);
}

// No correction of the reference path: 0 dB and 0 degrees over the whole range (the spline continues
// flat beyond the end points).
void MakeNeutralReference(const std::string& file) {
    std::string text = "\"Reference path response: neutral (no correction)\"\r\n"
                       "\"Frequency [Hz]\tMagnitude [dB]\tPhase [deg]\"\r\n";
    for (const char* f : {"1", "10", "100", "1000", "10000", "48000"}) text += std::string(f) + "\t0\t0\r\n";
    WriteText(file, text);
}

// A flat microphone calibration: sensitivity factor 0 dB in the header, 0 dB at every point.
void MakeFlatCalibration(const std::string& file) {
    std::string text = "\"Sens Factor = 0.000dB, SERNO: flat96k0dB\"\r\n";
    for (const char* f :
         {"2", "5", "10", "20", "50", "100", "200", "500", "1000", "2000", "5000", "10000", "20000", "40000"})
        text += std::string(f) + "\t0.000\t0.00\r\n";
    WriteText(file, text);
}

// The four built-in multitone sets: the generator's log-spaced tones, each moved to the nearest whole
// number of cycles of the table (65536 samples at 48 kHz, 131072 at 96 kHz: the same 0.732 Hz grid),
// so the table loops without a seam and the list names exactly the tones it holds.
void MakeToneSet(const std::string& name, const std::string& folder) {
    MultitoneRequest req;
    if (name == "100to10k40Pink" || name == "100to10k40White") {
        req = {40, 100.0, 10000.0, name.ends_with("Pink")};
    } else if (name == "30to15k20Pink" || name == "30to15k20White") {
        req = {20, 30.0, 15000.0, name.ends_with("Pink")};
    } else {
        Fail("unknown tone set " + name);
    }
    std::mt19937 rng(static_cast<std::mt19937::result_type>(kSeed));
    MultitoneSet set;
    DataArray freqs;
    GenerateMultitone(req, 48000, rng, set, freqs);
    const double grid = 48000.0 / 65536.0;
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        freqs[i] = std::round(freqs[i] / grid) * grid;
        if (i > 0 && !(freqs[i] > freqs[i - 1])) Fail("tones of " + name + " collide on the grid");
        set.Tones[i].Omega = 2.0 * std::numbers::pi * freqs[i];
    }
    std::string list = "; " + name + ": " + std::to_string(freqs.size()) + " tones (Hz)\r\n";
    for (double f : freqs) {
        char line[40];
        std::snprintf(line, sizeof line, "%.6f\r\n", f);
        list += line;
    }
    WriteText(folder + name + ".fli", list);

    for (int rate : {48000, 96000}) {
        const int length = 65536 * (rate / 48000);
        set.SetSamplePeriod(1.0 / rate);
        set.Scale = 1.0;
        DataArray x(static_cast<std::size_t>(length));
        double peak = 0.0;
        for (int n = 0; n < length; ++n) {
            x[static_cast<std::size_t>(n)] = MultitoneSample(&set, n);
            peak = std::max(peak, std::abs(x[static_cast<std::size_t>(n)]));
        }
        std::vector<std::int16_t> pcm(x.size());
        for (std::size_t n = 0; n < x.size(); ++n)
            pcm[n] = static_cast<std::int16_t>(RoundHalfEven(x[n] * 0.707 / peak * 32768.0));
        const std::string file = folder + name + (rate == 96000 ? "96.wav" : ".wav");
        if (!WriteWavFile(file, pcm.data(), static_cast<int>(pcm.size() * 2), 1, rate, 16))
            Fail("cannot write " + file);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "pink") {
        MakePinkNoise(std::stoi(args[1]), std::stoi(args[2]), args[3]);
    } else if (args.size() == 2 && args[0] == "ips") {
        MakeNeutralReference(args[1]);
    } else if (args.size() == 2 && args[0] == "kvm") {
        MakeFlatCalibration(args[1]);
    } else if (args.size() == 3 && args[0] == "toneset") {
        MakeToneSet(args[1], args[2]);
    } else {
        Fail("usage: make_data_files pink <rate> <frames> <file> | ips <file> | kvm <file> | toneset <name> "
             "<folder>");
    }
    return 0;
}
