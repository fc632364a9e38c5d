// The whole road on the simulated rig, stepped by the test: capture, hand-off, analysis pass, and the
// live views of the main window drawing its result.

#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/stimuli/StimulusState.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/PageTable.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/SplReadout.h"
#include "platform/audio/SimRig.h"
#include "support/MainWindowRig.h"
#include "widgets/ChartSeries.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {
namespace {

using LiveViewsRig = test::MainWindowRig;

TEST_F(LiveViewsRig, TheFrequencyResponseOfTheRigReachesTheCharts) {
    ASSERT_NO_FATAL_FAILURE(Open());
    TLiveViewHost* host = CurrentLiveViews();
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(form_->MeasModeNow(), 2);

    // The first set may begin mid-sweep; a few passes give a located impulse.
    auto located = [] {
        const auto r = EngineResults().Latest<FrequencyResponseResult>();
        return r && r->ImpulseFound;
    };
    ASSERT_TRUE(PassesUntil([&] { return host->Stats.Passes > 0 && located(); }, 4));
    EXPECT_GT(form_->Series(SeriesRole::FRMagnitude)->Count(), 50u);
    EXPECT_GT(form_->Series(SeriesRole::IR)->Count(), 50u);
    // The response of the rig's loudspeaker: its level inside the band, well above the bass below 90 Hz
    // would be; the gated view starts above AutoWinValue.
    EXPECT_GT(form_->Series(SeriesRole::FRMagnitude)->MinXValue(), 100.0);
    EXPECT_LT(form_->Series(SeriesRole::FRMagnitude)->MaxXValue(), 24000.0);
    EXPECT_TRUE(form_->FResp().chFResp->AutoRepaint());

    // A page change while no pass runs: the next pass is of the new mode and draws there only.
    const std::size_t frPoints = form_->Series(SeriesRole::FRMagnitude)->Count();
    form_->ShowPage(Page::Scope);
    ASSERT_EQ(form_->MeasModeNow(), 1);
    ASSERT_TRUE(PassesUntil([&] { return form_->Series(SeriesRole::Scope)->Count() > 0; }, 3));
    EXPECT_GT(form_->Series(SeriesRole::Scope)->Count(), 100u);
    EXPECT_EQ(form_->Series(SeriesRole::FRMagnitude)->Count(), frPoints);
}

// A newcomer's first run: the rig with its defaults, either model, every page, play switched on. The
// input never comes near the model's overload level, so "INPUT OVERDRIVE!" never shows.
class DefaultRig : public test::MainWindowRig, public ::testing::WithParamInterface<int> {};

TEST_P(DefaultRig, NoPageOverdrivesTheInput) {
    const int model = GetParam();
    // As the program reads them from a "Simulator.ini" that only chooses the model.
    test::RigWindowOptions o;
    o.Sim = ParseSimSettings([model](std::string_view key) -> std::optional<std::string> {
        if (key == "Model") return std::to_string(model);
        return std::nullopt;
    });
    ASSERT_NO_FATAL_FAILURE(Open(o));
    ASSERT_EQ(CurrentRate()->SampleRate, model);

    for (Page p : {Page::FResp, Page::SPL, Page::Scope, Page::Disto, Page::RT60, Page::BD}) {
        form_->ShowPage(p);
        // Somewhat more than one set of the page (the longest sweep, 5.5 s, plays once whole), with the
        // analysis the page runs and the level ticks that drive the alarm.
        const int k = model / 48000;
        const std::int64_t length = p == Page::Disto || p == Page::RT60 ? 262144 * k
                                    : p == Page::BD                     ? 131072 * k
                                                                        : 65536 * k;
        int peak = 0;
        bool alarm = false;
        for (std::int64_t run = 0; run < length + length / 4; run += 4096) {
            rig_->Advance(4096);
            peak = std::max(peak, Capture().PeakSample.load());
            if (Capture().CaptureSetReady.load()) form_->ServiceTimerTimer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            alarm = alarm || !form_->Strip().pAlarm->isHidden();
        }
        std::printf("model %d page %d: largest input sample %d, overload level %d\n", model,
                    static_cast<int>(p), peak, Devices().OverloadLevel.load());
        EXPECT_LT(peak, Devices().OverloadLevel.load()) << "page " << static_cast<int>(p);
        EXPECT_FALSE(alarm) << "page " << static_cast<int>(p);
    }

    // Back on the page the program starts with, so that no later test inherits the last page's mode.
    form_->ShowPage(Page::FResp);
}

INSTANTIATE_TEST_SUITE_P(Models, DefaultRig, ::testing::Values(48000, 96000));

// One generator tone at a time, the meter against the spectrum's "Tones" view, which shows a tone's own
// level wherever it lies: they agree but for the meter's band edge, which the readout states where
// a filter sets it (at 96 kHz a tone at 25 kHz reads 79.6 dB in the spectrum and 72.6 dB on the meter).
TEST_P(DefaultRig, TheMeterReadsATonesLevelLessOnlyWhatItsStatedBandCutsOff) {
    const int model = GetParam();
    test::RigWindowOptions o;
    o.Sim = ParseSimSettings([model](std::string_view key) -> std::optional<std::string> {
        if (key == "Model") return std::to_string(model);
        return std::nullopt;
    });
    ASSERT_NO_FATAL_FAILURE(Open(o));
    form_->ShowPage(Page::SPL);
    SpectrumPage& spl = form_->Spl();
    spl.rbFFT->click();
    spl.rbTones->click();
    spl.rgDamping->button(2)->click();       // "fast (F)": the meter settles within a pass
    spl.rgSpectrumSpeed->button(3)->click(); // "fastest": so does the spectrum
    const QLabel* band = spl.Meter->lbMeterBand;

    struct Case {
        double freq;
        double meterLessDB; // the level path's response there
    };
    const std::vector<Case> cases = model == 96000 ? std::vector<Case>{{1000.0, 0.0}, {25000.0, -6.77}}
                                                   : std::vector<Case>{{1000.0, 0.0}, {20000.0, 0.0}};
    for (const Case& c : cases) {
        Stimulus().generator.GenTone1Freq.store(c.freq);
        Stimulus().generator.GenTone1On.store(true);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(OnePass());
        const ChartSeries* s = form_->Series(SeriesRole::SpectrumFFT);
        ASSERT_GT(s->Count(), 0u);
        std::size_t top = 0;
        for (std::size_t i = 1; i < s->Count(); ++i)
            if (s->YValue(i) > s->YValue(top)) top = i;
        bool ok = false;
        const double meter = spl.Meter->stDBSPL->text().toDouble(&ok);
        ASSERT_TRUE(ok) << spl.Meter->stDBSPL->text().toStdString();
        std::printf("model %d, tone %.0f Hz: meter %.2f dB, spectrum %.2f dB at %.0f Hz\n", model, c.freq,
                    meter, s->YValue(top), s->XValue(top));
        EXPECT_NEAR(s->XValue(top), c.freq, c.freq * 0.02);
        EXPECT_NEAR(meter - s->YValue(top), c.meterLessDB, 0.5) << c.freq << " Hz";
    }
    EXPECT_EQ(band->isVisibleTo(spl.Meter), model == 96000);
    if (model == 96000) {
        EXPECT_EQ(band->text(), "(band to 20 kHz)");
    }
    Stimulus().generator.GenTone1On.store(false);
    form_->ShowPage(Page::FResp);
}

// An input driven 50 dB too hot on the frequency-response page: the alarm shows on top of the chart,
// inside its plot area, so none of the axis labels around it is covered.
TEST_F(LiveViewsRig, AnOverdrivenInputRaisesTheAlarmInsideThePlotArea) {
    test::RigWindowOptions o;
    o.Sim.gainDb = SimSettings::DefaultGainDb(48000) + 50.0;
    o.Shown = true;
    ASSERT_NO_FATAL_FAILURE(Open(o));
    form_->resize(722, 584); // the size the program opens with
    QCoreApplication::processEvents();
    QLabel* alarm = form_->Strip().pAlarm;
    // Whole passes, each waited for, so that a busy machine only makes it slower.
    ASSERT_TRUE(PassesUntil([&] { return alarm->isVisible(); }, 16));
    KChartView* chart = form_->FResp().chFResp;
    const QRect plot(chart->mapTo(form_.get(), chart->ChartRect().topLeft()), chart->ChartRect().size());
    EXPECT_TRUE(plot.contains(alarm->geometry()))
        << "alarm at " << alarm->x() << "," << alarm->y() << " " << alarm->width() << "x" << alarm->height()
        << ", plot area at " << plot.x() << "," << plot.y() << " " << plot.width() << "x" << plot.height();
    EXPECT_EQ(form_->childAt(alarm->geometry().center()), alarm) << "the alarm is under another widget";
}

} // namespace
} // namespace kel
