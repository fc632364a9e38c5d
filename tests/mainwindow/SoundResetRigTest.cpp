// RESET SYSTEM on the stepped simulated rig, as a user does it: with "Simulator.ini" edited between two
// runs, and in the middle of a sweep. The curves after the reset are what the edited loudspeaker gives,
// from the first pass on.

#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ResultStore.h"
#include "engine/session/EngineFacade.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/PageTable.h"
#include "support/MainWindowRig.h"
#include "widgets/ChartSeries.h"

#include <QCoreApplication>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <tuple>
#include <utility>

namespace kel {
namespace {

class SoundResetRig : public test::MainWindowRig {
protected:
    void WriteSimulatorIni(const std::string& Text) {
        std::ofstream(dir_ / "Kelvora" / "Simulator.ini") << "[Simulator]\n" << Text;
    }
    // RESET SYSTEM, then the service timer until the streams run again.
    void Reset() {
        form_->RESETSYSTEM1Click();
        for (int i = 0; i < 50 && !engine_->Streaming(); ++i) {
            form_->ServiceTimerTimer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(engine_->Streaming());
    }
    // Passes until a result of that kind newer than the last one is there.
    template <class R> std::shared_ptr<const R> NextResult() {
        const std::uint64_t after = EngineResults().LastSequence();
        for (int i = 0; i < 6 && OnePass(); ++i)
            if (auto r = EngineResults().Latest<R>(); r && r->Sequence > after) return r;
        return nullptr;
    }
    double LiveLevelAt(double Hz) const {
        const ChartSeries* s = form_->Series(SeriesRole::FRMagnitude);
        for (std::size_t i = 0; i < s->Count(); ++i)
            if (s->XValue(i) >= Hz) return s->YValue(i);
        return NAN;
    }
};

// The README's reset example names the 96 kHz model and no gain; on a running 48 kHz model the model
// stays, and so does the level (the 96 kHz model's default gain would drop every curve by 12 dB).
TEST_F(SoundResetRig, TheReadmeResetExampleKeepsTheLevel) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(NextResult<FrequencyResponseResult>());
    ASSERT_TRUE(NextResult<FrequencyResponseResult>());
    const double before = LiveLevelAt(1000);
    WriteSimulatorIni("Model=96000\nFilter1=highpass,90,0.9\nFilter2=peak,1800,2,3\n"
                      "Filter3=highshelf,6000,0.7,-2\nFilter4=lowpass,18000,0.7\n");
    ASSERT_NO_FATAL_FAILURE(Reset());
    ASSERT_TRUE(NextResult<FrequencyResponseResult>());
    ASSERT_TRUE(NextResult<FrequencyResponseResult>());
    EXPECT_EQ(rig_->Settings().model, 48000);
    EXPECT_NEAR(LiveLevelAt(1000), before, 0.2);
}

// A reset in the middle of a sweep, with the gain changed meanwhile: the first distortion pass after it
// equals the next one. (The sweep used to go on from where the closed streams left it while the
// capture started over, so the first set held a split sweep and showed a false distortion bump.)
TEST_F(SoundResetRig, TheFirstDistortionPassAfterAResetMidSweepEqualsTheNext) {
    ASSERT_NO_FATAL_FAILURE(Open());
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::Disto));
    ASSERT_TRUE(NextResult<DistortionResult>());
    WriteSimulatorIni("Gain=-14\n");
    // Half a sweep on, the program keeping up with the rig.
    for (int i = 0; i < 131072 / SimRig::PeriodFrames; ++i) {
        rig_->Advance(SimRig::PeriodFrames);
        QCoreApplication::processEvents();
    }
    ASSERT_NO_FATAL_FAILURE(Reset());
    const auto first = NextResult<DistortionResult>();
    const auto next = NextResult<DistortionResult>();
    ASSERT_TRUE(first && next);
    ASSERT_FALSE(first->Harmonics.empty());
    const DataArray& f = first->HarmonicFreqs ? *first->HarmonicFreqs : *first->OctaveFreqs;
    ASSERT_EQ(first->Harmonics[0].size(), next->Harmonics[0].size());
    // The largest differences over the band and where they are.
    double hd2 = 0, fund = 0, hd2At = 0, fundAt = 0;
    for (std::size_t i = 0; i < f.size() && i < first->Harmonics[0].size(); ++i) {
        if (f[i] < 50 || f[i] > 5000) continue;
        if (const double d = std::fabs(first->Harmonics[0][i] - next->Harmonics[0][i]); d > hd2)
            std::tie(hd2, hd2At) = std::pair{d, f[i]};
        if (const double d = std::fabs(first->FundamentalSpectrum[i] - next->FundamentalSpectrum[i]);
            d > fund)
            std::tie(fund, fundAt) = std::pair{d, f[i]};
    }
    EXPECT_LT(hd2, 0.5) << "second harmonic at " << hd2At << " Hz";
    EXPECT_LT(fund, 0.2) << "fundamental at " << fundAt << " Hz";
}

} // namespace
} // namespace kel
