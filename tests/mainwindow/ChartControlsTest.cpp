// The live charts worked as a user works them: speed buttons, keys, the wheel, markers, the readout,
// pause and run, the phase display, the trace switches and the scope trigger, on the main window of
// the stepped simulated rig.

#include "mainwindow/ChartControls.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceUi.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "engine/streaming/WaveStreaming.h"
#include "io/DataMathText.h"
#include "io/IniFile.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/KeyCommands.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/ScopePage.h"
#include "mainwindow/SpectrumPage.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimRig.h"
#include "support/MainWindowRig.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "widgets/TestPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The main window on the stepped rig, shown offscreen, with a clock the test moves.
class ChartControlsRig : public test::MainWindowRig {
protected:
    // The mouse is over a chart, as the form's live views' auto-scaler knows it.
    static bool Hover() { return CurrentLiveViews()->Views.Scaler.ChartHover; }

    void Open() {
        test::RigWindowOptions o;
        o.WindowClock = &clock_;
        o.Shown = true;
        ASSERT_NO_FATAL_FAILURE(MainWindowRig::Open(o));
        cc_ = form_->ChartControls;
        ASSERT_NE(cc_, nullptr);
    }

    // Pixel of a frequency and a level on a chart.
    static QPoint At(KChartView* c, double x, double y) {
        return {c->BottomAxis().CalcPosValue(x), c->LeftAxis().CalcPosValue(y)};
    }
    static void Wheel(KChartView* c, QPoint at, int delta) {
        QWheelEvent ev(QPointF(at), QPointF(c->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c, &ev);
    }
    void Key(int key) {
        QTest::keyClick(form_.get(), static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    }

    ManualClock clock_;
    TChartControls* cc_ = nullptr;
};

TEST_F(ChartControlsRig, MarkersReadoutAndWheelOnTheLiveFrequencyResponse) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(form_->CurrentPage(), Page::FResp);
    ASSERT_TRUE(PassesUntil([&] { return form_->Series(SeriesRole::FRMagnitude)->Count() > 50; }));
    KChartView* fr = form_->FResp().chFResp;
    test::RecordingPrompter prompter;

    // The readout follows the mouse over the trace.
    const double level = (fr->LeftAxis().Minimum() + fr->LeftAxis().Maximum()) / 2.0;
    QTest::mouseMove(fr, At(fr, 1000, level));
    QCoreApplication::processEvents();
    ASSERT_EQ(cc_->ChartUnderMouse, fr);
    ASSERT_TRUE(cc_->ReadoutHint()->isVisible());
    // The frequency of the cursor's pixel column (within a pixel of 1 kHz) and the level under it.
    const QRegularExpressionMatch hint =
        QRegularExpression("^(\\d+(\\.\\d+)?)(k?)Hz\\n-?\\d+(\\.\\d)? dBSPL$")
            .match(cc_->ReadoutHint()->text());
    ASSERT_TRUE(hint.hasMatch()) << cc_->ReadoutHint()->text().toStdString();
    EXPECT_NEAR(hint.captured(1).toDouble() * (hint.captured(3).isEmpty() ? 1.0 : 1000.0), 1000.0, 10.0);
    EXPECT_TRUE(Hover());

    // Digits place markers at the cursor; each shows its label (frequency and level, two decimals).
    Key(Qt::Key_1);
    QTest::mouseMove(fr, At(fr, 5000, level));
    Key(Qt::Key_2);
    TMarkerTable* table = cc_->MarkerTable(fr);
    ASSERT_NE(table, nullptr);
    ASSERT_GE((*table)[0].Index, 0);
    ASSERT_GE((*table)[1].Index, 0);
    fr->repaint();
    const QRegularExpression label("^[\\d.]+k?Hz \\n-?\\d+\\.\\d\\ddBSPL$");
    EXPECT_TRUE(label.match(cc_->MarkerLabel(fr, form_->Series(SeriesRole::FRMagnitude), 1)).hasMatch())
        << cc_->MarkerLabel(fr, form_->Series(SeriesRole::FRMagnitude), 1).toStdString();
    const QRect r1 = cc_->MarkerLabelRect(fr, form_->Series(SeriesRole::FRMagnitude), 1);
    const QRect r2 = cc_->MarkerLabelRect(fr, form_->Series(SeriesRole::FRMagnitude), 2);
    ASSERT_FALSE(r1.isEmpty());
    ASSERT_FALSE(r2.isEmpty());
    EXPECT_FALSE(r1.intersects(r2));

    // A click on a label asks for its marker; No keeps it, Yes removes it.
    prompter.answers = {IdNo};
    QTest::mouseClick(fr, Qt::LeftButton, Qt::NoModifier, r1.center());
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes.back().text, "Clear Marker#1?");
    EXPECT_GE((*table)[0].Index, 0);
    // A third marker on the same point as the second: a click on that label asks for both.
    QTest::mouseMove(fr, At(fr, 5000, level));
    Key(Qt::Key_3);
    fr->repaint();
    prompter.answers = {IdYes, IdNo};
    QTest::mouseClick(fr, Qt::LeftButton, Qt::NoModifier,
                      cc_->MarkerLabelRect(fr, form_->Series(SeriesRole::FRMagnitude), 2).center());
    ASSERT_EQ(prompter.boxes.size(), 3u);
    EXPECT_EQ(prompter.boxes[1].text, "Clear Marker#2?");
    EXPECT_EQ(prompter.boxes[2].text, "Clear Marker#3?");
    EXPECT_LT((*table)[1].Index, 0);
    EXPECT_GE((*table)[2].Index, 0);

    // "0" asks every time; No keeps the markers, Yes clears them all. A box takes the mouse off the
    // chart, as a real one does: the chart under the mouse is none by the time it is answered.
    prompter.onShow = [fr](const MessageBoxRequest&) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(fr, &leave);
    };
    QTest::mouseMove(fr, At(fr, 2000, level));
    ASSERT_EQ(cc_->ChartUnderMouse, fr);
    prompter.answers = {IdNo};
    Key(Qt::Key_0);
    EXPECT_EQ(prompter.boxes.back().text, "Clear all Markers?");
    EXPECT_EQ(cc_->ChartUnderMouse, nullptr);
    EXPECT_GE((*table)[0].Index, 0);
    QTest::mouseMove(fr, At(fr, 3000, level));
    ASSERT_EQ(cc_->ChartUnderMouse, fr);
    const std::size_t asked = prompter.boxes.size();
    prompter.answers = {IdYes};
    Key(Qt::Key_0);
    ASSERT_EQ(prompter.boxes.size(), asked + 1);
    for (const TChartMarker& m : *table) EXPECT_LT(m.Index, 0);
    prompter.onShow = nullptr;
    fr->repaint();
    EXPECT_TRUE(cc_->MarkerLabelRect(fr, form_->Series(SeriesRole::FRMagnitude), 1).isEmpty());

    // The wheel steps the vertical scale once per notch: a burst within 86.4 ms counts once.
    cc_->ReleaseHint();
    const double min0 = fr->LeftAxis().Minimum(), span = fr->LeftAxis().Maximum() - min0;
    const double step = std::nearbyint(span / 3.0) / 4.0;
    Wheel(fr, At(fr, 1000, level), -120);
    clock_.advance(30ms);
    Wheel(fr, At(fr, 1000, level), -120);
    EXPECT_NEAR(fr->LeftAxis().Minimum(), min0 + step, 1e-9); // wheel down: trace down, limits up
    clock_.advance(100ms);
    Wheel(fr, At(fr, 1000, level), -120);
    EXPECT_NEAR(fr->LeftAxis().Minimum(), min0 + 2 * step, 1e-9);
    Wheel(fr, At(fr, 1000, level), 120); // the other direction has its own time
    EXPECT_NEAR(fr->LeftAxis().Minimum(), min0 + step, 1e-9);
    EXPECT_NEAR(fr->LeftAxis().Maximum() - fr->LeftAxis().Minimum(), span, 1e-9);

    // Digits typed into an edit place no marker, even with the mouse over the chart; Space still toggles.
    QApplication::setActiveWindow(form_.get());
    form_->FResp().cbShowPhase->setChecked(true);
    form_->FResp().cbShowPhaseClick();
    QLineEdit* edit = form_->FResp().ersDelay->EditReal();
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::mouseMove(fr, At(fr, 2000, level));
    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_LT((*table)[4].Index, 0);
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_TRUE(form_->LifeCycle().IsPaused.load());
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_FALSE(form_->LifeCycle().IsPaused.load());
    edit->clearFocus();
    // Esc and F2 switch the stimulus output; every key released refreshes the sound-card play state.
    int syncs = 0;
    const DeviceUiHooks installed = GetDeviceUiHooks();
    DeviceUiHooks hooks = installed;
    hooks.SyncSoundcardPlay = [&](bool) { ++syncs; };
    SetDeviceUiHooks(hooks);
    Key(Qt::Key_F2);
    EXPECT_TRUE(Devices().PlayEnabled.load());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Devices().PlayEnabled.load());
    const int before = syncs;
    Key(Qt::Key_A);
    EXPECT_EQ(syncs, before + 1);
    SetDeviceUiHooks(installed);
    // Esc that dismisses a message box or a file dialog is released over the window, after repeating
    // there while it was held: the stimulus stays as it was.
    Key(Qt::Key_F2);
    for (const int repeats : {0, 4}) {
        QFileDialog files(form_.get());
        QMessageBox box(QMessageBox::Information, "Kelvora", "Done", QMessageBox::Ok, form_.get());
        for (QDialog* d : std::initializer_list<QDialog*>{&box, &files}) {
            d->show();
            QTest::keyPress(d->focusWidget() != nullptr ? d->focusWidget() : d, Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible()) << repeats;
            QWidget* focus = QApplication::focusWidget();
            QWidget* here = focus != nullptr && focus->window() == form_.get() ? focus : form_.get();
            // Each repeat comes as a release and a press at one time, flagged as a repeat or not.
            for (int i = 0; i < repeats; ++i) {
                const bool flagged = i % 2 == 0;
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), flagged);
                release.setTimestamp(1000 + 40 * i);
                QCoreApplication::sendEvent(here, &release);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), flagged);
                press.setTimestamp(1000 + 40 * i);
                QCoreApplication::sendEvent(here, &press);
            }
            QTest::keyRelease(here, Qt::Key_Escape);
            EXPECT_TRUE(Devices().PlayEnabled.load()) << repeats << " repeats";
        }
    }
    // Pressed anew over the window, Esc switches the sound off again.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Devices().PlayEnabled.load());
    Key(Qt::Key_F2);

    // Leaving the chart for the page releases the hint and lets the auto-scaling go on.
    QTest::mouseMove(fr, At(fr, 1000, level));
    ASSERT_TRUE(Hover());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(fr, &leave);
    EXPECT_FALSE(Hover());
    EXPECT_FALSE(cc_->ReadoutHint()->isVisible());

    // Enter opens the chart's context menu at the mouse, as a right press there does.
    QTest::mouseMove(fr, At(fr, 200, level));
    Key(Qt::Key_Return);
    QMenu* popup = fr->findChild<QMenu*>("PopupMenu1");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    popup->close();
    QCoreApplication::processEvents();
}

TEST_F(ChartControlsRig, PauseStopsTheLiveUpdatesOnEveryPageAndRunResumesThem) {
    ASSERT_NO_FATAL_FAILURE(Open());
    TChIRframe* frame = form_->FResp().irFrame;
    ASSERT_NE(frame, nullptr);
    struct PageTrace {
        Page page;
        ChartSeries* series;
    };
    const PageTrace pages[] = {{Page::FResp, form_->Series(SeriesRole::FRMagnitude)},
                               {Page::SPL, form_->Series(SeriesRole::SpectrumFFT)},
                               {Page::Scope, form_->Series(SeriesRole::Scope)},
                               {Page::Disto, form_->Series(SeriesRole::Fundamental)},
                               {Page::RT60, form_->Series(SeriesRole::Decay)},
                               {Page::BD, form_->Series(SeriesRole::BassDecay5)}};
    for (const PageTrace& p : pages) {
        SCOPED_TRACE(static_cast<int>(p.page));
        form_->ShowPage(p.page);
        ASSERT_TRUE(PassesUntil([&] { return p.series->Count() > 0; }, 10));
        QTest::mouseClick(form_->Strip().sbPause, Qt::LeftButton);
        EXPECT_TRUE(form_->LifeCycle().IsPaused.load());
        EXPECT_TRUE(form_->Strip().sbPause->isChecked());
        EXPECT_FALSE(form_->Strip().sbRun->isChecked());
        EXPECT_FALSE(frame->sbLateIRRt->isEnabled());
        // Whatever the passes bring while paused, the trace is not drawn again.
        p.series->Clear();
        ASSERT_TRUE(OnePass());
        ASSERT_TRUE(OnePass());
        EXPECT_EQ(p.series->Count(), 0u);
        QTest::mouseClick(form_->Strip().sbRun, Qt::LeftButton);
        EXPECT_FALSE(form_->LifeCycle().IsPaused.load());
        EXPECT_TRUE(frame->sbLateIRRt->isEnabled());
        EXPECT_TRUE(PassesUntil([&] { return p.series->Count() > 0; }, 10));
    }
    // Space toggles pause and run.
    Key(Qt::Key_Space);
    EXPECT_TRUE(form_->LifeCycle().IsPaused.load());
    EXPECT_TRUE(form_->Strip().sbPause->isChecked());
    Key(Qt::Key_Space);
    EXPECT_FALSE(form_->LifeCycle().IsPaused.load());
    EXPECT_TRUE(form_->Strip().sbRun->isChecked());
}

TEST_F(ChartControlsRig, SpeedButtonsMoveTheAxesAndARestartRestoresThem) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto click = [&](const char* name) {
        QToolButton* b = cc_->SpeedButton(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisibleTo(form_.get())) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };
    KChartView* fr = form_->FResp().chFResp;
    KChartView* sp = form_->Spl().chSpectrum;
    KChartView* hd = form_->Disto().chDist;
    fr->LeftAxis().SetMinMax(35, 95);
    click("sbVExpFResp"); // 60 dB -> 36 dB
    click("sbVUpFResp");  // trace up: both limits one division lower
    click("sbLowFRespRt");
    EXPECT_NEAR(fr->LeftAxis().Minimum(), 45, 1e-9); // 48 .. 84, then 3 dB lower
    EXPECT_NEAR(fr->LeftAxis().Maximum(), 81, 1e-9);
    EXPECT_NEAR(fr->BottomAxis().Minimum(), 30, 1e-9);
    form_->ShowPage(Page::SPL);
    sp->LeftAxis().SetMinMax(35, 95);
    click("sbSpecCom"); // 60 dB -> 120 dB
    click("sbHiSpecLt");
    EXPECT_NEAR(sp->LeftAxis().Maximum() - sp->LeftAxis().Minimum(), 120, 1e-9);
    EXPECT_NEAR(sp->BottomAxis().Maximum(), 30000, 1e-6);
    form_->ShowPage(Page::Disto);
    const double hdStop = hd->BottomAxis().Maximum();
    const fs::path ini = dir_ / "Kelvora" / "Kelvora.ini";
    const auto before = IniDocument::Load(ini).Value("HD", "Stop");
    click("sbHiDistRt"); // above 12000 Hz at 48 kHz: refused, nothing written
    EXPECT_EQ(hd->BottomAxis().Maximum(), hdStop);
    EXPECT_EQ(IniDocument::Load(ini).Value("HD", "Stop"), before);
    click("sbHDup");
    const double hdMin = hd->LeftAxis().Minimum(), hdMax = hd->LeftAxis().Maximum();

    IniDocument doc = IniDocument::Load(ini);
    EXPECT_EQ(doc.Value("FR", "MagMin"), "45");
    EXPECT_EQ(doc.Value("FR", "MagMax"), "81");
    EXPECT_EQ(doc.Value("FR", "Start"), "30");
    EXPECT_EQ(doc.Value("Specan", "Stop"), "30000");

    // Scope: span doubled up to 3000 ms sets the capture length; amplitude is not saved.
    form_->ShowPage(Page::Scope);
    KChartView* sc = form_->Chart(ChartRole::Scope);
    sc->BottomAxis().SetMaximum(2000);
    QTest::mouseClick(form_->Scope().sbScopeRight, Qt::LeftButton);
    EXPECT_EQ(sc->BottomAxis().Maximum(), 3000.0);
    EXPECT_EQ(CurrentRate()->CaptureLength,
              static_cast<int>(std::nearbyint(3000 * 0.0012 * CurrentRate()->SampleRate + 96)));

    // A restart reads the new ranges back, and divides the levels to fit them: 50 .. 110 dB in 5 dB
    // divisions on the frequency response, written by hand.
    doc = IniDocument::Load(ini);
    doc.SetValue("FR", "MagMin", "50");
    doc.SetValue("FR", "MagMax", "110");
    ASSERT_TRUE(doc.Save(ini));
    Close();
    test::ResetMicState();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_NEAR(form_->FResp().chFResp->LeftAxis().Minimum(), 50, 1e-9);
    EXPECT_NEAR(form_->FResp().chFResp->LeftAxis().Maximum(), 110, 1e-9);
    EXPECT_NEAR(form_->FResp().chFResp->LeftAxis().Increment(), 5, 1e-9);
    EXPECT_NEAR(form_->FResp().chFResp->BottomAxis().Minimum(), 30, 1e-9);
    EXPECT_NEAR(form_->Spl().chSpectrum->BottomAxis().Maximum(), 30000, 1e-6);
    EXPECT_NEAR(form_->Spl().chSpectrum->LeftAxis().Maximum() - form_->Spl().chSpectrum->LeftAxis().Minimum(),
                120, 1e-9);
    EXPECT_NEAR(form_->Disto().chDist->LeftAxis().Minimum(), hdMin, 1e-9);
    EXPECT_NEAR(form_->Disto().chDist->LeftAxis().Maximum(), hdMax, 1e-9);
    // Every restored level axis has twelve divisions, a whole number of them from its minimum.
    for (KChartView* c : {form_->FResp().chFResp, form_->Spl().chSpectrum, form_->Disto().chDist}) {
        const ChartAxis& a = c->LeftAxis();
        EXPECT_NEAR((a.Maximum() - a.Minimum()) / a.Increment(), 12, 1e-9) << c->objectName().toStdString();
        const double n = a.Minimum() / a.Increment();
        EXPECT_NEAR(n, std::nearbyint(n), 1e-9) << c->objectName().toStdString();
    }
}

TEST_F(ChartControlsRig, PhaseTraceSwitchesTriggerAndHeldButtons) {
    ASSERT_NO_FATAL_FAILURE(Open());
    TEasyAnalyzerForm& f = *form_;
    // A box is clicked on its tick.
    auto tick = [](QAbstractButton* b, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(b, button, Qt::NoModifier, QPoint(8, b->height() / 2));
    };

    // The phase has its own axis in degrees, with the delay spin below the box.
    f.FResp().rbWindowed->setChecked(true);
    tick(f.FResp().cbShowPhase);
    ASSERT_TRUE(f.FResp().cbShowPhase->isChecked());
    EXPECT_TRUE(form_->FResp().ShowPhase);
    EXPECT_TRUE(f.FResp().chFResp->RightAxis().Visible());
    EXPECT_EQ(f.FResp().chFResp->RightAxis().Title(), "Phase [deg]");
    EXPECT_EQ(f.FResp().chFResp->RightAxis().Minimum(), -180.0);
    EXPECT_EQ(f.FResp().chFResp->RightAxis().Maximum(), 180.0);
    EXPECT_EQ(f.Series(SeriesRole::FRPhase)->GetVertAxisKind(), VertAxis::Right);
    EXPECT_TRUE(f.Series(SeriesRole::FRPhase)->Active());
    EXPECT_TRUE(form_->FResp().ersDelay->isVisible());
    form_->FResp().ersDelay->SetRealValue(0.001);
    tick(f.FResp().cbShowPhase, Qt::RightButton); // back to no delay, box unchanged
    EXPECT_EQ(form_->FResp().DelaySec(), 0.0);
    EXPECT_TRUE(f.FResp().cbShowPhase->isChecked());
    f.FResp().rbAll->setChecked(true); // no window: no phase
    EXPECT_FALSE(form_->FResp().ShowPhase);
    EXPECT_FALSE(f.FResp().chFResp->RightAxis().Visible());
    f.FResp().rbWindowed->setChecked(true);
    // An added curve's phase on the chart keeps the degree axis when the live phase is off.
    tick(f.FResp().cbShowPhase);
    EXPECT_FALSE(f.FResp().chFResp->RightAxis().Visible());
    ChartSeries& added = f.FResp().chFResp->AddSeries();
    added.SetVertAxis(VertAxis::Right);
    added.Add(1000, 45);
    form_->FResp().cbShowPhaseClick();
    EXPECT_TRUE(f.FResp().chFResp->RightAxis().Visible());
    f.FResp().chFResp->RemoveSeries(&added);
    form_->FResp().cbShowPhaseClick();
    EXPECT_FALSE(f.FResp().chFResp->RightAxis().Visible());

    // The distortion chart's percent axis reads in percent.
    for (auto [v, want] : {std::pair{0.001, "0.001%"}, {0.01, "0.01%"}, {1.0, "1%"}, {100.0, "100%"}}) {
        QString text = "x";
        f.Disto().chDist->RightAxis().OnGetAxisLabel()(f.Disto().chDist->RightAxis(), v, text);
        EXPECT_EQ(text.toStdString(), want);
    }

    // Thick-trace button: down draws thin lines; the menu's tick follows.
    QTest::mouseClick(cc_->ThickLine, Qt::LeftButton);
    EXPECT_EQ(f.Series(SeriesRole::FRMagnitude)->PenWidth(), 1);
    EXPECT_EQ(f.Series(SeriesRole::HD3)->PenWidth(), 1);
    EXPECT_FALSE(f.Menus().ThickTraces2->isChecked());
    EXPECT_TRUE(f.Menus().Math1->actions().contains(f.Menus().ThickTraces2));
    f.Menus().ThickTraces2->trigger();
    EXPECT_EQ(f.Series(SeriesRole::FRMagnitude)->PenWidth(), 2);
    EXPECT_FALSE(cc_->ThickLine->isChecked());

    // Harmonic boxes.
    f.ShowPage(Page::Disto);
    tick(form_->Disto().cbHD3);
    EXPECT_FALSE(f.Series(SeriesRole::HD3)->Active());
    EXPECT_TRUE(f.Series(SeriesRole::HD2)->Active());
    f.Series(SeriesRole::IP2)->SetActive(true);
    tick(form_->Disto().cbIP2);
    EXPECT_FALSE(f.Series(SeriesRole::IP2)->Active());

    // Scope trigger: an edge arms the trigger; a click into the scope sets the level.
    f.ShowPage(Page::Scope);
    tick(form_->Scope().rbTrigFall);
    EXPECT_EQ(Capture().CurrentPassSettings().TriggerMode, -1);
    EXPECT_EQ(Capture().SkipCaptures.load(), 2);
    KChartView* sc = f.Chart(ChartRole::Scope);
    const QPoint at(sc->BottomAxis().CalcPosValue(10), sc->LeftAxis().CalcPosValue(-0.25));
    QTest::mouseClick(sc, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR(Capture().CurrentPassSettings().TriggerLevel, -0.25,
                (sc->LeftAxis().Maximum() - sc->LeftAxis().Minimum()) / sc->height());
    std::string t;
    FloatToStrTrimmed(5, t, Capture().CurrentPassSettings().TriggerLevel);
    EXPECT_EQ(form_->Scope().edTrigLev->text().toStdString(), t + " Pa");
    tick(form_->Scope().rbTriggerOff);
    EXPECT_EQ(Capture().CurrentPassSettings().TriggerMode, 0);

    // The level meter's range buttons work while its automatic range is off.
    f.ShowPage(Page::SPL);
    ASSERT_NE(form_->Spl().sbSPLRangeUp, nullptr);
    TLiveViewHost* host = CurrentLiveViews();
    ASSERT_NE(host, nullptr);
    QCheckBox* autoRange = host->Meter->cbAutoSPLRange;
    EXPECT_FALSE(form_->Spl().sbSPLRangeUp->isVisibleTo(form_.get()));
    if (autoRange->isChecked()) tick(autoRange);
    ASSERT_FALSE(autoRange->isChecked());
    EXPECT_TRUE(form_->Spl().sbSPLRangeUp->isVisibleTo(form_.get()));
    // Laid out in the page's column below the meter, not over it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* page = form_->PageWidget(Page::SPL);
    EXPECT_GE(form_->Spl().sbSPLRangeUp->mapTo(page, QPoint(0, 0)).y(),
              host->Meter->mapTo(page, QPoint(0, host->Meter->height())).y());
    host->Meter->State.SPLRange = 150;
    QTest::mouseClick(form_->Spl().sbSPLRangeUp, Qt::LeftButton);
    QTest::mouseClick(form_->Spl().sbSPLRangeUp, Qt::LeftButton);
    EXPECT_EQ(host->Meter->State.SPLRange, 160);
    QTest::mouseClick(form_->Spl().sbSPLRangeDn, Qt::LeftButton);
    EXPECT_EQ(host->Meter->State.SPLRange, 150);
    tick(autoRange);
    QTest::mouseClick(form_->Spl().sbSPLRangeDn,
                      Qt::LeftButton); // hidden and ignored with the automatic range
    EXPECT_EQ(host->Meter->State.SPLRange, 150);

    // A held button repeats its click after 300 ms (any mouse button), until released.
    f.ShowPage(Page::FResp);
    QToolButton* up = cc_->SpeedButton("sbVUpFResp");
    f.FResp().chFResp->LeftAxis().SetMinMax(35, 95);
    // The repeat timer looks at the test's clock; each step of the clock allows one click, which the
    // timer makes on its next tick.
    auto minimumBecomes = [&](double v) {
        return QTest::qWaitFor([&] { return f.FResp().chFResp->LeftAxis().Minimum() == v; }, 10000);
    };
    QTest::mousePress(up, Qt::RightButton);
    QTest::qWait(60);
    EXPECT_EQ(f.FResp().chFResp->LeftAxis().Minimum(), 35.0);
    clock_.advance(310ms);
    EXPECT_TRUE(minimumBecomes(30.0));
    clock_.advance(100ms);
    EXPECT_TRUE(minimumBecomes(25.0));
    QTest::mouseRelease(up, Qt::RightButton);
    clock_.advance(500ms);
    QTest::qWait(60);
    EXPECT_EQ(f.FResp().chFResp->LeftAxis().Minimum(), 25.0);
    // The impulse response's edge buttons repeat as well, at the same rate: held with the left button
    // for a second of the test's clock, one click after 300 ms and one every 100 ms after it (8), and
    // the click of the release.
    TChIRframe* frame = f.FResp().irFrame;
    ASSERT_NE(frame, nullptr);
    int clicks = 0;
    QObject::connect(frame->sbLateIRRt, &QToolButton::clicked, [&] { ++clicks; });
    QTest::mousePress(frame->sbLateIRRt, Qt::LeftButton);
    clock_.advance(300ms);
    for (int want = 1; want <= 8; ++want) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return clicks == want; }, 10000)) << clicks << " of " << want;
        if (want < 8) clock_.advance(100ms);
    }
    QTest::mouseRelease(frame->sbLateIRRt, Qt::LeftButton);
    EXPECT_EQ(clicks, 9);
    // A modal box that comes up while a button is held takes the mouse and its release: the hold ends
    // there, and the button clicks neither behind the box nor after it.
    clicks = 0;
    QTest::mousePress(frame->sbLateIRRt, Qt::LeftButton);
    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    clock_.advance(1000ms);
    auto* repeat = cc_->findChild<QTimer*>("repeatTimer");
    ASSERT_NE(repeat, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !repeat->isActive(); }, 10000));
    box.hide();
    clock_.advance(1000ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    // The window's repeat is the only one: a button that Qt repeated as well would step twice as fast.
    for (std::string_view name : kAutoRepeatButtons) {
        const QString n = QString::fromLatin1(name.data(), static_cast<int>(name.size()));
        for (QToolButton* b : form_->findChildren<QToolButton*>(n)) EXPECT_FALSE(b->autoRepeat()) << name;
    }
}

} // namespace
} // namespace kel
