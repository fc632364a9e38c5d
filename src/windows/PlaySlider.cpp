/*
 * Sets the output level, switches play on and off, and runs the speaker compression test. Edits
 * pass through ApplySettings or PlayLevelChanged into the shared playback state, and Run holds the
 * folder, name, band and captured set of the test. A run goes from btnStartClick through the
 * set-up box's un-mute timer to LiveUpdate, which takes each live curve until the set is complete;
 * FinishRun then saves it, and btnHaltClick releases the controls. Code that changes
 * Devices().PlayEnabled must call SyncSoundcardPlay afterwards, or the check boxes, the menu entry
 * and the output disagree.
 */
#include "windows/PlaySlider.h"

#include "dsp/RateConfig.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/AudioChain.h"
#include "engine/stimuli/ShapedSweeps.h"
#include "features/FeatureHost.h"
#include "io/DateTime.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/SaveFileDialog.h"
#include "windows/OptoBoxSetup.h"
#include "windows/SPLWarning.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <filesystem>

namespace kel {

namespace {

// The limits are set before the value, so the value is entered against its own range. No change
// handler exists yet, so creating an editor stores nothing in the playback state.
TEditRealSpin* NewLevelSpin(QWidget* parent, const char* name, const QString& units, double min, double max,
                            double value) {
    auto* s = new TEditRealSpin(parent);
    s->setObjectName(name);
    s->SetUnits(units);
    s->SetEngUnits(false);
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetRealValue(value);
    s->setMinimumWidth(110);
    return s;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// Qt shows a line break as "\n" alone.
QString Lines(const char* text) {
    // Each byte is taken as one Latin-1 character, so UTF-8 text with accents must not come
    // through here. "A\r\nB" becomes "A\nB"; a single "\r" or "\n" stays.
    return QString::fromLatin1(text).replace("\r\n", "\n");
}

// The image of the main menu's play entry: 0 a sounding loudspeaker (play on), 1 the loudspeaker
// struck out (play off).
QIcon PlayEntryImage(int index) {
    // Every index other than 0 draws the struck-out image.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x40, 0x40, 0x40));
    const QPointF speaker[] = {{1, 6}, {4, 6}, {8, 2}, {8, 14}, {4, 10}, {1, 10}};
    g.drawPolygon(speaker, 6);
    g.setBrush(Qt::NoBrush);
    if (index == 0) {
        g.setPen(QPen(QColor(0x00, 0x90, 0x00), 1.5));
        // QPainter counts angles in sixteenths of a degree from three o'clock, so the arc starts
        // at -50 degrees and spans 100, ending at +50: a wave that opens to the right of the
        // loudspeaker.
        g.drawArc(QRectF(6, 5, 6, 6), -50 * 16, 100 * 16);
        g.drawArc(QRectF(5, 2, 10, 12), -50 * 16, 100 * 16);
    } else {
        g.setPen(QPen(QColor(0xD0, 0x00, 0x00), 1.8));
        g.drawLine(QPointF(10, 5), QPointF(15, 11));
        g.drawLine(QPointF(10, 11), QPointF(15, 5));
    }
    return QIcon(p);
}

} // namespace

TPlayLevelForm::TPlayLevelForm(FeatureHost& host, const Clock& clock, PlayLevelLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), clock_(clock), links_(std::move(links)) {
    setObjectName("PlayLevelForm");
    setWindowTitle("Soundcard Play Adjust");
    // The two bases are taken together and belong to the same moment: NowDays adds the time passed
    // since clockBase_ to daysBase_, so setting one without the other would shift every date.
    clockBase_ = clock_.now();
    daysBase_ = NowDaysSince1899();
    Build();
    opto_ = new TOptoBoxForm(*this, this);
    // The output plays at the box's level from the first sample on.
    PlayLevelChanged();
}

TPlayLevelForm::~TPlayLevelForm() {
    // ApplySettings returns at once and hideEvent skips StopForHide when this is set, so neither
    // works on controls or links while the window is being taken down.
    closing_ = true;
}

// Creates the controls, attaches their handlers and seeds Run. The start level, step and Full Band
// box begin with what the playback state already holds, so the first ApplySettings writes the same
// values back instead of replacing them.
void TPlayLevelForm::Build() {
    auto* lay = new QVBoxLayout(this);

    auto* top = new QGridLayout();
    ERSPlayLevel = NewLevelSpin(this, "ERSPlayLevel", "dB", -100.0, 0.0, 0.0);
    QFont big = ERSPlayLevel->EditReal()->font();
    big.setPointSize(14);
    ERSPlayLevel->EditReal()->setFont(big);
    ERSPlayLevel->setMinimumHeight(32);
    ERSPlayLevel->SetRealInc(1.0);
    ERSPlayLevel->EditReal()->OnValChange = [this](TEditReal*, double) { PlayLevelChanged(); };
    btnZero = NewButton(this, "btnZero", "to Max");
    ToMinus20 = NewButton(this, "ToMinus20", "to -20dB");
    cbEnable = new QCheckBox("Play sound from soundcard", this);
    cbEnable->setObjectName("cbEnable");
    btnTone55Hz = NewButton(this, "btnTone55Hz", Lines("Play 55Hz\r\nTone (off)"));
    btnTone55Hz->setAutoFillBackground(true);
    top->addWidget(new QLabel("Play level:", this), 0, 0);
    top->addWidget(ERSPlayLevel, 0, 1, 1, 2);
    top->addWidget(btnZero, 1, 1);
    top->addWidget(ToMinus20, 1, 2);
    top->addWidget(cbEnable, 2, 0, 1, 3);
    top->addWidget(btnTone55Hz, 0, 3, 2, 1);
    lay->addLayout(top);

    pnCompTest = new QGroupBox("----Speaker Compression Testing----", this);
    pnCompTest->setObjectName("pnCompTest");
    auto* comp = new QGridLayout(pnCompTest);
    ersStartDb = NewLevelSpin(pnCompTest, "ersStartDb", "dB", -60.0, 0.0, Playback().ComprStartLevel.load());
    ersStepDb = NewLevelSpin(pnCompTest, "ersStepDb", "dB", 0.25, 20.0, Playback().ComprStepSize.load());
    for (TEditRealSpin* s : {ersStartDb, ersStepDb}) {
        s->SetStepMode(smReal);
        s->SetRealInc(0.25);
        s->EditReal()->OnValChange = [this](TEditReal*, double) { LevelEditorChanged(); };
    }
    // Replaces the 0.25 set in the loop: the start level moves by whole test steps, so with a 3 dB
    // step one click goes from -30 to -27. LevelEditorChanged keeps this in line with the step.
    ersStartDb->SetRealInc(Playback().ComprStepSize.load());
    edBaseName = new QLineEdit(pnCompTest);
    edBaseName->setObjectName("edBaseName");
    stDir = new QLabel(pnCompTest);
    stDir->setObjectName("stDir");
    stDir->setFrameShape(QFrame::Panel);
    stDir->setFrameShadow(QFrame::Sunken);
    stDir->setMinimumWidth(240);
    stDir->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; eventFilter turns a mouse release on it into a folder choice.
    stDir->installEventFilter(this);
    btnSelDir = NewButton(pnCompTest, "btnSelDir", "Select Folder");
    btnStart = NewButton(pnCompTest, "btnStart", "START");
    btnHalt = NewButton(pnCompTest, "btnHalt", "Halt!");
    btnHalt->setEnabled(false);
    Compplot = NewButton(pnCompTest, "Compplot", "Plot from Files");
    btnConfigPwr = NewButton(pnCompTest, "btnConfigPwr", "Configure Power");
    btnCancel = NewButton(pnCompTest, "btnCancel", "- cancel -");
    Label8 = new QLabel(Lines(PowerNotConfiguredLabel), pnCompTest);
    Label8->setObjectName("Label8");
    comp->addWidget(new QLabel("Start level:", pnCompTest), 0, 0);
    comp->addWidget(ersStartDb, 0, 1);
    comp->addWidget(new QLabel("Step:", pnCompTest), 0, 2);
    comp->addWidget(ersStepDb, 0, 3);
    comp->addWidget(new QLabel("File name base:", pnCompTest), 1, 0);
    comp->addWidget(edBaseName, 1, 1, 1, 3);
    comp->addWidget(btnSelDir, 2, 0);
    comp->addWidget(stDir, 2, 1, 1, 3);
    comp->addWidget(Label8, 3, 0, 2, 2);
    comp->addWidget(btnConfigPwr, 3, 2);
    comp->addWidget(btnCancel, 3, 3);
    comp->addWidget(btnStart, 5, 0);
    comp->addWidget(btnHalt, 5, 1);
    comp->addWidget(Compplot, 5, 3);
    lay->addWidget(pnCompTest);

    pnSweepFrqRange = new QGroupBox("Sweep Frequency Range:", this);
    pnSweepFrqRange->setObjectName("pnSweepFrqRange");
    auto* band = new QHBoxLayout(pnSweepFrqRange);
    cbFullBand = new QCheckBox("Full Band", pnSweepFrqRange);
    cbFullBand->setObjectName("cbFullBand");
    // As the output plays until the user asks for a band.
    cbFullBand->setChecked(Playback().SweepFullBand.load());
    ersStartFreq = NewLevelSpin(pnSweepFrqRange, "ersStartFreq", "Hz", 1.0, 96000.0, 50.0);
    ersStopFreq = NewLevelSpin(pnSweepFrqRange, "ersStopFreq", "Hz", 1.0, 96000.0, 3000.0);
    for (TEditRealSpin* s : {ersStartFreq, ersStopFreq}) {
        s->SetEngUnits(true);
        s->SetStepMode(sm125);
        // The editor passes itself along because ApplySettings publishes a new sweep only for a
        // changed band control; the level editors pass null and publish none.
        s->EditReal()->OnValChange = [this, s](TEditReal*, double) { ApplySettings(s); };
    }
    band->addWidget(cbFullBand);
    band->addWidget(ersStartFreq);
    band->addWidget(new QLabel("to", pnSweepFrqRange));
    band->addWidget(ersStopFreq);
    lay->addWidget(pnSweepFrqRange);
    lay->addStretch(1);

    connect(btnZero, &QPushButton::clicked, this, [this] {
        ERSPlayLevel->SetRealValue(0.0);
        // Called by hand so that the gain is stored whether or not the setter reports a change,
        // for instance when the editor already stood at 0.
        PlayLevelChanged();
    });
    connect(ToMinus20, &QPushButton::clicked, this, [this] {
        ERSPlayLevel->SetRealValue(-20.0);
        PlayLevelChanged();
    });
    // clicked is not emitted when code sets the box, so SyncSoundcardPlay can update it without
    // coming back into cbEnableClick.
    connect(cbEnable, &QCheckBox::clicked, this, [this] { cbEnableClick(); });
    connect(btnTone55Hz, &QPushButton::clicked, this, [this] { btnTone55HzClick(true); });
    // textEdited reports typing only, so the clear() in edBaseNameChange does not call the handler
    // again.
    connect(edBaseName, &QLineEdit::textEdited, this, [this] { edBaseNameChange(); });
    connect(btnSelDir, &QPushButton::clicked, this, [this] { btnSelDirClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnHalt, &QPushButton::clicked, this, [this] { btnHaltClick(true); });
    connect(Compplot, &QPushButton::clicked, this, [this] { CompplotClick(); });
    connect(btnConfigPwr, &QPushButton::clicked, this, [this] { btnConfigPwrClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(cbFullBand, &QCheckBox::clicked, this, [this] { ApplySettings(cbFullBand); });

    Run.StartFreq = ersStartFreq->RealValue();
    Run.StopFreq = ersStopFreq->RealValue();
}

// Fractional days: 43200 seconds on the clock add 0.5 to the base.
double TPlayLevelForm::NowDays() const {
    using Days = std::chrono::duration<double, std::ratio<86400>>;
    return daysBase_ + std::chrono::duration_cast<Days>(clock_.now() - clockBase_).count();
}

// The file keeps the day until which the warning is silent. Without a settings file or an entry
// that day is 0, so the warning is due at every start.
bool TPlayLevelForm::WarningDue() const {
    const IniFile ini = host_.Settings();
    const double until = ini.Path().empty() ? 0.0 : ini.ReadFloat("Warnings", "Compression", 0.0);
    return NowDays() > until;
}

void TPlayLevelForm::AcknowledgeWarning() {
    IniFile ini = host_.Settings();
    // One day of silence: acknowledged at 45000.25, the warning is due again after 45001.25.
    // Without a settings file nothing is kept.
    if (!ini.Path().empty()) ini.WriteFloat("Warnings", "Compression", NowDays() + 1.0);
}

void TPlayLevelForm::RegisterPlayBox(QCheckBox* box) {
    // Held through QPointer, which turns null when Qt deletes the box, so a window may close
    // without taking its box off this list; SyncSoundcardPlay skips the null ones.
    if (box != nullptr) playBoxes_.emplace_back(box);
}

// Brings everything that shows the play switch into line with Devices().PlayEnabled, then lets
// SyncSoundcardPlayState act on the output. The caller stores the switch first; this method only
// reads it.
bool TPlayLevelForm::SyncSoundcardPlay(bool force) {
    const bool enabled = Devices().PlayEnabled.load();
    PlaySyncView view;
    view.Force = force;
    view.PauseButtonDown = !host_.Running();
    // Must be read before the menu text is set below: the old caption tells what the program last
    // showed, and afterwards it would always agree with the switch.
    view.MenuSaysPlaying = links_.PlaySoundcard1 != nullptr && links_.PlaySoundcard1->text() == MuteCaption;
    SetCheckBoxSilently(cbEnable, enabled);
    // The boxes are set silently, so that showing the state does not count as a new play request
    // from each window.
    for (const QPointer<QCheckBox>& box : playBoxes_)
        if (box) SetCheckBoxSilently(box.data(), enabled);
    if (links_.PlaySoundcard1 != nullptr) {
        links_.PlaySoundcard1->setText(enabled ? MuteCaption : PlayOffCaption);
        links_.PlaySoundcard1->setIcon(PlayEntryImage(enabled ? 0 : 1));
    }
    ERSPlayLevel->SetEnabled(cbEnable->isChecked() && Devices().MicPresent.load());
    const bool playing = SyncSoundcardPlayState(view, {}, [] { Chain().RestartRequested.store(true); });
    // The main window's run and pause follow the hold on play (the board test's "Enable Signal").
    host_.FollowPlayPaused(Playback().PlayPaused.load());
    return playing;
}

void TPlayLevelForm::PlayLevelChanged() {
    const double v = ERSPlayLevel->RealValue();
    const double level = ClampPlayLevel(v);
    // Written back only when the clamp moved the value, so an in-range level does not set the
    // editor again from its own change handler.
    if (level != v) ERSPlayLevel->SetRealValue(level);
    Playback().PlayLevelGain.store(PlayLevelGainOf(level));
}

// Switching off acts at once. Switching on normally goes through the un-mute timer with tag 0,
// which enables play after its pause; with the compression test open the switch is stored directly
// in both directions.
void TPlayLevelForm::cbEnableClick() {
    if (CompressionTestActive) {
        Devices().PlayEnabled.store(cbEnable->isChecked());
        SyncSoundcardPlay(false);
    } else if (cbEnable->isChecked()) {
        opto_->StartUnMute(0);
    } else {
        Devices().PlayEnabled.store(false);
        SyncSoundcardPlay(false);
    }
}

void TPlayLevelForm::btnTone55HzClick(bool withSender) {
    // With a sender the button toggles the tone; without one, as when the window hides, the tone
    // can only go off.
    const bool on = withSender ? !Playback().Tone55On.load() : false;
    Playback().Tone55On.store(on);
    QPalette pal = btnTone55Hz->palette();
    if (on) {
        btnTone55Hz->setText(Lines("55Hz Tone\r\n  *ON*"));
        pal.setColor(QPalette::Button, QColor(255, 0, 0));
        btnTone55Hz->setPalette(pal);
        pnSweepFrqRange->hide();
    } else {
        btnTone55Hz->setText(Lines("Play 55Hz\r\nTone (off)"));
        btnTone55Hz->setPalette(QPalette());
        // The tone hid the frequency panel. ApplySettings decides whether the current page wants
        // it back, so Tone55On has to be cleared before this call.
        ApplySettings(nullptr);
    }
}

void TPlayLevelForm::LevelEditorChanged() {
    const ComprLevelSteps s = SnapComprLevels(ersStartDb->RealValue(), ersStepDb->RealValue());
    // The editors are rewritten only when snapping changed something; values that already fit do
    // not set them again from their own handler.
    if (s.Moved) {
        ersStepDb->SetRealValue(s.Step);
        ersStartDb->SetRealValue(s.Start);
    }
    ersStartDb->SetRealInc(s.Step);
    ApplySettings(nullptr);
}

// Carries the editors into the playback state and Run, corrects the band, and shows the panels
// that fit the page. "changed" names the control the user moved; null means a plain refresh, which
// never publishes a sweep.
void TPlayLevelForm::ApplySettings(QObject* changed) {
    if (closing_) return;
    PlayState& play = Playback();
    ERSPlayLevel->SetEnabled(cbEnable->isChecked());
    play.ComprStepSize.store(ersStepDb->RealValue());
    play.ComprStartLevel.store(ersStartDb->RealValue());

    // The result has two pairs: StartEdit and StopEdit go back into the editors, Start and Stop
    // are what the sweep and the run use. The limits depend on the current rate, so a refresh can
    // move a band that was valid before.
    const SweepBand band =
        ClampSweepBand(ersStartFreq->RealValue(), ersStopFreq->RealValue(), CurrentRate()->RateFactor);
    if (band.StartEdit != ersStartFreq->RealValue()) ersStartFreq->SetRealValue(band.StartEdit);
    if (band.StopEdit != ersStopFreq->RealValue()) ersStopFreq->SetRealValue(band.StopEdit);
    Run.StartFreq = band.Start;
    Run.StopFreq = band.Stop;

    // The panels the page uses: the test needs the sweep of the frequency-response page; the band
    // serves the sweeps of that page and of the distortion page.
    const int mode = static_cast<int>(play.MeasMode.load());
    // Without the link the stimulus is taken to be the sweep.
    const bool sweep = links_.FRStimulus ? links_.FRStimulus() == 1 : true;
    // With the test active, page 2 with the sweep shows both panels. Page 3 shows the band alone,
    // test or not, and page 2 with another stimulus shows neither. The 55 Hz tone hides the band
    // in each case.
    const bool both = CompressionTestActive && mode == 2 && sweep;
    const bool bandOnly = !both && ((mode == 2 && sweep) || mode == 3);
    pnCompTest->setVisible(both);
    pnSweepFrqRange->setVisible((both || bandOnly) && !play.Tone55On.load());
    // Runs after the visibility changes, so the window shrinks or grows to the panels now shown.
    adjustSize();

    // Asked for only while no folder is set, so a folder the user chose is not replaced by a later
    // refresh.
    if (Run.Folder.empty() && links_.AutoIncFolder) Run.Folder = links_.AutoIncFolder();
    stDir->setText(QString::fromStdString(Run.Folder));
    play.SweepFullBand.store(cbFullBand->isChecked());
    if (links_.mnCompression != nullptr) SetMenuCheckedSilently(links_.mnCompression, CompressionTestActive);
    Run.FullBand = cbFullBand->isChecked();

    const bool bandChange =
        changed != nullptr && (changed == ersStartFreq || changed == ersStopFreq || changed == cbFullBand);
    // With Full Band checked only the flag is stored and no band sweep is published; unchecking it
    // counts as a band change and publishes the band in the editors.
    if (!play.SweepFullBand.load() && !Devices().IsCalStationShown() && bandChange)
        PublishLevelSweep(band.Start, band.Stop, mode == 2);
}

void TPlayLevelForm::edBaseNameChange() {
    const std::string text = edBaseName->text().toStdString();
    const std::string problem = ComprBaseNameProblem(text);
    // A refused name is dropped from the editor and from Run together, so the two cannot differ.
    if (!problem.empty()) {
        ShowAppMessage(QString::fromStdString(problem));
        edBaseName->clear();
        Run.BaseName.clear();
        return;
    }
    Run.BaseName = text;
}

void TPlayLevelForm::btnSelDirClick() {
    const QString start = QString::fromStdString(Run.Folder);
    const QString chosen = links_.ChooseFolder
                               ? links_.ChooseFolder(start)
                               : ChooseFolderName(this, "Select the folder of the compression set", start);
    // A cancelled choice keeps the folder in use.
    if (chosen.isEmpty()) return;
    Run.Folder = chosen.toStdString();
    stDir->setText(chosen);
    WriteComprDir();
}

void TPlayLevelForm::WriteComprDir() {
    IniFile ini = host_.Settings();
    if (!ini.Path().empty()) ini.WriteString("FR", "ComprDir", Run.Folder);
}

// All checks and questions come before the run is set up: power, folder and name, the warning, the
// added curves, then old files of the same name. A No to either question returns before
// BeginComprRun and before any control is locked.
void TPlayLevelForm::btnStartClick() {
    if (running_) return;
    const std::string base = edBaseName->text().toStdString();
    std::string refusal = ComprStartRefusal(PowerConfigured, stDir->text().toStdString(), base);
    if (refusal.empty()) refusal = ComprBaseNameProblem(base);
    if (!refusal.empty()) {
        ShowAppMessage(QString::fromStdString(refusal));
        return;
    }
    if (WarningDue()) {
        if (links_.RunWarning) {
            links_.RunWarning();
        } else {
            TSPLWarningForm w(this);
            w.Acknowledged = [this] { AcknowledgeWarning(); };
            w.exec();
        }
    }
    // Clears the mark of an earlier halt; FinishRun saves nothing while it is set.
    Run.Halted = false;
    if (links_.AddedCurveCount && links_.AddedCurveCount() > 0) {
        if (AppMessageDlg(RemoveAddedCurvesText, MsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return;
        if (links_.RemoveAllAddedCurves) links_.RemoveAllAddedCurves();
    }
    Run.Folder = stDir->text().toStdString();
    Run.BaseName = base;
    const std::vector<std::string> old = ListCompressionSetFiles(Run.Folder, base);
    if (!old.empty()) {
        const QString q =
            QString("There are %1 files with that name base in the folder-- \r\n**Is it OK to delete them?**")
                .arg(old.size());
        if (AppMessageDlg(q, MsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes) return;
        DeleteCompressionSetFiles(Run.Folder, base);
    }

    PlayState& play = Playback();
    ERSPlayLevel->SetRealValue(play.ComprStartLevel.load());
    BeginComprRun(play, Run);
    // Set after BeginComprRun, so these values hold whatever that call put into Run.
    Run.CapturesPerLevel = 2;
    Run.FullBand = cbFullBand->isChecked();
    edBaseName->setEnabled(false);
    btnSelDir->setEnabled(false);
    btnHalt->setEnabled(true);
    btnStart->setText("*running*");
    // -1 stands for a power and load that give no voltage.
    Run.DriveVrms = DriveVrms(opto_->Watts(), opto_->Ohms()).value_or(-1.0);
    running_ = true;
    // Tag 1 makes the timer start the run when it fires. running_ is already set by then, since
    // LiveUpdate ignores curves without it.
    opto_->StartUnMute(1);
}

// Ends a run for whatever reason: true for the Halt button, false when the set is complete, the
// window hides or the plot button interrupts. The controls locked by btnStartClick are released
// here and nowhere else.
void TPlayLevelForm::btnHaltClick(bool byButton) {
    // A run that has not begun yet must not begin after the halt.
    if (opto_->UnMuteTag == 1) opto_->StopUnMute();
    PlayState& play = Playback();
    HaltComprRun(play, Run, byButton);
    btnHalt->setEnabled(false);
    btnStart->setText("START");
    // Back to the start level, so the next sound does not play at the level the run had reached.
    ERSPlayLevel->SetRealValue(play.ComprStartLevel.load());
    running_ = false;
    // Forced, and placed after the run state is cleared, so that the display and the output follow
    // the halted state.
    SyncSoundcardPlay(true);
    edBaseName->setEnabled(true);
    btnSelDir->setEnabled(true);
}

void TPlayLevelForm::ComprLevelMessage() {
    const double level = Playback().ComprLevel.load();
    // Play levels are 0 dB or lower; a positive value is no level and leaves the editor alone.
    if (level <= 0.0) ERSPlayLevel->SetRealValue(level);
}

// Takes in one drawn measurement. The first test drops updates outside a run and those in the
// pause before the timer starts it, when ComprState may still be 0.
void TPlayLevelForm::LiveUpdate(const LiveUpdateInfo& info) {
    if (!running_ || Playback().ComprState.load() == 0) return;
    // Only a drawn frequency response with its live curve (none while a waterfall is open) counts.
    if (info.MeasMode != 2 || info.FRLiveFreqs == nullptr || info.FRLiveFreqs->empty()) return;
    // FRLiveMag and FRLivePhase are used without a test of their own, so whoever fills the info
    // must set them along with FRLiveFreqs.
    const ComprHandOff r = ComprLiveStep(Playback(), Run, info.ImpulseFound, *info.FRLiveFreqs,
                                         *info.FRLiveMag, *info.FRLivePhase);
    if (r == ComprHandOff::Finished) FinishRun();
}

// Saves a complete, unhalted set, loads it back and shows it. Whatever happens on the way, the
// method ends in btnHaltClick, so a failed save also frees the controls.
void TPlayLevelForm::FinishRun() {
    if (!Run.Halted && Run.Set.size() > 3) {
        // The size test above guarantees that row 1 exists. The drive voltage is put into its
        // first element before saving, so it reaches the files with the data.
        Run.Set[1][0] = Run.DriveVrms;
        const std::string header =
            CompressionHeaderLine(Run.DriveVrms, cbFullBand->isChecked(), Run.StartFreq, Run.StopFreq);
        // The folder "sets" and the name "woofer" give "sets/woofer_" (with the platform's
        // separator), to which the member numbers are added.
        const std::string prefix = (std::filesystem::path(Run.Folder) / (Run.BaseName + "_")).string();
        if (!SaveCompressionFileSet(Run.Set, prefix, header)) {
            ShowAppMessage(QString::fromStdString(ComprSaveFailedText(Run.Folder)));
        } else {
            CompressionFileSet loaded;
            std::string message;
            // The set is read back from the first member, so what is shown is what the files hold.
            // The level count is tested only after a good load, and that test shows its own
            // message; the branch below reports load errors.
            if (LoadCompressionFileSet(CompressionMemberName(prefix, 1), loaded, message) &&
                !TooFewLevelsForAMap(loaded)) {
                CurrentSet = std::move(loaded);
                HaveSet = true;
                if (links_.LoadSetAsAddedCurves) links_.LoadSetAsAddedCurves(prefix);
                ShowCompressionView();
            } else if (!message.empty()) {
                ShowAppMessage(QString::fromStdString(message));
            }
        }
    }
    btnHaltClick(false);
}

// Tells the user itself when the set is too small, so a caller only has to stop on true.
bool TPlayLevelForm::TooFewLevelsForAMap(const CompressionFileSet& Set) {
    const int levels = CompressionSetLevels(Set.Set);
    if (levels >= ComprMapMinLevels) return false;
    ShowAppMessage(QString::fromUtf8(ComprTooFewLevelsText) + "\r\nThe set \"" +
                   QString::fromStdString(Set.BaseName) + "\" holds " + QString::number(levels) + ".");
    return true;
}

void TPlayLevelForm::ShowCompressionView() {
    if (links_.ShowCompressionView) links_.ShowCompressionView();
}

void TPlayLevelForm::CompplotClick() {
    // During a run the button halts it and plots nothing; a second click then asks for a file.
    if (running_) {
        btnHaltClick(false);
        return;
    }
    const QString folder = QString::fromStdString(Run.Folder);
    const QString file = links_.ChooseSetFile
                             ? links_.ChooseSetFile(folder)
                             : ChooseOpenFileName(this, "Select a file from the compression curve set",
                                                  "Frequency Response array files (*.frd *.FRD)", folder);
    if (file.isEmpty()) return;
    CompressionFileSet loaded;
    std::string message;
    // The set in use stays until the new one is read whole.
    if (!LoadCompressionFileSet(file.toStdString(), loaded, message)) {
        ShowAppMessage(QString::fromStdString(message));
        return;
    }
    // Nothing is asked (or removed) for a set that cannot make a map.
    if (TooFewLevelsForAMap(loaded)) return;
    CurrentSet = std::move(loaded);
    HaveSet = true;
    // Built from the chosen file's folder and the base name found by the loader, so any member of
    // the set can be picked.
    const std::string prefix =
        (std::filesystem::path(file.toStdString()).parent_path() / (CurrentSet.BaseName + "_")).string();
    if (links_.LoadSetAsAddedCurves) links_.LoadSetAsAddedCurves(prefix);
    ShowCompressionView();
}

// Everything the set-up must give back is recorded first, because the following lines change all
// of it: Full Band is forced on, play goes off, and hide() ends the compression view through
// hideEvent.
void TPlayLevelForm::btnConfigPwrClick() {
    opto_->OpenedWith = PowerSetupEntry{Devices().PlayEnabled.load(), host_.Running(), CompressionTestActive};
    opto_->SavedFullBand = cbFullBand->isChecked();
    opto_->SavedPlayLevel = ERSPlayLevel->RealValue();
    SetCheckBoxSilently(opto_->cbUse55, false);
    Playback().Use55HzTone.store(false);
    opto_->Configuring = true;
    cbFullBand->setChecked(true);
    // setChecked emits no clicked signal, so the new Full Band state has to be applied by hand.
    ApplySettings(cbFullBand);
    RunForPowerSetup();
    Devices().PlayEnabled.store(false);
    SyncSoundcardPlay(false);
    hide();
    opto_->ShowForSetup();
}

void TPlayLevelForm::btnCancelClick() {
    // The set-up is cancelled first; the compression view is then switched off, and the last call
    // hides its panel.
    opto_->btnCancelClick();
    CompressionViewOff();
    ApplySettings(nullptr);
}

// Leaves the panels as they are; callers follow up with ApplySettings, which reads the cleared
// flag.
void TPlayLevelForm::CompressionViewOff() {
    CompressionTestActive = false;
    if (links_.HideCompressionView) links_.HideCompressionView();
}

void TPlayLevelForm::mnCompressionClick() {
    CompressionTestActive = !CompressionTestActive;
    // The flag is toggled first because this call chooses the panels from it; they are right
    // before show() makes the window visible.
    ApplySettings(nullptr);
    if (CompressionTestActive) {
        if (links_.StopTofTracking) links_.StopTofTracking();
        show();
    }
    SyncSoundcardPlay(false);
    if (links_.mnCompression != nullptr) SetMenuCheckedSilently(links_.mnCompression, CompressionTestActive);
    if (CompressionTestActive && edBaseName->text().isEmpty()) edBaseName->setFocus();
    if (!CompressionTestActive && links_.HideCompressionView) links_.HideCompressionView();
    // Comes after SyncSoundcardPlay, which makes the run state follow the hold on play and could
    // otherwise undo this start.
    if (CompressionTestActive && !host_.Running()) host_.SetRunning(true);
}

void TPlayLevelForm::menuPlayLevelClick() {
    if (Devices().MicPresent.load()) {
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
}

// Like btnConfigPwrClick, but with Configuring false and without hiding this window or touching
// the 55 Hz choice of the set-up box.
void TPlayLevelForm::mSpkrPowerClick() {
    opto_->OpenedWith = PowerSetupEntry{Devices().PlayEnabled.load(), host_.Running(), CompressionTestActive};
    opto_->SavedFullBand = cbFullBand->isChecked();
    opto_->SavedPlayLevel = ERSPlayLevel->RealValue();
    opto_->Configuring = false;
    cbFullBand->setChecked(true);
    ApplySettings(cbFullBand);
    RunForPowerSetup();
    Devices().PlayEnabled.store(false);
    SyncSoundcardPlay(false);
    opto_->ShowForSetup();
}

void TPlayLevelForm::RunForPowerSetup() {
    if (host_.Running()) return;
    // The set-up plays through a running output; the result the operator kept by pausing stays on show
    // (nothing played with the sound off replaces it) until the set-up is done.
    host_.HoldShownResult(true);
    // The hold must be in place before the measurement runs, or a first new result could replace
    // the one kept on show.
    host_.SetRunning(true);
}

void TPlayLevelForm::GiveBackPlayState(const PowerSetupEntry& entry) {
    Devices().PlayEnabled.store(entry.PlayEnabled);
    SyncSoundcardPlay(false);
    // After the sync: it shows the run state that the hold on play asks for.
    if (!entry.Running) host_.SetRunning(false);
    // The hold is released last, once a measurement that was paused before has been paused again.
    EndPowerSetup();
}

void TPlayLevelForm::EndPowerSetup() {
    host_.HoldShownResult(false);
}

// The switch toggles when a microphone is present, the calibration station is shown or the board
// test is open. Otherwise a click can only turn play off, and it also releases the hold on play.
void TPlayLevelForm::PlaySoundcard1Click() {
    DeviceState& dev = Devices();
    if (dev.MicPresent.load() || dev.IsCalStationShown() || Playback().PSTFormShown.load()) {
        dev.PlayEnabled.store(!dev.PlayEnabled.load());
    } else {
        dev.PlayEnabled.store(false);
        Playback().PlayPaused.store(false);
    }
    SyncSoundcardPlay(false);
}

bool TPlayLevelForm::eventFilter(QObject* watched, QEvent* e) {
    // The label follows the button: while a run has btnSelDir disabled, a click on the folder name
    // does nothing either. The event is still passed on to the base class.
    if (watched == stDir && e->type() == QEvent::MouseButtonRelease && btnSelDir->isEnabled())
        btnSelDirClick();
    return QWidget::eventFilter(watched, e);
}

void TPlayLevelForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    Playback().PlayLevelFormVisible.store(true);
    if (!Activated) {
        Activated = true;
        ApplySettings(nullptr);
    }
}

// The run is halted before the view goes off and the tone stops. The last call is needed even
// though switching the tone off refreshes too, since the tone may not have been on.
void TPlayLevelForm::StopForHide() {
    if (running_) btnHaltClick(false);
    CompressionViewOff();
    if (Playback().Tone55On.load()) btnTone55HzClick(false);
    ApplySettings(nullptr);
}

void TPlayLevelForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    Playback().PlayLevelFormVisible.store(false);
    if (!closing_) StopForHide();
}

void TPlayLevelForm::closeEvent(QCloseEvent* e) {
    // The window is only hidden: it keeps its settings for the next time.
    e->ignore();
    // hide() leads to hideEvent, so closing the window also halts a run and stops the 55 Hz tone.
    hide();
}

} // namespace kel
