// The files the build generates into the program's data folder, read the way the program reads them.

#include "dsp/ErrorReporter.h"
#include "dsp/FFT.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "io/DataMathText.h"
#include "io/FrdFile.h"
#include "io/Paths.h"
#include "io/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace kel {
namespace {

// The name is joined to the folder with no separator between them, so the folder text has to end
// in one already.
std::string DataFile(const char* name) {
    std::string folder;
    GetProgramDataFolder(folder);
    return folder + name;
}

// Transforms a copy of the block in place, with a zero imaginary part, and returns re^2 + im^2 for
// bins 0 to N/2 inclusive. For real input the bins above N/2 only mirror these, so 32768 samples
// give 16385 values.
DataArray BinPowers(const DataArray& x) {
    DataArray re = x, im(x.size(), 0.0);
    FFTKernel(re.data(), im.data(), *MakeSineTable(static_cast<int>(x.size())), true);
    DataArray p(x.size() / 2 + 1);
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = re[k] * re[k] + im[k] * im[k];
    return p;
}

TEST(DataFiles, PseudoNoiseIsOneBlockWithEnergyInEveryBinAndTheSweepsPinkShape) {
    for (int rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        // Has to come before the reads of CurrentRate() below, which supply the expected block
        // length and the sweep's settings.
        PublishSampleRate(rate);
        Track t;
        ASSERT_TRUE(ReadWavFile(DataFile(rate == 48000 ? "Pink32TD.wav" : "Pink65_96k.wav"), t, 0.0, 180.0));
        EXPECT_EQ(t.SampleRate, rate);
        const int n = CurrentRate()->BlockLength;
        ASSERT_EQ(t.Left.size(), static_cast<std::size_t>(n));
        const DataArray noise = BinPowers(t.Left);
        // Starting at begin() + 1 leaves out bin 0, the constant offset, which needs no energy.
        const double strongest = *std::max_element(noise.begin() + 1, noise.end());
        const double weakest = *std::min_element(noise.begin() + 1, noise.end());
        // These are powers, so 1e-8 allows a spread of 80 dB. A single bin at zero fails the
        // check.
        EXPECT_GT(weakest, strongest * 1e-8);

        // Third-octave levels 20 log10(0.95 / 0.2412308) = 11.9 dB below the block sweep's.
        DataArray sweep;
        GenerateLogSweep(sweep, n, rate, 9600 * CurrentRate()->RateFactor);
        const DataArray swept = BinPowers(sweep);
        // 48000 / 32768 and 96000 / 65536 both give about 1.465 Hz, so a band covers the same bins
        // at both rates.
        const double bw = static_cast<double>(rate) / n;
        // Doubling from 20 Hz gives ten centres, the last at 10240 Hz. Each band reaches a sixth
        // of an octave either side: around 20 Hz that is 17.8 to 22.4 Hz, which holds bins 13 to
        // 15.
        for (double f = 20.0; f < 20001.0; f *= 2.0) {
            double a = 0.0, b = 0.0;
            for (std::size_t k = 1; k < noise.size(); ++k)
                if (k * bw >= f / std::pow(2.0, 1.0 / 6.0) && k * bw < f * std::pow(2.0, 1.0 / 6.0)) {
                    a += swept[k];
                    b += noise[k];
                }
            EXPECT_NEAR(10.0 * std::log10(a / b), 11.9, 0.5) << f;
        }
    }
    PublishSampleRate(48000);
}

TEST(DataFiles, ReferenceResponseIsNeutral) {
    DataArray f, m, p;
    std::string h1, h2;
    ASSERT_TRUE(LoadFRDFile(f, m, p, DataFile("IPS.kvr"), h1, h2));
    // Fatal, because front() and back() below need a filled array.
    ASSERT_GE(f.size(), 3u);
    EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
    EXPECT_LE(f.front(), 1.0);
    EXPECT_GE(f.back(), 48000.0);
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](double v) { return v == 0.0; }));
    EXPECT_FALSE(h1.empty());
}

// The calibration file's rules: at least 2 lines; a quoted header whose number before "DB" is the
// sensitivity; data lines of at most 60 characters with two numbers, frequencies rising from above 0.
TEST(DataFiles, FlatCalibrationFollowsTheCalibrationFileRules) {
    // Binary mode keeps a carriage return in the text on every platform, and the loop strips it
    // before lengths are measured.
    std::ifstream in(DataFile("flat96k0dB.kvm"), std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[0].front(), '"');
    EXPECT_NE(lines[0].find("= 0.000dB"), std::string::npos);
    // Starting at 0 makes the first comparison also demand a frequency above 0.
    float previous = 0.0f;
    int points = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Fatal, since the next check reads line[0].
        ASSERT_FALSE(line.empty());
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(line[0])));
        ASSERT_LE(line.size(), 60u);
        float freq = 0, db = 0;
        ASSERT_TRUE(ParseTwoFloats(line, freq, db)) << line;
        EXPECT_GT(freq, previous);
        EXPECT_EQ(db, 0.0f);
        previous = freq;
        ++points;
    }
    EXPECT_GE(points, 3);
    // After the loop previous holds the last and highest frequency, which has to reach 40 kHz.
    EXPECT_GE(previous, 20000.0f * 2);
}

} // namespace
} // namespace kel
