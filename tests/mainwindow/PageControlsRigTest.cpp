// The page controls worked as a user works them, on the main window of the stepped simulated rig: the
// impulse-response window and the automatic window reaching the next pass, the reverberation views,
// the smoothing boxes, the bass-decay page.

#include "curves/AverageCurveFeature.h"
#include "curves/MainSaves.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ModePasses.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "engine/streaming/WaveStreaming.h"
#include "io/IniFile.h"
#include "io/WavFile.h"
#include "mainwindow/BassDecayPage.h"
#include "mainwindow/ChartControls.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/ReverbControls.h"
#include "mainwindow/ReverbPage.h"
#include "mainwindow/SpectrumPage.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/ExportLines.h"
#include "support/MainWindowRig.h"
#include "support/RecordingReporter.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PageControlsRig : public test::MainWindowRig {
protected:
    void SetUp() override {
        MainWindowRig::SetUp();
        Worker().LiveSnapshot = TAnalysisSnapshot{};
    }
    void TearDown() override {
        MainWindowRig::TearDown();
        Worker().LiveSnapshot = TAnalysisSnapshot{};
        // A pass that finds no impulse keeps the last result's curves: the next test is not to start
        // from this test's unsmoothed or windowed ones.
        EngineResults().Clear();
        Worker().WorkerSnapshot = TAnalysisSnapshot{};
        Worker().PendingWindow.store(false);
        UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 1.0 / 3.0; });
        Analysis().EtcFullBand.store(true);
        Analysis().EnvelopeMode.store(false);
        Analysis().SquaredMode.store(false);
        Analysis().STIKind.store(0);
        Analysis().DecayNormalise.store(false);
        Analysis().DecayRefLevel.store(0.0);
    }

    void Open(const SimSettings& settings = SimSettings{}) {
        test::RigWindowOptions o;
        o.Sim = settings;
        o.Shown = true;
        ASSERT_NO_FATAL_FAILURE(MainWindowRig::Open(o));
    }
    void Close() { MainWindowRig::Close(); }

    // Passes until a result of that kind, published after `after`, is there.
    template <class R> std::shared_ptr<const R> NextResult(std::uint64_t after, int most = 6) {
        for (int i = 0; i < most; ++i) {
            if (!OnePass()) return nullptr;
            const auto r = EngineResults().Latest<R>();
            if (r && r->Sequence > after) return r;
        }
        return nullptr;
    }
    // A result computed entirely with the settings in force now (the set collected before a change
    // may be analysed with the new settings already, but it is safer to take the one after).
    template <class R> std::shared_ptr<const R> FreshResult() {
        auto first = NextResult<R>(EngineResults().LastSequence());
        return first ? NextResult<R>(first->Sequence) : nullptr;
    }

    // A click on a radio button or check box where its indicator is (a wide button takes clicks only
    // on its indicator and caption).
    static void Tick(QAbstractButton* b) {
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
    }
    static QPoint At(KChartView* c, double x, double y) {
        return {c->BottomAxis().CalcPosValue(x), c->LeftAxis().CalcPosValue(y)};
    }
};

// How far the unsmoothed response strays from its own local mean between 1.5 and 6 kHz (dB): the comb
// of an early reflection shows up here.
double CombDepth(const ChartSeries& s) {
    double sum = 0.0;
    int n = 0;
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const double f = s.XValue(i);
        if (f < 1500.0 || f > 6000.0) continue;
        double m = 0.0;
        int k = 0;
        for (std::size_t j = 0; j < s.Count(); ++j)
            if (std::fabs(s.XValue(j) / f - 1.0) < 0.12) {
                m += s.YValue(j);
                ++k;
            }
        sum += std::fabs(s.YValue(i) - m / k);
        ++n;
    }
    return n > 0 ? sum / n : 0.0;
}

TEST_F(PageControlsRig, WindowEdgeAndAutomaticWindowReachTheNextPass) {
    Open();
    TChIRframe* frame = form_->FResp().irFrame;
    ASSERT_NE(frame, nullptr);
    // Unsmoothed, so that the comb of the room's first reflection (2.9 ms after the sound) shows.
    form_->FResp().cbSmoothFR->setFocus();
    form_->FResp().cbSmoothFR->setCurrentIndex(1);
    QTest::keyClick(form_->FResp().cbSmoothFR, Qt::Key_Up);
    ASSERT_EQ(CurrentGrid()->SmoothOctaves, 0.0);
    ASSERT_TRUE(Worker().LiveSnapshot.AutoWindowEnable) << "on by default when the settings are read";

    // The automatic window with its start-up parameters: the search begins 3 ms after the peak and so
    // passes over the reflection; the right edge lies beyond it.
    auto r = FreshResult<FrequencyResponseResult>();
    ASSERT_TRUE(r && r->ImpulseFound);
    const double autoRight = r->Window.WindowRight;
    EXPECT_GT(autoRight, 3.0);
    EXPECT_EQ(form_->FResp().edWinEdge->text(),
              IrWindowLengthText(Worker().LiveSnapshot.WindowRight, Worker().LiveSnapshot.WindowLeft));

    // A shorter minimum length, entered in the parameter dialogs (Ctrl-click on the length box): the
    // reflection now ends the window.
    int asked = 0;
    form_->FResp().AskAutoWinValue = [&](const QString& caption, const QString&, bool, double, double, double,
                                         double value) {
        ++asked;
        return caption.startsWith("Minimum") ? 0.001 : value;
    };
    QTest::mouseClick(form_->FResp().edWinEdge, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(asked, 3);
    // A plain click leaves the focus on the impulse response, not in the box: the keys (digits for
    // markers) stay the charts'.
    QTest::mouseClick(form_->FResp().edWinEdge, Qt::LeftButton);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(form_->focusWidget(), frame->chIR);
    EXPECT_DOUBLE_EQ(Worker().LiveSnapshot.MinLength, 0.001);
    {
        const IniDocument ini = IniDocument::Load(dir_ / "Kelvora" / "Kelvora.ini");
        EXPECT_EQ(ini.Value("AutoWindowing", "MinLength"), "0.001");
        EXPECT_EQ(ini.Value("AutoWindowing", "Enable"), "1");
    }
    r = FreshResult<FrequencyResponseResult>();
    ASSERT_TRUE(r && r->ImpulseFound);
    EXPECT_DOUBLE_EQ(r->Window.MinLength, 0.001);
    EXPECT_LT(r->Window.WindowRight, 2.9) << "was " << autoRight;
    const double autoShort = r->Window.WindowRight;

    // A manual end: a click into the impulse-response chart at 2 ms switches the automatic window off.
    const double combLong = [&] {
        // First the long automatic window back, for the comb to compare with.
        form_->FResp().SetAutoWinMinLength(0.003);
        r = FreshResult<FrequencyResponseResult>();
        return CombDepth(*form_->Series(SeriesRole::FRMagnitude));
    }();
    ASSERT_TRUE(r && r->Window.WindowRight > 3.0);
    frame->chIR->BottomAxis().SetMinMax(-1, 10);
    QTest::mouseClick(frame->chIR, Qt::LeftButton, Qt::NoModifier, At(frame->chIR, 2.0, 0.0));
    EXPECT_FALSE(frame->cbAutWE->isChecked());
    EXPECT_FALSE(Worker().LiveSnapshot.AutoWindowEnable);
    EXPECT_NEAR(Worker().LiveSnapshot.WindowRight, 2.0, 0.1);
    r = FreshResult<FrequencyResponseResult>();
    ASSERT_TRUE(r && r->ImpulseFound);
    EXPECT_NEAR(r->Window.WindowRight, 2.0, 0.1);
    EXPECT_FALSE(r->Window.AutoWindowEnable);
    const double combShort = CombDepth(*form_->Series(SeriesRole::FRMagnitude));
    EXPECT_LT(combShort, 0.5 * combLong)
        << "short " << combShort << " long " << combLong << " auto " << autoShort;
}

TEST_F(PageControlsRig, TimeButtonsAndLongWindow) {
    Open();
    TChIRframe* frame = form_->FResp().irFrame;
    ChartAxis& bottom = frame->chIR->BottomAxis();
    bottom.SetMinMax(-1, 10);
    // A right press steps by 20 at once and gives no click.
    QTest::mousePress(frame->sbLateIRRt, Qt::RightButton);
    QTest::mouseRelease(frame->sbLateIRRt, Qt::RightButton);
    EXPECT_EQ(bottom.Maximum(), 30.0);
    EXPECT_TRUE(frame->rbFullWindow->isVisible()) << "offered once the chart reaches 15 ms";
    QTest::mouseClick(frame->sbLateIRLeft, Qt::LeftButton);
    EXPECT_EQ(bottom.Maximum(), 29.0);
    QTest::mouseClick(frame->sbEarlyIRLt, Qt::LeftButton);
    EXPECT_EQ(bottom.Minimum(), -1.0) << "the chart starts at most 1 ms before the peak";

    // The long window and back.
    const double right = Worker().LiveSnapshot.WindowRight;
    Tick(frame->rbFullWindow);
    EXPECT_EQ(Worker().LiveSnapshot.WindowRight, 250.0);
    EXPECT_EQ(form_->FResp().edWinEdge->text(), "250msec");
    Tick(frame->rbFullWindow);
    EXPECT_EQ(Worker().LiveSnapshot.WindowRight, right);

    // "all": no window, the chart greyed, the automatic box hidden; the mode reaches the pass.
    Tick(frame->rbAll);
    EXPECT_EQ(Capture().CurrentPassSettings().WindowMode, 0);
    EXPECT_FALSE(frame->cbAutWE->isVisible());
    const auto r = FreshResult<FrequencyResponseResult>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Window.WindowMode, 0);
    Tick(frame->rbBlended);
    EXPECT_EQ(Capture().CurrentPassSettings().WindowMode, 2);
    EXPECT_TRUE(frame->cbAutWE->isVisible());
}

TEST_F(PageControlsRig, StimulusChoiceTitlesTheAxisAndPromptsForItsTracks) {
    Open();
    QRadioButton* pn = form_->FResp().rbPN;
    QRadioButton* sweep = form_->FResp().rbSweep;
    ASSERT_NE(pn, nullptr);
    ASSERT_NE(sweep, nullptr);
    QLabel* prompt = form_->Strip().pSourcePrompt;
    Tick(pn);
    EXPECT_EQ(Capture().CurrentPassSettings().FRStimulus, 0);
    EXPECT_TRUE(Capture().CurrentPassSettings().FRNoise);
    EXPECT_EQ(form_->FResp().chFResp->LeftAxis().Title(), "[dB]");
    ASSERT_NE(prompt, nullptr);
    const QString noisePrompt = prompt->text();
    Tick(sweep);
    EXPECT_EQ(Capture().CurrentPassSettings().FRStimulus, 1);
    EXPECT_EQ(form_->FResp().chFResp->LeftAxis().Title(), "[dBSPL]");
    // The prompt names the tracks of the stimulus just chosen, not of the one before.
    ASSERT_NE(prompt, nullptr);
    EXPECT_NE(prompt->text(), noisePrompt);
}

TEST_F(PageControlsRig, ReverbViewsDrawTheirOwnCurvesAndTheSpeechIndexShows) {
    Open();
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::RT60));
    ASSERT_EQ(form_->MeasModeNow(), 4);
    auto* rt = form_->RT60().chRT60;
    auto curve = [&](QRadioButton* view) {
        Tick(view);
        const auto r = FreshResult<EnergyTimeResult>();
        EXPECT_TRUE(r);
        std::vector<double> v;
        for (std::size_t i = 0; i < form_->Series(SeriesRole::Decay)->Count(); ++i)
            v.push_back(form_->Series(SeriesRole::Decay)->YValue(i));
        return v;
    };
    rt->BottomAxis().SetMinMax(0, 300);
    const auto decay = curve(form_->RT60().rbRT60);
    EXPECT_FALSE(Analysis().EtcFullBand.load()) << "the decay is of the chosen band";
    const auto etc = curve(form_->RT60().rbETC);
    EXPECT_TRUE(Analysis().EnvelopeMode.load());
    EXPECT_TRUE(Analysis().EtcFullBand.load());
    const auto logIr = curve(form_->RT60().rbLogIR);
    EXPECT_TRUE(Analysis().SquaredMode.load());
    auto differ = [](const std::vector<double>& a, const std::vector<double>& b) {
        const std::size_t n = std::min(a.size(), b.size());
        double d = 0.0;
        for (std::size_t i = 0; i < n; ++i) d += std::fabs(a[i] - b[i]);
        return n > 10 ? d / n : 0.0;
    };
    ASSERT_GT(decay.size(), 10u);
    ASSERT_GT(etc.size(), 10u);
    ASSERT_GT(logIr.size(), 10u);
    EXPECT_GT(differ(decay, etc), 1.0);
    EXPECT_GT(differ(etc, logIr), 1.0);
    EXPECT_GT(differ(decay, logIr), 1.0);

    // The speech index: "ETC" with the full band offers the choice; its value lands in the title.
    Tick(form_->RT60().rbETC);
    auto* sti = form_->RT60().rbSTI[0];
    ASSERT_NE(sti, nullptr);
    EXPECT_TRUE(form_->RT60().rgSTI->isVisible());
    Tick(sti);
    EXPECT_EQ(Analysis().STIKind.load(), 1);
    ASSERT_TRUE(FreshResult<EnergyTimeResult>());
    EXPECT_TRUE(rt->Title().startsWith("Energy-Time Curve, STI = ")) << rt->Title().toStdString();
    auto* rasti = form_->RT60().rbSTI[1];
    Tick(rasti);
    ASSERT_TRUE(FreshResult<EnergyTimeResult>());
    EXPECT_TRUE(rt->Title().startsWith("Energy-Time Curve, RASTI = ")) << rt->Title().toStdString();
    // Without the full band there is no index.
    Tick(form_->RT60().cbFullBW);
    EXPECT_FALSE(form_->RT60().rgSTI->isVisible());
    EXPECT_FALSE(Analysis().EtcFullBand.load());

    // The decay readout: a click on the decay reads a reverberation time.
    Tick(form_->RT60().rbRT60);
    ASSERT_TRUE(FreshResult<EnergyTimeResult>());
    QTest::mouseClick(rt, Qt::LeftButton, Qt::NoModifier, At(rt, 150, -30));
    EXPECT_TRUE(form_->RT60().SlopeHint->isVisible());
    EXPECT_TRUE(form_->RT60().SlopeHint->text().startsWith("RT60 = "))
        << form_->RT60().SlopeHint->text().toStdString();
    EXPECT_TRUE(rt->Title().endsWith(form_->RT60().SlopeHint->text()));
    // Dragging with the button held reads the slope where the cursor is, without the chart readout.
    const QPoint from = At(rt, 100, -20), to = At(rt, 200, -40);
    QTest::mousePress(rt, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(rt, to);
    EXPECT_EQ(form_->RT60().SlopeHint->text(),
              RT60ReadoutText(rt->BottomAxis().CalcPosPoint(to.x()), rt->LeftAxis().CalcPosPoint(to.y())));
    EXPECT_FALSE(form_->ChartControls->ReadoutHint()->isVisible());
    QTest::mouseRelease(rt, Qt::LeftButton, Qt::NoModifier, to);
    // The next curve replaces the one the slope was read from.
    ASSERT_TRUE(FreshResult<EnergyTimeResult>());
    EXPECT_FALSE(form_->RT60().SlopeHint->isVisible());
}

using test::TwoNumbers;

// A room of 2 s with the expected reverberation time at its start-up 0.4 s: the decay view says the
// decay outlasted it, and the RT60 export carries the same note above every sample of the pass's decay
// (up to the time axis' end) at the level the view draws. An expected time that fits clears the note.
TEST_F(PageControlsRig, LongDecayIsFlaggedAndExportedSampleBySample) {
    const int rate = 48000;
    std::vector<std::int16_t> room(static_cast<std::size_t>(3.0 * rate));
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0.0, 3000.0);
    for (std::size_t i = 0; i < room.size(); ++i)
        room[i] = static_cast<std::int16_t>(
            std::clamp(std::lround(noise(gen) * std::exp(-6.907755 * static_cast<double>(i) / rate / 2.0)),
                       -32767L, 32767L));
    const std::string wav = (dir_ / "room2s.wav").string();
    ASSERT_TRUE(WriteWavFile(wav, room.data(), static_cast<int>(room.size() * 2), 1, rate, 16));
    SimSettings settings;
    settings.roomIr = wav;
    Open(settings);
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::RT60));
    ASSERT_EQ(form_->MeasModeNow(), 4);
    Tick(form_->RT60().rbRT60);
    form_->RT60().chRT60->BottomAxis().SetMinMax(0, 1000);
    auto* flag = form_->RT60().chRT60->findChild<QLabel*>("lbRT60Fit");
    ASSERT_NE(flag, nullptr);
    auto* saves = form_->findChild<TMainSaves*>("MainSaves");
    ASSERT_NE(saves, nullptr);

    auto r = FreshResult<EnergyTimeResult>();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->DecayLongerThanExpected);
    EXPECT_TRUE(flag->isVisible());
    const std::vector<std::string> lines = ExportViewLines(ExportView::DecayTrace, saves->Host().Sources());
    const DataArray& e = r->EnvelopeWork;
    const std::size_t n = std::min<std::size_t>(rate, e.size() - 1) + 1; // samples 0 .. 1000 ms
    ASSERT_EQ(lines.size(), n + 2);
    EXPECT_EQ(lines[0], "Time[msec] Pressure");
    EXPECT_EQ(lines[1], std::string("* ") + kDecayLongerThanExpected);
    for (std::size_t i = 0; i < n; i += 101) {
        double t = 0, v = 0;
        ASSERT_TRUE(TwoNumbers(lines[i + 2], t, v)) << lines[i + 2];
        EXPECT_NEAR(t, 1000.0 * static_cast<double>(i) / rate, 5e-5);
        EXPECT_NEAR(v, 10.0 * std::log10(e[i] / e[0]), 5e-6) << i;
    }
    // Read off the curve at -30 dB, the reverberation time is the room's within 5 %.
    std::size_t k = 0;
    while (k < e.size() && 10.0 * std::log10(e[k] / e[0]) > -30.0) ++k;
    EXPECT_NEAR(2.0 * static_cast<double>(k) / rate, 2.0, 0.1);

    form_->RT60().tbExpRT60->setValue(20);
    r = FreshResult<EnergyTimeResult>();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->DecayLongerThanExpected);
    EXPECT_FALSE(flag->isVisible());
    EXPECT_NE(ExportViewLines(ExportView::DecayTrace, saves->Host().Sources()).at(1).front(), '*');
}

TEST_F(PageControlsRig, EtcStartButtonsMoveTheViewsStartOnlyInEtcAndLogIR) {
    Open();
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::RT60));
    auto* rt = form_->RT60().chRT60;
    Tick(form_->RT60().rbRT60);
    EXPECT_FALSE(form_->RT60().sbETCLeft->isVisible());
    EXPECT_FALSE(form_->RT60().sbETCRight->isVisible());
    Tick(form_->RT60().rbLogIR);
    ASSERT_TRUE(form_->RT60().sbETCRight->isVisible());
    rt->BottomAxis().SetMinMax(0, 300);
    // {button, clicks, start after, increment after}; the last row runs into the end of the axis.
    struct Step {
        QToolButton* button;
        int clicks;
        double min, increment;
    };
    const Step steps[] = {{form_->RT60().sbETCRight, 2, 20, 50},
                          {form_->RT60().sbETCLeft, 3, 0, 50}, // held at 0
                          {form_->RT60().sbETCRight, 29, 290, 2},
                          {form_->RT60().sbETCRight, 1, 290, 2}};
    for (const Step& st : steps) {
        for (int i = 0; i < st.clicks; ++i) QTest::mouseClick(st.button, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(rt->BottomAxis().Minimum(), st.min) << st.button->objectName().toStdString();
        EXPECT_DOUBLE_EQ(rt->BottomAxis().Increment(), st.increment);
        EXPECT_DOUBLE_EQ(rt->BottomAxis().Maximum(), 300.0);
    }
    // Same row as the time-span buttons.
    EXPECT_EQ(form_->RT60().sbETCLeft->y(), form_->RT60().sbRT60Lt->y());
    // The decay view starts at 0 again and hides the buttons, also when it is set without a click.
    form_->RT60().rbRT60->setChecked(true);
    EXPECT_DOUBLE_EQ(rt->BottomAxis().Minimum(), 0.0);
    EXPECT_FALSE(form_->RT60().sbETCLeft->isVisible());
}

TEST_F(PageControlsRig, DistortionAutoscaleKeepsFundamentalAndHarmonicsOnTheChart) {
    Open();
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::Disto));
    KChartView* c = form_->Disto().chDist;
    ASSERT_TRUE(form_->Disto().cbAutHD->isChecked());
    // A short span the user chose: placed by the fundamental alone it would hold none of the harmonics.
    c->LeftAxis().SetMinMax(72, 96);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(FreshResult<DistortionResult>());
    auto peak = [&](SeriesRole role) {
        double p = -1e9;
        for (std::size_t i = 0; i < form_->Series(role)->Count(); ++i)
            p = std::max(p, form_->Series(role)->YValue(i));
        return p;
    };
    const ChartAxis& left = c->LeftAxis();
    EXPECT_LE(peak(SeriesRole::Fundamental), left.Maximum());
    const double step = (left.Maximum() - left.Minimum()) / 12.0;
    for (SeriesRole role : {SeriesRole::HD2, SeriesRole::THD})
        EXPECT_GE(peak(role), left.Minimum() + 2.0 * step - 0.5) << left.Minimum() << ".." << left.Maximum();
    // Every harmonic whose box is ticked shows some of its trace (the weak 4th and 5th too).
    for (SeriesRole role : {SeriesRole::HD3, SeriesRole::HD4, SeriesRole::HD5})
        EXPECT_GT(peak(role), left.Minimum()) << left.Minimum() << ".." << left.Maximum();

    // "Show As %" redraws the shown result at once, paused as well: percent on the right axis, and
    // back to the same levels in dB.
    QTest::mouseClick(form_->Strip().sbPause, Qt::LeftButton);
    ASSERT_TRUE(form_->LifeCycle().IsPaused.load());
    const double hd2Db = peak(SeriesRole::HD2);
    Tick(form_->Disto().cbGraphPC);
    EXPECT_EQ(form_->Series(SeriesRole::HD2)->GetVertAxisKind(), VertAxis::Right);
    EXPECT_TRUE(c->RightAxis().Visible());
    EXPECT_GT(peak(SeriesRole::HD2), 0.0);
    EXPECT_LT(peak(SeriesRole::HD2), 100.0);
    EXPECT_NE(peak(SeriesRole::HD2), hd2Db);
    Tick(form_->Disto().cbGraphPC);
    EXPECT_EQ(form_->Series(SeriesRole::HD2)->GetVertAxisKind(), VertAxis::Left);
    EXPECT_FALSE(c->RightAxis().Visible());
    EXPECT_DOUBLE_EQ(peak(SeriesRole::HD2), hd2Db);
}

TEST_F(PageControlsRig, SoundPanelButtonAndCorrectForResponseBox) {
    Open();
    // Without the volume control installed the button says what to install (and starts nothing).
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::SPL));
    ASSERT_TRUE(form_->Spl().VISTA->isVisible());
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", dir_.c_str(), 1); // a folder without programs
    {
        test::RecordingReporter reporter;
        QTest::mouseClick(form_->Spl().VISTA, Qt::LeftButton);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_NE(reporter.messages[0].find("\"pavucontrol\" is not installed"), std::string::npos);
    }
    ::setenv("PATH", oldPath.c_str(), 1);

    // "correct for response" is offered on the distortion page; its click changes nothing.
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::Disto));
    QCheckBox* temme = form_->Disto().cbTemme;
    ASSERT_TRUE(temme->isVisible());
    EXPECT_EQ(temme->text(), "correct for response");
    const double smoothing = CurrentGrid()->SmoothOctaves;
    Tick(temme);
    EXPECT_TRUE(temme->isChecked());
    EXPECT_EQ(form_->CurrentPage(), Page::Disto);
    EXPECT_EQ(CurrentGrid()->SmoothOctaves, smoothing);
    ASSERT_TRUE(FreshResult<DistortionResult>()) << "the measurement goes on as before";
}

TEST_F(PageControlsRig, BandBarsSetTheBandThePassUses) {
    Open();
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::RT60));
    Tick(form_->RT60().rbRT60);
    ASSERT_TRUE(form_->RT60().pBand->isVisible());
    // Keys on the low bar: one third-octave step each.
    form_->RT60().tbLFLimit->setFocus();
    QTest::keyClick(form_->RT60().tbLFLimit, Qt::Key_Right);
    EXPECT_NEAR(Analysis().BandLowFreq.load(), BandEdgeHz(16), 1e-9);
    QTest::mouseClick(form_->RT60().btnOctUp, Qt::LeftButton);
    EXPECT_EQ(form_->RT60().Image1->text(), "locked");
    EXPECT_NEAR(Analysis().BandLowFreq.load(), BandEdgeHz(18), 1e-9);
    EXPECT_NEAR(Analysis().BandHighFreq.load(), BandEdgeHz(20), 1e-9);
    EXPECT_EQ(form_->RT60().lbSpan->text(), "0.67 octaves");
    const auto r = FreshResult<EnergyTimeResult>();
    ASSERT_TRUE(r);
}

TEST_F(PageControlsRig, SmoothingStaysInStepAndSurvivesARestart) {
    Open();
    // The spectrum page's box, by keys as a user changes it.
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::SPL));
    form_->Spl().cbSmoothSA->setFocus();
    auto* avg = form_->findChild<AverageCurveFeature*>();
    ASSERT_NE(avg, nullptr);
    avg->Hold().HoldCount = 3;
    const int from = form_->Spl().cbSmoothSA->currentIndex();
    const int to = from == 3 ? 4 : 3;
    QTest::keyClick(form_->Spl().cbSmoothSA, to > from ? Qt::Key_Down : Qt::Key_Up);
    for (int i = form_->Spl().cbSmoothSA->currentIndex(); i != to;
         i = form_->Spl().cbSmoothSA->currentIndex())
        QTest::keyClick(form_->Spl().cbSmoothSA, to > i ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(form_->FResp().cbSmoothFR->currentIndex(), to);
    EXPECT_EQ(form_->Disto().cbSmoothHD->currentIndex(), to);
    EXPECT_DOUBLE_EQ(CurrentGrid()->SmoothOctaves, to == 3 ? 1.0 / 24 : 1.0 / 12);
    EXPECT_EQ(avg->Hold().HoldCount, 0) << "a new width restarts the average";
    Close();
    UpdateGrid([](DisplayGrid& g) { g.SmoothOctaves = 1.0 / 3.0; });

    Open();
    EXPECT_EQ(form_->FResp().cbSmoothFR->currentIndex(), to);
    EXPECT_EQ(form_->Spl().cbSmoothSA->currentIndex(), to);
    EXPECT_EQ(form_->Disto().cbSmoothHD->currentIndex(), to);
    EXPECT_DOUBLE_EQ(CurrentGrid()->SmoothOctaves, to == 3 ? 1.0 / 24 : 1.0 / 12);
}

// Where each of these widgets stands in the window.
std::vector<QRect> PlacesInWindow(std::initializer_list<const QWidget*> widgets) {
    std::vector<QRect> r;
    for (const QWidget* w : widgets) r.push_back(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()));
    return r;
}

// At the size the program starts with: the boxes of the response page that show and hide lines leave
// every control where it was (the next click hits what the pointer is on), the reverberation page's
// column shows each of its views' controls whole, and the bass-decay page's box stands clear of its chart.
TEST_F(PageControlsRig, AtTheStartSizeNothingMovesUnderThePointerAndNothingIsCut) {
    Open();
    form_->resize(722, 584);
    QCoreApplication::processEvents();
    ASSERT_EQ(form_->size(), QSize(722, 584));

    FrequencyResponsePage& fr = form_->FResp();
    TChIRframe& ir = *fr.irFrame;
    auto places = [&] {
        return PlacesInWindow({fr.chFResp, fr.cbShowPhase, fr.pFRStim, fr.rbPN, fr.rbSweep, ir.chIR, ir.rbAll,
                               ir.rbWindowed, ir.rbBlended, ir.edWinEdge, ir.cbAutWE, ir.rbLinear, ir.rbLog,
                               ir.cbAutIR});
    };
    ASSERT_TRUE(ir.cbAutWE->isChecked());
    const std::vector<QRect> start = places();
    const struct {
        const char* what;
        QAbstractButton* button;
    } clicks[] = {{"\"aut\" unticked", ir.cbAutWE},     {"\"aut\" ticked", ir.cbAutWE},
                  {"\"phase\" ticked", fr.cbShowPhase}, {"\"phase\" unticked", fr.cbShowPhase},
                  {"\"all\" chosen", ir.rbAll},         {"\"range\" chosen", ir.rbWindowed}};
    for (const auto& c : clicks) {
        Tick(c.button);
        QCoreApplication::processEvents();
        EXPECT_EQ(places(), start) << c.what;
    }
    EXPECT_TRUE(ir.cbAutWE->isChecked());
    EXPECT_FALSE(fr.cbShowPhase->isChecked());

    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::RT60));
    ReverbPage& rev = form_->RT60();
    // The decay view as it opens, measured (a pass redraws the chart and lays the page out again).
    ASSERT_TRUE(rev.rbRT60->isChecked());
    ASSERT_NE(FreshResult<EnergyTimeResult>(), nullptr);
    QCoreApplication::processEvents();
    const int chartWidth = rev.chRT60->width();
    for (QAbstractButton* view :
         {static_cast<QAbstractButton*>(rev.rbETC), static_cast<QAbstractButton*>(rev.rbLogIR),
          static_cast<QAbstractButton*>(rev.rbRT60)})
        for (bool fullBand : {true, false}) {
            Tick(view);
            if (rev.cbFullBW->isChecked() != fullBand) rev.cbFullBW->click();
            QCoreApplication::processEvents();
            const QString what = view->text() + (fullBand ? " full bandwidth" : " band");
            EXPECT_EQ(rev.chRT60->width(), chartWidth) << what.toStdString();
            // Each control is shown whole, and the column asks for room for each, also for those the
            // view hides (however late the page is laid out again).
            const QScrollArea* column = nullptr;
            for (QWidget* p = rev.cbFullBW->parentWidget(); p != nullptr && column == nullptr;
                 p = p->parentWidget())
                column = qobject_cast<QScrollArea*>(p);
            ASSERT_NE(column, nullptr);
            const int room = column->sizeHint().width() - column->verticalScrollBar()->sizeHint().width();
            for (QWidget* w :
                 std::initializer_list<QWidget*>{rev.cbFullBW, rev.lbETCSmooth, rev.cboxSmoothETC, rev.rgSTI,
                                                 rev.rgEtcRT60, rev.lbExpRT60}) {
                const std::string name = what.toStdString() + " " + w->objectName().toStdString();
                EXPECT_GE(room, w->sizeHint().width()) << name;
                if (w->isVisible()) {
                    EXPECT_GE(w->width(), w->sizeHint().width()) << name;
                }
            }
        }

    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::BD));
    QCoreApplication::processEvents();
    const std::vector<QRect> bass = PlacesInWindow({form_->Bass().cbBDUseResp, form_->Bass().chBassResponse});
    EXPECT_FALSE(bass[0].intersects(bass[1])) << "the box lies on the chart";
    EXPECT_GE(form_->Bass().cbBDUseResp->width(), form_->Bass().cbBDUseResp->sizeHint().width());
}

TEST_F(PageControlsRig, BassDecayReferenceLevelAndImpulseResponse) {
    Open();
    form_->PageControl()->setCurrentIndex(static_cast<int>(Page::BD));
    ASSERT_EQ(form_->MeasModeNow(), 5);
    KChartView* resp = form_->Chart(ChartRole::BassResponse);
    // Without "adjust for response" a click sets nothing.
    QTest::mouseClick(resp, Qt::LeftButton, Qt::NoModifier, At(resp, 100, 60));
    EXPECT_EQ(Analysis().DecayRefLevel.load(), 0.0);
    Tick(form_->Bass().cbBDUseResp);
    EXPECT_TRUE(Analysis().DecayNormalise.load());
    QTest::mouseClick(resp, Qt::LeftButton, Qt::NoModifier, At(resp, 100, 60));
    EXPECT_NEAR(Analysis().DecayRefLevel.load(), 60.0, 0.5);
    // A click above the axis is refused.
    QTest::mouseClick(resp, Qt::LeftButton, Qt::NoModifier, QPoint(resp->width() / 2, 1));
    EXPECT_NEAR(Analysis().DecayRefLevel.load(), 60.0, 0.5);

    const auto r = FreshResult<BassDecayResult>();
    ASSERT_TRUE(r);
    ChartSeries* ir = nullptr;
    for (std::size_t i = 0; i < form_->Chart(ChartRole::BassImpulse)->SeriesCount(); ++i)
        if (form_->Chart(ChartRole::BassImpulse)->Series(i).Title() == "seIRBD")
            ir = &form_->Chart(ChartRole::BassImpulse)->Series(i);
    ASSERT_NE(ir, nullptr);
    EXPECT_GT(ir->Count(), 100u);
    // Normalised to its peak, which lies at 0 ms.
    double peak = 0.0, peakAt = 0.0;
    for (std::size_t i = 0; i < ir->Count(); ++i)
        if (std::fabs(ir->YValue(i)) > peak) {
            peak = std::fabs(ir->YValue(i));
            peakAt = ir->XValue(i);
        }
    EXPECT_NEAR(peak, 1.0, 1e-9);
    EXPECT_NEAR(peakAt, 0.0, 1.0);

    // The time buttons move this chart's own axis (the frequency-response window stays where it is),
    // within the response the pass delivered; the series follows the new range.
    KChartView* irbd = form_->Chart(ChartRole::BassImpulse);
    const double winLeft = Worker().LiveSnapshot.WindowLeft, winRight = Worker().LiveSnapshot.WindowRight;
    const double floor = -r->DecimatedPeakIndex * 1000.0 / r->DecimatedRate;
    const double cap = (static_cast<double>(r->DecimatedIR.size()) - 1.0 - r->DecimatedPeakIndex) * 1000.0 /
                       r->DecimatedRate;
    ASSERT_LT(floor, -40.0);
    ASSERT_GT(cap, 340.0);
    // {button, mouse button, modifiers, start after, end after}
    struct Press {
        QToolButton* b;
        Qt::MouseButton mouse;
        Qt::KeyboardModifiers mods;
        double min, max;
    };
    const Press presses[] = {
        {form_->Bass().SpeedButton4, Qt::LeftButton, Qt::NoModifier, -20, 301},    // plain click: 1 ms
        {form_->Bass().SpeedButton4, Qt::RightButton, Qt::NoModifier, -20, 321},   // right press: 20 at once
        {form_->Bass().SpeedButton3, Qt::LeftButton, Qt::ShiftModifier, -20, 281}, // Shift: 20 + 20
        {form_->Bass().SpeedButton1, Qt::RightButton, Qt::NoModifier, -40, 281},
        {form_->Bass().SpeedButton2, Qt::LeftButton, Qt::NoModifier, -39, 281},
    };
    for (const Press& p : presses) {
        QTest::mouseClick(p.b, p.mouse, p.mods);
        EXPECT_DOUBLE_EQ(irbd->BottomAxis().Minimum(), p.min) << p.b->objectName().toStdString();
        EXPECT_DOUBLE_EQ(irbd->BottomAxis().Maximum(), p.max) << p.b->objectName().toStdString();
        ASSERT_GT(ir->Count(), 100u);
        EXPECT_GE(ir->XValue(0), p.min);
        EXPECT_GT(ir->XValue(ir->Count() - 1), p.max - 1.0) << "the series reaches the new end";
    }
    // Never before the response's start nor past its end.
    for (int i = 0; i < 100; ++i) QTest::mouseClick(form_->Bass().SpeedButton1, Qt::RightButton);
    for (int i = 0; i < 200; ++i) QTest::mouseClick(form_->Bass().SpeedButton4, Qt::RightButton);
    EXPECT_GE(irbd->BottomAxis().Minimum(), floor);
    EXPECT_LT(irbd->BottomAxis().Minimum(), floor + 20.0);
    EXPECT_LE(irbd->BottomAxis().Maximum(), cap);
    EXPECT_GT(irbd->BottomAxis().Maximum(), cap - 20.0);
    // Clicks into this chart set no window edge.
    QTest::mouseClick(irbd, Qt::LeftButton, Qt::NoModifier, At(irbd, 10, 0.5));
    QTest::mouseClick(irbd, Qt::LeftButton, Qt::ShiftModifier, At(irbd, 2, 0.5));
    EXPECT_EQ(Worker().LiveSnapshot.WindowLeft, winLeft);
    EXPECT_EQ(Worker().LiveSnapshot.WindowRight, winRight);

    // The response stays on its chart: the level axis reaches above its peak.
    double top = -1e9;
    for (double p : r->DispPower)
        if (p > 0.0) top = std::max(top, 10.0 * std::log10(p));
    EXPECT_GE(resp->LeftAxis().Maximum(), top);
}

// The window at its start size shows the whole prompt, running and paused, with either model's gain
// controls beside it; no control of the strip moves when the prompt changes.
TEST_F(PageControlsRig, ThePromptFitsAtTheStartSizeWithEitherModel) {
    for (const int model : {48000, 96000}) {
        SCOPED_TRACE(model);
        test::RigWindowOptions o;
        o.Sim.model = model;
        o.Sim.gainDb = SimSettings::DefaultGainDb(model);
        ASSERT_NO_FATAL_FAILURE(MainWindowRig::Open(o));
        form_->show();
        QLabel* prompt = form_->Strip().pSourcePrompt;
        const auto places = [&] {
            std::vector<int> x;
            for (QWidget* w : prompt->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible()) x.push_back(w->x());
            return x;
        };
        const auto check = [&](const char* state) {
            QCoreApplication::processEvents();
            ASSERT_EQ(form_->size(), QSize(722, 584)) << "the start size";
            const int needs = prompt->fontMetrics().horizontalAdvance(prompt->text());
            EXPECT_LE(needs, prompt->contentsRect().width())
                << state << ": \"" << prompt->text().toStdString() << "\"";
        };
        check("running");
        const std::vector<int> running = places();
        form_->Strip().sbPause->click();
        ASSERT_EQ(prompt->text(), "Paused: use |>Run or [SPACEBAR] to resume");
        check("paused");
        EXPECT_EQ(places(), running);
        form_->Strip().sbRun->click();
        check("running again");
        EXPECT_EQ(places(), running);
        Close();
    }
}

} // namespace
} // namespace kel
