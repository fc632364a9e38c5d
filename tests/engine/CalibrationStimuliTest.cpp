// The calibration file reaches the deconvolution spectra: with no hooks installed, a new file reloads
// the stimuli and divides the microphone's response out of them, and sweep inverses built later carry it.

#include "HeadlessHost.h"
#include "dsp/RateConfig.h"
#include "engine/devices/MicCalibration.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "support/EngineState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;

double LevelDB(const FDomArray& s, std::size_t bin) {
    return 10.0 * std::log10(s.Re.at(bin) * s.Re.at(bin) + s.Im.at(bin) * s.Im.at(bin));
}

// Level change of each spectrum at f relative to its change at 1 kHz.
double RelativeChangeDB(const FDomArray& before, const FDomArray& after, double binWidth, double f) {
    const auto at = [&](double hz) { return static_cast<std::size_t>(std::lround(hz / binWidth)); };
    return (LevelDB(after, at(f)) - LevelDB(before, at(f))) -
           (LevelDB(after, at(1000)) - LevelDB(before, at(1000)));
}

TEST(CalibrationStimuli, ANewCalibrationFileIsDividedOutOfEveryDeconvolutionSpectrum) {
    test::ResetMicState();
    test::HeadlessHost host;
    const fs::path dir = fs::temp_directory_path() / ("kel_calstim_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    ASSERT_TRUE(LoadStimuli());
    MakeInverseSweep();
    const auto noiseBefore = Stimulus().StimSpectrumA.load();
    const auto blockBefore = Stimulus().StimSpectrumB.load();
    const auto sweepBefore = Stimulus().InvSweepSpectrum.load();
    ASSERT_TRUE(noiseBefore && blockBefore && sweepBefore);

    // A microphone 6 dB hot above 8 kHz.
    const fs::path file = dir / "1234567.kvm";
    std::ofstream(file) << "\"Sens Factor = 0.0dB, SERNO: 1234567\"\n"
                           "10 0 0\n1000 0 0\n4000 0 0\n8000 6 0\n16000 6 0\n24000 6 0\n";
    ASSERT_TRUE(LoadMicCalFile(file.string(), false));
    CheckDeviceRateChange();
    MakeInverseSweep();

    const double blockBin = CurrentRate()->SampleRate / static_cast<double>(CurrentRate()->BlockLength);
    const double sweepBin = CurrentRate()->SampleRate / (262144.0 * CurrentRate()->RateFactor);
    EXPECT_NEAR(RelativeChangeDB(*noiseBefore, *Stimulus().StimSpectrumA.load(), blockBin, 12000), -6.0, 0.3);
    EXPECT_NEAR(RelativeChangeDB(*blockBefore, *Stimulus().StimSpectrumB.load(), blockBin, 12000), -6.0, 0.3);
    EXPECT_NEAR(RelativeChangeDB(*sweepBefore, *Stimulus().InvSweepSpectrum.load(), sweepBin, 12000), -6.0,
                0.3);
    EXPECT_NEAR(RelativeChangeDB(*blockBefore, *Stimulus().StimSpectrumB.load(), blockBin, 300), 0.0, 0.3);
    EXPECT_TRUE(host.messages().empty());

    test::ResetMicState();
    fs::remove_all(dir);
}

} // namespace
} // namespace kel
