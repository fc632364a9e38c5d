/*
 * Runs a tool window for two independent modes, photo-sync and dB sensitivity, and keeps the main
 * window's buttons, chart titles and delay editor in step with them. A click changes a mode,
 * ModeDisplay then updates the photo-sync display, and ShowOrHide shows the window while at least
 * one mode is on. During measurement LiveUpdate turns the impulse peak into a time of flight,
 * which sets the phase delay, the impulse axis and the analysis window. Distance and drive edits
 * feed ApplySensitivity. The widgets and callbacks in links_ are optional and are tested before
 * use.
 */
#include "windows/V3Drivers.h"

#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "features/FeatureHost.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kel {

namespace {

// The buttons' glyphs: 0 off (grey), 1 photo-sync (amber), 2 sensitivity (navy).
QIcon Glyph(int index) {
    static const QColor colours[3] = {QColor(0x90, 0x90, 0x90), QColor(0xFF, 0xB0, 0x00),
                                      QColor(0x00, 0x00, 0x80)};
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::black);
    // An index outside 0 to 2 takes the nearest colour instead of reading past the table.
    g.setBrush(colours[std::clamp(index, 0, 2)]);
    g.drawEllipse(1, 1, 12, 12);
    return QIcon(p);
}

// Steps by 1.0 unless the caller sets another increment. The range is set before the value.
TEditRealSpin* Editor(QWidget* parent, const char* name, const char* units, double min, double max,
                      double value) {
    auto* e = new TEditRealSpin(parent);
    e->setObjectName(name);
    e->SetUnits(units);
    e->SetMinValue(min);
    e->SetMaxValue(max);
    e->SetStepMode(smReal);
    e->SetRealInc(1.0);
    e->SetRealValue(value);
    e->setFixedHeight(24);
    return e;
}

} // namespace

TV3DrvForm::TV3DrvForm(FeatureHost& host, DriverLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), links_(std::move(links)) {
    setObjectName("V3DrvForm");
    setWindowTitle(DriverWindowCaption);
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    col->addLayout(grid);
    lbDistance = new QLabel("Microphone to reference point distance:", this);
    // The editors take no distance or drive of zero or less: the offset would be infinite.
    ersBaffDistCm = Editor(this, "ersBaffDistCm", "cm", MinMicDistanceM * 100.0, 100000.0, 100.0);
    ersBaffDistInches = Editor(this, "ersBaffDistInches", "in", MinMicDistanceM * 100.0 / 2.54,
                               100000.0 / 2.54, 100.0 / 2.54);
    lbDrive = new QLabel("Nominal speaker drive level:", this);
    lbDrive->setVisible(false);
    ersDriveVrms = Editor(this, "ersDriveVrms", "Vrms", MinDriveVrms, 1000.0, SensitivityDriveVrms);
    ersDriveVrms->SetRealInc(0.1);
    ersDriveVrms->setVisible(false);
    grid->addWidget(lbDistance, 0, 0, 1, 2);
    grid->addWidget(ersBaffDistCm, 1, 0);
    grid->addWidget(ersBaffDistInches, 1, 1);
    grid->addWidget(lbDrive, 2, 0);
    grid->addWidget(ersDriveVrms, 2, 1);

    // The photo-sync part: shown only while photo-sync is active.
    pnPhotosync = new QWidget(this);
    auto* ps = new QVBoxLayout(pnPhotosync);
    ps->setContentsMargins(0, 0, 0, 0);
    rgAdjPhase = new QGroupBox("   Auto Adjust phase Delay to: ", pnPhotosync);
    rgAdjPhase->setObjectName("rgAdjPhase");
    auto* items = new QVBoxLayout(rgAdjPhase);
    for (int i = 0; i < 4; ++i) {
        rbAdjPhase[i] = new QRadioButton(PhaseDelayCaptions[i], rgAdjPhase);
        items->addWidget(rbAdjPhase[i]);
        connect(rbAdjPhase[i], &QRadioButton::clicked, this, [this] { rgAdjPhaseClick(); });
    }
    // Checking in code emits no clicked signal, so rgAdjPhaseClick does not run here; the first
    // showEvent calls it.
    rbAdjPhase[2]->setChecked(true);
    ps->addWidget(rgAdjPhase);
    cbRangeTracks = new QCheckBox("IR display tracks time-of-flight", pnPhotosync);
    cbStartWinTracks = new QCheckBox("IR window edges track time-of-flight ", pnPhotosync);
    cbRangeTracks->setChecked(true);
    cbStartWinTracks->setChecked(true);
    ps->addWidget(cbRangeTracks);
    ps->addWidget(cbStartWinTracks);
    auto* tof = new QGroupBox("time of flight", pnPhotosync);
    auto* tofRow = new QHBoxLayout(tof);
    lbTOFms = new QLabel(tof);
    lbTOFinches = new QLabel(tof);
    lbTOFcm = new QLabel(tof);
    for (QLabel* l : {lbTOFms, lbTOFinches, lbTOFcm}) {
        l->setMinimumWidth(90);
        tofRow->addWidget(l);
    }
    ps->addWidget(tof);
    col->addWidget(pnPhotosync);
    col->addStretch();

    // The handlers are attached after the starting values are in, so building the editors does not
    // run them.
    ersBaffDistCm->EditReal()->OnValChange = [this](TEditReal*, double) { DistanceChanged(true); };
    ersBaffDistInches->EditReal()->OnValChange = [this](TEditReal*, double) { DistanceChanged(false); };
    ersDriveVrms->EditReal()->OnValChange = [this](TEditReal*, double) { DriveChanged(); };

    for (QPushButton* b : {links_.btnPhotosync, links_.btnDbSens, links_.btnDbSensHD})
        if (b != nullptr) b->setIcon(Glyph(0));
    if (links_.pbPhotosnc != nullptr) {
        // The same limits are used for the clamp in LiveUpdate; change both together.
        links_.pbPhotosnc->setRange(-1, 500);
        links_.pbPhotosnc->setVisible(false);
    }

    // The main window's ticker: the display follows photo-sync becoming possible or not (page,
    // stimulus, model).
    Ticker = new QTimer(this);
    Ticker->setInterval(250);
    connect(Ticker, &QTimer::timeout, this, [this] { ModeDisplay(false); });
    Ticker->start();
}

// Gives the checked item as 0 to 3, and 3 when no button is checked.
int TV3DrvForm::AdjPhaseIndex() const {
    for (int i = 0; i < 4; ++i)
        if (rbAdjPhase[i]->isChecked()) return i;
    return 3;
}

void TV3DrvForm::SetAdjPhaseIndex(int item) {
    rbAdjPhase[std::clamp(item, 0, 3)]->setChecked(true);
    // Called by hand because setChecked does not emit clicked, and the delay editor and the
    // refresh depend on this step.
    rgAdjPhaseClick();
}

// Photo-sync counts as active only with the 96k microphone, measurement mode 2, stimulus 1 and the
// switch on. A missing callback is taken as meeting its condition (2 or 1), so the result then
// rests on the others.
bool TV3DrvForm::PhotosyncActive() const {
    const int mode = links_.MeasMode ? links_.MeasMode() : 2;
    const int stimulus = links_.FRStimulus ? links_.FRStimulus() : 1;
    return Devices().Is96kMic.load() && mode == 2 && stimulus == 1 && Playback().PhotosyncEnabled.load();
}

int TV3DrvForm::GetPhaseDelayMode() {
    const bool active = PhotosyncActive();
    const int mode = PhaseDelayMode(active, Playback().PhotosyncEnabled.load(), AdjPhaseIndex());
    // A negative mode means no automatic delay applies, so the delay editor is opened to the user
    // here, whoever asked for the mode.
    if (mode < 0 && links_.ersDelay != nullptr) links_.ersDelay->SetEnabled(true);
    return mode;
}

// withSender true toggles the switch. With false nothing is toggled, but the switch is checked
// again and drops to off if photo-sync is no longer possible.
void TV3DrvForm::btnPhotosyncClick(bool withSender) {
    if (IsClosing()) return;
    PlayState& play = Playback();
    const bool was = play.PhotosyncEnabled.load();
    // Stored before the test because PhotosyncActive reads this flag. Pressed on a wrong page, the
    // switch goes from off to on and straight back to off; on then equals was, so nothing is reset
    // or saved.
    play.PhotosyncEnabled.store(withSender ? !was : was);
    // A switch that cannot act (another model, page or stimulus) does not stay on behind the user's back.
    const bool on = PhotosyncActive();
    play.PhotosyncEnabled.store(on);
    if (on != was) {
        if (!on) {
            // The delay goes; the window is placed relative to the impulse peak again.
            if (links_.ersDelay != nullptr) {
                links_.ersDelay->SetRealValue(0.0);
                links_.ersDelay->NotifyValChange();
            }
            TAnalysisSnapshot& live = Worker().LiveSnapshot;
            // Uses Tof.LastTOF to move the window back, so Tof may be cleared only after this
            // call.
            const WindowRange w =
                WindowAfterPhotosyncOff({live.WindowLeft, live.WindowRight}, Tof.LastTOF, live.IRShift);
            live.WindowLeft = w.Left;
            live.WindowRight = w.Right;
            Tof = TofTracking{};
        }
        if (links_.SaveSettings) links_.SaveSettings();
    }
    if (on) {
        // The sensitivity display stays as it is; its buttons and axis are shown again.
        btnDbSensClick(false);
        // ModeDisplay is about to hide "all", and a hidden button must not stay the selected one.
        if (links_.rbAll != nullptr && links_.rbBlended != nullptr && links_.rbAll->isChecked())
            links_.rbBlended->setChecked(true);
    }
    // A forced ModeDisplay does not call ShowOrHide itself, so that call follows here.
    ModeDisplay(true);
    ShowOrHide();
}

// withSender false keeps the mode and only applies its captions, axis and offset again, as
// btnPhotosyncClick does.
void TV3DrvForm::btnDbSensClick(bool withSender) {
    if (IsClosing()) return;
    if (withSender) DbSensMode = !DbSensMode;
    KChartView* fr = host_.Chart(ChartRole::FrequencyResponse);
    const QString caption = DbSensMode ? DbSensOnCaption : DbSensOffCaption;
    for (QPushButton* b : {links_.btnDbSens, links_.btnDbSensHD}) {
        if (b == nullptr) continue;
        b->setText(caption);
        b->setIcon(Glyph(DbSensMode ? 2 : 0));
    }
    if (fr != nullptr) {
        ChartAxis& a = fr->LeftAxis();
        if (DbSensMode) {
            // The old title is saved only when the axis does not already carry the sensitivity
            // title. Otherwise a repeated call with the mode on would save our own title and the
            // original would be lost.
            if (a.Title() != DbSensAxisTitle) savedAxisTitle_ = a.Title();
            a.SetTitle(DbSensAxisTitle);
            a.SetTitleBold(true);
            a.SetTitleColor(QColor(0x00, 0x00, 0x80));
        } else if (a.Title() == DbSensAxisTitle) {
            // Reached only if the axis still has the sensitivity title, so a title set by other
            // code in the meantime is left alone.
            a.SetTitle(savedAxisTitle_.isEmpty() ? QStringLiteral("dBSPL") : savedAxisTitle_);
            a.SetTitleBold(false);
            a.SetTitleColor(Qt::black);
        }
        fr->update();
    }
    lbDrive->setVisible(DbSensMode);
    ersDriveVrms->setVisible(DbSensMode);
    ApplySensitivity();
    ShowOrHide();
}

// The offset is 0 with the mode off, and otherwise comes from the distance in metres and the drive
// in Vrms. The callback runs only when the offset really changes, so repeated calls cost nothing.
void TV3DrvForm::ApplySensitivity() {
    double offset = 0.0;
    if (DbSensMode) {
        const auto o = SensitivityOffsetDB(MicDistance, ersDriveVrms->RealValue());
        if (!o) return; // refused by the editors already; the offset in force stays
        offset = *o;
    }
    if (offset == SensOffsetDB) return;
    SensOffsetDB = offset;
    if (links_.SetSensOffset) links_.SetSensOffset(SensOffsetDB);
}

// The distance editors serve both modes and are shown for either. While the splash is up and a
// mode is on, neither branch below runs, so the window stays as it is and a later call has to show
// it.
void TV3DrvForm::ShowOrHide() {
    const bool splash = links_.SplashShowing && links_.SplashShowing();
    const bool active = PhotosyncActive();
    const bool distance = active || DbSensMode;
    lbDistance->setVisible(distance);
    ersBaffDistCm->setVisible(distance);
    ersBaffDistInches->setVisible(distance);
    // Done after the rows are shown or hidden, so that the window fits what is left.
    adjustSize();
    if ((DbSensMode || active) && !splash) {
        if (!isVisible()) show();
        raise();
    } else if (!DbSensMode && !active) {
        hide();
    }
}

// Runs at each tick with Force false, and after a click with Force true. The button visibility is
// checked every time; the rest runs only when forced or when the active state differs from the
// last one shown.
void TV3DrvForm::ModeDisplay(bool Force) {
    const bool active = PhotosyncActive();
    const int state = active ? 1 : 0;
    // The buttons follow the model, the stimulus and the calibration station at every tick.
    const bool buttons = Devices().Is96kMic.load() && (!links_.FRStimulus || links_.FRStimulus() == 1) &&
                         !Devices().IsCalStationShown();
    for (QPushButton* b : {links_.btnPhotosync, links_.btnDbSens, links_.btnDbSensHD}) {
        // isVisibleTo gives the button's own state even while its page is hidden. isVisible would
        // be false there, and the button would be set again at every tick.
        if (b == nullptr || b->isVisibleTo(b->parentWidget()) == buttons) continue;
        b->setVisible(buttons);
        // The column around the button takes its width again.
        for (QWidget* p = b->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
            p->updateGeometry();
    }
    if (!Force && state == lastActive_) return;
    lastActive_ = state;
    if (links_.SyncLabel) {
        if (QLabel* l = links_.SyncLabel()) {
            QPalette pal = l->palette();
            // 7499771 and $FFFF are blue-green-red: a light orange and yellow.
            pal.setColor(QPalette::Window, active ? QColor(0xFB, 0x6F, 0x72) : QColor(0xFF, 0xFF, 0x00));
            l->setPalette(pal);
        }
    }
    if (KChartView* ir = host_.Chart(ChartRole::ImpulseResponse)) {
        ir->BottomAxis().SetTitle(active ? TrueDelayTitle : PeakDelayTitle);
        ir->update();
    }
    if (links_.btnPhotosync != nullptr) {
        links_.btnPhotosync->setText(active ? PhotosyncOnCaption : PhotosyncOffCaption);
        links_.btnPhotosync->setIcon(Glyph(active ? 1 : 0));
    }
    if (links_.pSynchPol != nullptr) links_.pSynchPol->setVisible(!active);
    // "all" is not offered while photo-sync is switched on.
    if (links_.rbAll != nullptr) links_.rbAll->setVisible(!Playback().PhotosyncEnabled.load());
    // Follows the switch, whereas the panel around it follows the active state, which also needs
    // the right model, page and stimulus.
    rgAdjPhase->setEnabled(Playback().PhotosyncEnabled.load());
    pnPhotosync->setVisible(active);
    if (!active && links_.pbPhotosnc != nullptr) links_.pbPhotosnc->setVisible(false);
    // A page, stimulus or model change shows or hides the window as a click would.
    if (!Force) ShowOrHide();
}

void TV3DrvForm::rgAdjPhaseClick() {
    const int mode = GetPhaseDelayMode();
    // The user may type a delay with item 3 or when no automatic delay applies. In the other modes
    // LiveUpdate writes the value.
    if (links_.ersDelay != nullptr) links_.ersDelay->SetEnabled(mode == 3 || mode < 0);
    // Stays set until LiveUpdate has handled a result with photo-sync active.
    PhaseDelayDirty = true;
    if (links_.Refresh) links_.Refresh();
}

void TV3DrvForm::StopTofTracking() {
    // LiveUpdate reads both boxes at each result, so tracking ends with the next one. No click
    // handler is needed.
    cbRangeTracks->setChecked(false);
    cbStartWinTracks->setChecked(false);
}

void TV3DrvForm::DistanceChanged(bool fromCm) {
    // Writing the twin editor can run its change handler, which comes back here. The flag ends
    // that nested call before it converts the value again.
    if (mirroring_) return;
    const double cm = fromCm ? ersBaffDistCm->RealValue() : ersBaffDistInches->RealValue() * 2.54;
    // Written as a negated test so that a NaN is refused along with too short a distance.
    if (!(cm >= MinMicDistanceM * 100.0)) return;
    mirroring_ = true;
    if (fromCm)
        ersBaffDistInches->SetRealValue(cm / 2.54);
    else
        ersBaffDistCm->SetRealValue(cm);
    mirroring_ = false;
    // Kept in metres: 250 cm shows as about 98.43 in and gives 2.5 here. It is set before
    // ApplySensitivity, which reads it.
    MicDistance = cm / 100.0;
    ApplySensitivity();
    // Item 0 is the choice for which a distance edit marks the phase delay as out of date.
    if (PhotosyncActive() && AdjPhaseIndex() == 0) PhaseDelayDirty = true;
}

void TV3DrvForm::DriveChanged() {
    ApplySensitivity();
}

void TV3DrvForm::LiveUpdate(const LiveUpdateInfo& info) {
    // The cast below relies on this test of the result mode; without it another kind of result
    // would be read as a frequency response.
    if (!info.Drawn || info.MeasMode != 2 || !info.Result ||
        info.Result->Mode != ResultMode::FrequencyResponse)
        return;
    const auto& fr = static_cast<const FrequencyResponseResult&>(*info.Result);
    // Asks the capture whether photo-sync is running, not the switch and page test in
    // PhotosyncActive.
    const bool active = Capture().PhotosyncActive.load();
    if (links_.pbPhotosnc != nullptr) {
        links_.pbPhotosnc->setVisible(active);
        if (active) links_.pbPhotosnc->setValue(std::clamp(PhotoBarPosition(fr.PhotoLevel), -1, 500));
    }
    const double tof = active ? TimeOfFlightS(fr.PeakTimeS, fr.PeakFraction) : 0.0;
    if (active) {
        const int mode = GetPhaseDelayMode();
        // An empty result leaves the delay as it is. Otherwise the handler is notified explicitly,
        // so that the new delay takes effect and is not merely displayed.
        if (const auto delay = PhaseDelayFor(mode, MicDistance, tof); delay && links_.ersDelay != nullptr) {
            links_.ersDelay->SetRealValue(*delay);
            links_.ersDelay->NotifyValChange();
        }
        if (links_.ersDelay != nullptr) links_.ersDelay->SetEnabled(mode == 3);
        PhaseDelayDirty = false;
    } else if (links_.ersDelay != nullptr) {
        links_.ersDelay->SetEnabled(true);
    }

    TAnalysisSnapshot& live = Worker().LiveSnapshot;
    KChartView* ir = host_.Chart(ChartRole::ImpulseResponse);
    if (active) {
        const TofTexts t = TimeOfFlightTexts(tof);
        lbTOFms->setText(QString::fromStdString(t.Msec));
        lbTOFinches->setText(QString::fromStdString(t.Inches));
        lbTOFcm->setText(QString::fromStdString(t.Cm));
        if (cbRangeTracks->isChecked() && ir != nullptr) {
            ChartAxis& b = ir->BottomAxis();
            const double span = b.Maximum() - b.Minimum();
            // Moves the axis but keeps its span. With an axis of -1 to 9 ms, a flight time of
            // 0.003 s and an IRShift of 1, it starts at 3 - 1 = 2 and ends at 12.
            const double from = tof * 1000.0 - live.IRShift;
            b.SetMinMax(from, from + span);
            ir->update();
        }
    } else {
        for (QLabel* l : {lbTOFms, lbTOFinches, lbTOFcm}) l->clear();
        // Once photo-sync is off, an axis that was tracked returns to a start of -1 with its span
        // kept: 2 to 12 becomes -1 to 9. An axis that was not tracked keeps its range.
        if (Tof.Tracked && ir != nullptr) {
            ChartAxis& b = ir->BottomAxis();
            const double span = b.Maximum() - b.Minimum();
            b.SetMinMax(-1.0, span - 1.0);
            ir->update();
        }
    }
    // Called with photo-sync off too, then with a flight time of 0. Tof carries the tracking state
    // from one result to the next.
    const WindowRange w = TrackWindow({live.WindowLeft, live.WindowRight}, tof, active,
                                      cbStartWinTracks->isChecked(), live.IRShift, Tof);
    live.WindowLeft = w.Left;
    live.WindowRight = w.Right;
}

// The starting distance of 100 cm is set at the first show only, so hiding and showing the window
// later keeps what the user entered.
void TV3DrvForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shownOnce_) return;
    shownOnce_ = true;
    ersBaffDistCm->SetRealValue(100.0);
    ersBaffDistInches->SetRealValue(100.0 / 2.54);
    MicDistance = 1.0;
    rgAdjPhaseClick();
}

// The keys are the main window's (its run, pause, marker and play keys).
void TV3DrvForm::keyPressEvent(QKeyEvent* e) {
    // Qt does not pass unhandled keys on from a top-level window to its parent, so they are
    // forwarded by hand. A copy is sent to leave the acceptance state of the original event
    // untouched.
    if (QWidget* main = parentWidget()) {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
        QApplication::sendEvent(main, &copy);
        // A key the main window does not accept falls through to the normal handling of this
        // window.
        if (copy.isAccepted()) return;
    }
    QWidget::keyPressEvent(e);
}

void TV3DrvForm::keyReleaseEvent(QKeyEvent* e) {
    if (QWidget* main = parentWidget()) {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
        QApplication::sendEvent(main, &copy);
        // Unlike a key press, a release ends here whether or not the main window accepted it.
        return;
    }
    QWidget::keyReleaseEvent(e);
}

} // namespace kel
