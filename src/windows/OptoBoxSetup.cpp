/*
 * Runs the dialog that turns a power and a speaker load into the voltage the amplifier should
 * show, then plays a sweep or tone at the matching level so the user can set the gain. Input
 * changes only refresh the voltage label; the sweep level is computed once, when playing starts.
 * Playback() and Devices() carry the gains and switches to the sound output, and play_ is the play
 * level window that receives the outcome. Done and Cancel both pass through StopSweep before
 * restoring that window: Done keeps the power text, while Cancel puts back the earlier state.
 */
#include "windows/OptoBoxSetup.h"

#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayLevel.h"
#include "io/DataMathText.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "windows/PlaySlider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace kel {

namespace {

// In StopSweep this becomes a gain of 10^(-100/20) = 0.00001, so the sweep gain rests at a tiny
// value rather than at exactly zero.
constexpr double SilentSweepDB = -100.0;

QString SI4(double x) {
    std::string s;
    FormatSI4(s, x);
    return QString::fromStdString(s);
}

} // namespace

// The play level window is held by reference and must outlive this dialog. Both connected handlers
// and the click methods use it or the widgets made here.
TOptoBoxForm::TOptoBoxForm(TPlayLevelForm& playLevel, QWidget* parent)
    : QDialog(parent, Qt::Dialog), play_(playLevel) {
    setObjectName("OptoBoxForm");
    setWindowTitle("Adjust Amplifier Volume Gain for Power Level");
    auto* lay = new QVBoxLayout(this);

    auto* power = new QGridLayout();
    ersWatts = new TEditRealSpin(this);
    ersWatts->setObjectName("ersWatts");
    ersWatts->SetUnits("W");
    ersWatts->SetMinValue(MinDrivePowerWatts);
    ersWatts->SetMaxValue(10000.0);
    ersWatts->SetStepMode(sm125);
    ersWatts->SetRealValue(1.0);
    QFont bold = ersWatts->EditReal()->font();
    bold.setBold(true);
    bold.setPointSize(13);
    ersWatts->EditReal()->setFont(bold);
    ersWatts->setMinimumWidth(120);
    ersWatts->setMinimumHeight(QFontMetrics(bold).height() + 10);
    // PowerChanged reads rb8ohm and writes lbVoltage, which do not exist yet at this point.
    // Nothing before their creation may change the power once this handler is attached; the call
    // at the end of the constructor fills the label for the first time.
    ersWatts->EditReal()->OnValChange = [this](TEditReal*, double) { PowerChanged(); };
    power->addWidget(new QLabel("Maximum power:", this), 0, 0);
    power->addWidget(ersWatts, 0, 1);

    auto* load = new QGroupBox("Speaker load", this);
    auto* loadLay = new QHBoxLayout(load);
    rb8ohm = new QRadioButton("8 Ohm", load);
    rb8ohm->setObjectName("rb8ohm");
    rb4ohm = new QRadioButton("4 Ohm", load);
    rb4ohm->setObjectName("rb4ohm");
    rb8ohm->setChecked(true);
    loadLay->addWidget(rb8ohm);
    loadLay->addWidget(rb4ohm);
    power->addWidget(load, 1, 0, 1, 2);

    auto* sw = new QGroupBox("Drive switch position", this);
    auto* swLay = new QHBoxLayout(sw);
    rb141 = new QRadioButton("1.41V", sw);
    rb141->setObjectName("rb141");
    rb283 = new QRadioButton("2.83V", sw);
    rb283->setObjectName("rb283");
    rb283->setChecked(true);
    swLay->addWidget(rb141);
    swLay->addWidget(rb283);
    power->addWidget(sw, 2, 0, 1, 2);

    lbVoltage = new QLabel(this);
    lbVoltage->setObjectName("lbVoltage");
    QFont big = lbVoltage->font();
    big.setPointSize(14);
    big.setBold(true);
    lbVoltage->setFont(big);
    power->addWidget(new QLabel("Set the amplifier to read:", this), 3, 0);
    power->addWidget(lbVoltage, 3, 1);

    ersDbTrim = new TEditRealSpin(this);
    ersDbTrim->setObjectName("ersDbTrim");
    ersDbTrim->SetUnits("dB");
    ersDbTrim->SetEngUnits(false);
    ersDbTrim->SetMinValue(-20.0);
    ersDbTrim->SetMaxValue(20.0);
    ersDbTrim->SetStepMode(smReal);
    ersDbTrim->SetRealInc(0.25);
    ersDbTrim->SetRealValue(0.0);
    power->addWidget(new QLabel("Drive Trim Control Setting", this), 4, 0);
    power->addWidget(ersDbTrim, 4, 1);
    lay->addLayout(power);

    cbUse55 = new QCheckBox("use 55Hz tone", this);
    cbUse55->setObjectName("cbUse55");
    lay->addWidget(cbUse55);

    auto* buttons = new QHBoxLayout();
    btnPlaySweep = new QPushButton("Play Level Sweep", this);
    btnPlaySweep->setObjectName("btnPlaySweep");
    btnDone = new QPushButton("Done", this);
    btnDone->setObjectName("btnDone");
    btnDone->hide();
    btnCancel = new QPushButton("cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnSCset = new QPushButton("Soundcard Settings", this);
    btnSCset->setObjectName("btnSCset");
    for (QPushButton* b : {btnPlaySweep, btnDone, btnCancel, btnSCset}) {
        // Without this, Enter in one of the number fields could press a button of the dialog, for
        // example start the sweep.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);

    UnMuteTimer = new QTimer(this);
    UnMuteTimer->setObjectName("UnMuteTimer");
    UnMuteTimer->setSingleShot(true);
    UnMuteTimer->setInterval(UnMuteDelayMs);

    // The two radio buttons of a group box exclude each other, so one button's toggled signal
    // reports a change in either direction.
    connect(rb8ohm, &QRadioButton::toggled, this, [this] { PowerChanged(); });
    connect(rb141, &QRadioButton::toggled, this, [this] { PowerChanged(); });
    connect(cbUse55, &QCheckBox::toggled, this, [this](bool on) {
        Playback().Use55HzTone.store(on);
        // A running sweep keeps its playing caption; StopSweep later picks the caption from the
        // checkbox.
        if (!SweepPlaying) btnPlaySweep->setText(on ? "Play 55Hz Tone" : "Play Level Sweep");
    });
    connect(btnPlaySweep, &QPushButton::clicked, this, [this] { btnPlaySweepClick(); });
    connect(btnDone, &QPushButton::clicked, this, [this] { btnDoneClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnSCset, &QPushButton::clicked, this, [this] {
        if (OpenSoundcardSettings) OpenSoundcardSettings();
    });
    connect(UnMuteTimer, &QTimer::timeout, this, [this] { UnMuteTimerTimer(); });
    PowerChanged();
}

double TOptoBoxForm::Watts() const {
    return ersWatts->RealValue();
}

int TOptoBoxForm::Ohms() const {
    return rb8ohm->isChecked() ? 8 : 4;
}

// An empty result from DriveVrms is shown as dashes, so no stale voltage stays beside a power that
// gives none.
void TOptoBoxForm::PowerChanged() {
    const std::optional<double> v = DriveVrms(Watts(), Ohms());
    lbVoltage->setText(v ? SI4(*v) + " Vrms" : QStringLiteral("-- Vrms"));
}

// The same button starts and stops: a click while playing only runs StopSweep. The power, load and
// switch inputs are locked during play because the level is computed from them once, and Done
// reads the power and load again for its report.
void TOptoBoxForm::btnPlaySweepClick() {
    if (SweepPlaying) {
        StopSweep();
        return;
    }
    // A power the level cannot be computed for plays nothing (never an infinite gain).
    const std::optional<double> level = PowerSweepLevelDB(Watts(), Ohms(), rb141->isChecked());
    if (!level) {
        ShowAppMessage("The power must be above 0 Watts.");
        return;
    }
    SweepPlaying = true;
    btnPlaySweep->setText("--  PLAYING --");
    btnDone->show();
    for (QWidget* w : std::initializer_list<QWidget*>{ersWatts, rb8ohm, rb4ohm, rb141, rb283})
        w->setEnabled(false);
    const bool playing = play_.SyncSoundcardPlay(false);
    // The safe level is set even when the output already plays, so the sweep never plays at the
    // normal play level.
    PlayState& p = Playback();
    // A trim left by an earlier Done would shift the level, so the sweep runs with a trim gain of
    // 1.
    p.DriveTrimGain.store(1.0);
    SweepLevelDB = *level;
    // The gain is stored before the sweep is switched on, so the sweep cannot start with the
    // previous gain. A level of -20 dB gives 10^(-20/20) = 0.1.
    p.PowerSweepGain.store(std::pow(10.0, SweepLevelDB / 20.0));
    p.PowerSweepOn.store(true);
    // When the output was not playing, it is enabled by the timer after UnMuteDelayMs, by which
    // time the sweep gain is already in place.
    if (!playing) StartUnMute(0);
}

// Cancel calls this even when no sweep ran, so each step must stay harmless when repeated. The
// output is disabled first, and the gain is lowered before the sweep switch is cleared.
void TOptoBoxForm::StopSweep() {
    Devices().PlayEnabled.store(false);
    play_.SyncSoundcardPlay(true);
    SweepPlaying = false;
    btnPlaySweep->setText(cbUse55->isChecked() ? "Play 55Hz Tone" : "Play Level Sweep");
    btnDone->hide();
    SweepLevelDB = SilentSweepDB;
    Playback().PowerSweepGain.store(std::pow(10.0, SilentSweepDB / 20.0));
    Playback().PowerSweepOn.store(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ersWatts, rb8ohm, rb4ohm, rb141, rb283})
        w->setEnabled(true);
}

// Ends in one of two ways. With Configuring set, the saved play level returns, the play level
// window is shown and the output stays disabled. Otherwise the level becomes 0 and the user is
// asked whether to enable the output. Dropping OpenedWith first means a later Cancel has no old
// state to give back.
void TOptoBoxForm::btnDoneClick() {
    OpenedWith.reset();
    play_.EndPowerSetup();
    const QString text = "Max Power Level:\n" + lbVoltage->text() + " " + SI4(Watts()) + " Watts at " +
                         (Ohms() == 8 ? "8" : "4") + "Ohms";
    play_.Label8->setText(text);
    play_.PowerConfigured = Configuring;
    StopSweep();
    play_.cbFullBand->setChecked(SavedFullBand);
    play_.ERSPlayLevel->SetRealValue(Configuring ? SavedPlayLevel : 0.0);
    play_.PlayLevelChanged();
    play_.CompressionTestActive = true;
    play_.ApplySettings(play_.cbFullBand);
    if (Configuring) play_.show();
    // The trim is applied with its sign reversed: a setting of +6 dB gives a gain of about 0.5,
    // and -6 dB about 2.
    Playback().DriveTrimGain.store(std::pow(10.0, -ersDbTrim->RealValue() / 20.0));
    accept();
    if (Configuring) {
        Devices().PlayEnabled.store(false);
        play_.SyncSoundcardPlay(true);
    } else if (AppMessageDlg(EnableOutputNowText, MsgDlgType::mtConfirmation, mbYes | mbNo, 0) == mrYes) {
        StartUnMute(0);
    }
    Playback().Use55HzTone.store(false);
    SetCheckBoxSilently(cbUse55, false);
}

void TOptoBoxForm::btnCancelClick() {
    // The entry is taken out and the member emptied in one step, so a second Cancel cannot give
    // the same state back twice.
    const std::optional<PowerSetupEntry> entry = std::exchange(OpenedWith, std::nullopt);
    btnDone->hide();
    Playback().Use55HzTone.store(false);
    // Cleared before StopSweep, which reads the checkbox to choose the button caption.
    SetCheckBoxSilently(cbUse55, false);
    StopSweep();
    play_.cbFullBand->setChecked(SavedFullBand);
    play_.ERSPlayLevel->SetRealValue(SavedPlayLevel);
    play_.PlayLevelChanged();
    play_.Label8->setText(QString::fromLatin1(PowerNotConfiguredLabel).replace("\r\n", "\n"));
    play_.PowerConfigured = false;
    // The set-up is left as if it had not been opened: the compression panel and the sound as they were.
    if (entry) play_.CompressionTestActive = entry->CompressionView;
    play_.ApplySettings(play_.cbFullBand);
    play_.show();
    if (isVisible()) QDialog::reject();
    // Comes last, after StopSweep has disabled the output and ApplySettings has run, so that the
    // state from before the set-up has the final word.
    if (entry) play_.GiveBackPlayState(*entry);
}

// Starting again while the timer runs restarts the full delay, and the latest tag replaces the
// earlier one.
void TOptoBoxForm::StartUnMute(int tag) {
    UnMuteTag = tag;
    UnMuteTimer->start();
}

void TOptoBoxForm::StopUnMute() {
    UnMuteTimer->stop();
    UnMuteTag = 0;
}

void TOptoBoxForm::UnMuteTimerTimer() {
    UnMuteTimer->stop();
    // Tag 1 also sets ComprState, before the output is enabled; tag 0, which the sweep and Done
    // use, enables the output alone.
    if (UnMuteTag == 1) Playback().ComprState.store(1);
    UnMuteTag = 0;
    Devices().PlayEnabled.store(true);
    play_.SyncSoundcardPlay(false);
}

void TOptoBoxForm::ShowForSetup() {
    // Done clears the checkbox after StopSweep has chosen the caption, so the caption is brought
    // into line again on opening.
    btnPlaySweep->setText(cbUse55->isChecked() ? "Play 55Hz Tone" : "Play Level Sweep");
    btnDone->hide();
    if (RunModal)
        RunModal(*this);
    else
        exec();
}

void TOptoBoxForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Playback().OptoBoxVisible.store(true);
    // The trim is zeroed on the first showing only; later openings keep what the user entered.
    if (!shownOnce_) {
        shownOnce_ = true;
        ersDbTrim->SetRealValue(0.0);
    }
}

void TOptoBoxForm::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    Playback().OptoBoxVisible.store(false);
    // Clearing the flag here covers each way of hiding the dialog, so the 55 Hz choice does not
    // outlast it in the playback state.
    Playback().Use55HzTone.store(false);
}

} // namespace kel
