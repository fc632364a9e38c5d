/*
 * Drives a production test window that picks the output gain for a test tone or for high and low
 * sweeps, and colours a verdict from the measured photo pulse. The controls write straight into
 * the playback and device state. An engine message notes the level of the coming sweep,
 * tColorDelay applies it a little later, and tReadPhotoIntensity polls the pulse and judges it. A
 * pulse whose capture began before freshFrom_ is ignored. The first show must load the settings
 * and the timer intervals before tColorDelay starts, and closing the window ends the program
 * through the links.
 */
#include "windows/PSTUnit.h"

#include "dsp/RateConfig.h"
#include "engine/EngineHost.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "features/FeatureHost.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/WholeSpinBox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kel {

namespace {

// An invalid colour means back to normal: the fill is switched off and the default palette
// replaces the one just set, so Paint(w, QColor()) clears an earlier red, green or verdict
// background.
void Paint(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Button, c);
    w->setPalette(pal);
    w->setAutoFillBackground(c.isValid());
    if (!c.isValid()) w->setPalette(QPalette());
}

} // namespace

// The editors get their values before their change handlers are attached, so building the window
// with 700 and 60 writes nothing to the settings file. The stored values arrive with the first
// show.
TPSTform::TPSTform(FeatureHost& host, PSTLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), links_(std::move(links)) {
    setObjectName("PSTform");
    setWindowTitle(PSTCaption);
    auto* col = new QVBoxLayout(this);

    rgFunction = new QGroupBox("Signal", this);
    auto* f = new QVBoxLayout(rgFunction);
    const char* items[3] = {"Set Test Tone Level", "Sweep Select", "Alternate Sweeps"};
    for (int i = 0; i < 3; ++i) {
        rbFunction[i] = new QRadioButton(items[i], rgFunction);
        f->addWidget(rbFunction[i]);
        // Qt emits clicked for the user's click but not for setChecked, so code that moves the
        // selection has to call rgFunctionClick itself, as SetFunction does.
        connect(rbFunction[i], &QRadioButton::clicked, this, [this] { rgFunctionClick(); });
    }
    rbFunction[0]->setChecked(true);
    col->addWidget(rgFunction);

    pTone = new QGroupBox("Test tone level", this);
    auto* t = new QHBoxLayout(pTone);
    ersToneLevel = new TEditRealSpin(pTone);
    ersToneLevel->setObjectName("ersToneLevel");
    ersToneLevel->SetIntOnly(true);
    ersToneLevel->SetMinValue(0.0);
    ersToneLevel->SetMaxValue(1000.0);
    ersToneLevel->SetRealValue(700.0);
    QFont big = ersToneLevel->font();
    big.setPointSize(24);
    ersToneLevel->setFont(big);
    ersToneLevel->setFixedHeight(48);
    t->addWidget(ersToneLevel);
    col->addWidget(pTone);

    pSweep = new QWidget(this);
    auto* s = new QHBoxLayout(pSweep);
    pRed = new QPushButton("High Sweep", pSweep);
    pGreen = new QPushButton("Low Sweep", pSweep);
    for (QPushButton* b : {pRed, pGreen}) {
        b->setMinimumHeight(60);
        b->setFlat(true);
        b->setAutoFillBackground(true);
        b->setFocusPolicy(Qt::NoFocus);
        s->addWidget(b);
    }
    connect(pRed, &QPushButton::clicked, this, [this] {
        if (Function() == 1) SelectSweep(true);
    });
    connect(pGreen, &QPushButton::clicked, this, [this] {
        if (Function() == 1) SelectSweep(false);
    });
    col->addWidget(pSweep);

    auto* judge = new QGridLayout;
    pPhotoLevel = new QLabel("--", this);
    pPhotoLevel->setObjectName("pPhotoLevel");
    pPhotoLevel->setAlignment(Qt::AlignCenter);
    pPhotoLevel->setMinimumHeight(40);
    QFont bold = pPhotoLevel->font();
    bold.setBold(true);
    bold.setPointSize(14);
    pPhotoLevel->setFont(bold);
    Label2 = new QLabel("last intensity = ", this);
    seThresh = new WholeSpinBox(this);
    seThresh->setObjectName("seThresh");
    seThresh->setRange(0, 120);
    seThresh->setValue(60);
    seThresh->setSuffix(" dB");
    judge->addWidget(pPhotoLevel, 0, 0, 1, 2);
    judge->addWidget(Label2, 1, 0);
    judge->addWidget(new QLabel("pass threshold:", this), 2, 0);
    judge->addWidget(seThresh, 2, 1);
    col->addLayout(judge);
    cbEnableSignal = new QCheckBox("Enable Signal", this);
    col->addWidget(cbEnableSignal);

    tColorDelay = new QTimer(this);
    tReadPhotoIntensity = new QTimer(this);
    connect(tColorDelay, &QTimer::timeout, this, [this] { tColorDelayTimer(); });
    connect(tReadPhotoIntensity, &QTimer::timeout, this, [this] { tReadPhotoIntensityTimer(); });
    ersToneLevel->EditReal()->OnValChange = [this](TEditReal*, double) { ToneLevelChanged(); };
    connect(seThresh, &QSpinBox::valueChanged, this, [this] { ThreshChanged(); });
    connect(cbEnableSignal, &QCheckBox::clicked, this, [this] { cbEnableSignalClick(); });

    host_.OnEngineMessage(EngineEvent::PstNextSweep, [this](const EngineMessage& m) { NextSweepMessage(m); });
    // A pass that began before freshFrom_ counts as no result. With freshFrom_ at 48000, a capture
    // begun at frame 47999 is dropped and one begun at 48000 is used.
    PulseLevel = [this]() -> std::optional<double> {
        const auto fr = host_.Results().Latest<FrequencyResponseResult>();
        if (!fr || fr->CaptureStart < freshFrom_) return std::nullopt;
        return fr->PhotoLevel;
    };
    // Matches the 700 put into the tone editor above, so Gains agrees with the editor before
    // ToneLevelChanged first runs.
    Gains = PSTGainsOf(700.0);
    resize(420, 460);
}

TPSTform::~TPSTform() {
    Playback().PSTFormShown.store(false);
}

int TPSTform::Function() const {
    for (int i = 0; i < 3; ++i)
        if (rbFunction[i]->isChecked()) return i;
    return 0;
}

// Out-of-range values go to the nearest function: -1 selects 0 and 5 selects 2.
void TPSTform::SetFunction(int f) {
    rbFunction[std::clamp(f, 0, 2)]->setChecked(true);
    rgFunctionClick();
}

// Only function 0 sets the play gain here. In functions 1 and 2 the gain stays as it was until
// SelectSweep stores the high or the low one, after a button click or from tColorDelayTimer.
void TPSTform::rgFunctionClick() {
    const int f = Function();
    PlayState& play = Playback();
    play.PSTFunction.store(f);
    pTone->setVisible(f == 0);
    pSweep->setVisible(f != 0);
    if (f == 0) {
        Paint(pRed, QColor());
        Paint(pGreen, QColor());
        play.PlayLevelGain.store(Gains.Tone);
    }
    pRed->setEnabled(f == 1);
    pGreen->setEnabled(f == 1);
}

// Derives the tone, high and low gains from one level and publishes all three, then puts the
// output on the tone gain whichever function is selected; the next SelectSweep moves it back to a
// sweep gain.
void TPSTform::ToneLevelChanged() {
    const double v = ersToneLevel->RealValue();
    // reading_ is set while the first show loads the file, so a value just read is not written
    // back.
    if (!reading_) WritePSTToneLevel(PSTFilePath(), v);
    if (links_.SetMute) links_.SetMute(false);
    Gains = PSTGainsOf(v);
    Playback().PSTHighGain.store(Gains.High);
    Playback().PSTLowGain.store(Gains.Low);
    Playback().PlayLevelGain.store(Gains.Tone);
}

void TPSTform::ThreshChanged() {
    if (!reading_) WritePSTThreshLevel(PSTFilePath(), seThresh->value());
}

// Colour, the PSTHigh flag and the gain change together here. The verdict timer reads PSTHigh to
// know which sweep it judges, so the flag must match the gain that plays.
void TPSTform::SelectSweep(bool high) {
    PlayState& play = Playback();
    play.PSTHigh.store(high);
    Paint(pRed, high ? QColor(0xFF, 0x00, 0x00) : QColor());
    Paint(pGreen, high ? QColor() : QColor(0x00, 0xFF, 0x00));
    play.PlayLevelGain.store(high ? Gains.High : Gains.Low);
}

void TPSTform::tColorDelayTimer() {
    // Stopping the timer in its own handler makes it fire once for each start; otherwise it would
    // select the sweep again at every interval.
    tColorDelay->stop();
    SelectSweep(PSTNextHigh);
    if (links_.SetMute) links_.SetMute(false);
    // Applies the check box again although nobody clicked it, so that the pause and play switches
    // agree with it once the output is un-muted.
    cbEnableSignalClick();
}

void TPSTform::ShowNoVerdict() {
    Paint(pPhotoLevel, QColor());
    pPhotoLevel->setText("--");
    Label2->setText("last intensity = ");
}

// Runs at every tick, in three cases: no usable pulse in a sweep function clears the panel, a
// verdict that is not to be shown clears the colour and text but keeps the last intensity, and the
// rest are painted as pass or fail.
void TPSTform::tReadPhotoIntensityTimer() {
    const std::optional<double> pulse = signalOn_ && PulseLevel ? PulseLevel() : std::nullopt;
    // With the signal off there is no board to judge; after it comes on, only a pass measured since.
    if (Function() != 0 && !pulse) {
        ShowNoVerdict();
        return;
    }
    // Function 0 can get here without a pulse; it then passes -1, the value that also means none
    // was found.
    const PSTVerdict v =
        PSTIntensity(Function(), pulse.value_or(-1.0), Playback().PSTHigh.load(), seThresh->value());
    if (!v.Shown) {
        Paint(pPhotoLevel, QColor());
        pPhotoLevel->setText("--");
        return;
    }
    if (v.HaveLevel) Label2->setText("last intensity = " + QString::number(v.LevelDB));
    Paint(pPhotoLevel, v.Pass ? QColor(0x00, 0xFF, 0xFF) : QColor(0xFF, 0xFF, 0x00));
    pPhotoLevel->setText(v.Pass ? IntensityPassText : IntensityFailText);
}

// Besides the user's click, tColorDelayTimer calls this after each delay. With an unchanged check
// box the fresh-capture limit and the verdict stay, and only the switches are stored again.
void TPSTform::cbEnableSignalClick() {
    const bool on = cbEnableSignal->isChecked();
    // A pulse measured before the signal came on says nothing of the board.
    if (on && !signalOn_) freshFrom_ = Capture().FreshCaptureFrom();
    // The verdict and the value end with the signal, and an old one does not greet a new signal.
    if (on != signalOn_) ShowNoVerdict();
    // Must follow the two comparisons above, which need the previous state to see the signal come
    // on or go off.
    signalOn_ = on;
    Playback().PlayPaused.store(!on);
    Devices().PlayEnabled.store(on);
    if (links_.SyncSoundcardPlay) links_.SyncSoundcardPlay(true);
}

void TPSTform::NextSweepMessage(const EngineMessage& m) {
    if (!isVisible()) return;
    // Only remembers the level: an LParam of 1 means high next, 0 means low. The gain moves when
    // tColorDelay fires.
    PSTNextHigh = m.lParam > 0;
    // Starting a timer that already runs begins its interval again, so after two quick messages
    // only the level of the later one is applied.
    tColorDelay->start();
}

void TPSTform::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    Playback().PSTFormShown.store(true);
    if (!shownOnce_) {
        shownOnce_ = true;
        const RateSnapshot rc = CurrentRate();
        Playback().PSTToneTable.store(std::make_shared<const DataArray>(PSTToneTable(rc->SampleRate)));
        if (links_.SetMute) links_.SetMute(true);
        const std::filesystem::path ini = PSTFilePath();
        if (ini.empty()) ShowAppMessage(PSTIniErrorText);
        const PSTSettings s = ReadPSTSettings(ini);
        // Guards the handlers called by the next lines: ToneLevelChanged and ThreshChanged still
        // run, but leave the file alone.
        reading_ = true;
        ersToneLevel->SetRealValue(s.ToneLevel);
        ToneLevelChanged();
        seThresh->setValue(s.ThreshLevel);
        reading_ = false;
        const int interval = PSTColorDelayMs(rc->OutBufferLast);
        tColorDelay->setInterval(interval);
        tReadPhotoIntensity->setInterval(interval);
        tReadPhotoIntensity->start();
        if (links_.PhotosyncOn) links_.PhotosyncOn();
        rgFunctionClick();
    }
    // Done on the first activation alone; showing the window again later keeps the chosen function
    // and the capture limit.
    if (!Activated) {
        Activated = true;
        // Only what is measured from now on is judged: a pulse of an earlier pass is no verdict.
        freshFrom_ = Capture().FreshCaptureFrom();
        // The main window goes out of sight (hidden: a window cannot be parked off screen everywhere).
        if (links_.HideMainWindow) links_.HideMainWindow();
        // Needs the interval set above. Its first tick selects the sweep in PSTNextHigh, which is
        // low until a message says otherwise.
        tColorDelay->start();
        Playback().PlayLevelGain.store(Gains.Tone);
        SetFunction(2);
    }
}

void TPSTform::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    Playback().PSTFormShown.store(false);
}

void TPSTform::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // Both timers stop before the program is told to end, so no tick changes the output or the
    // panel during the shutdown.
    tReadPhotoIntensity->stop();
    tColorDelay->stop();
    Playback().PSTFormShown.store(false);
    if (links_.HideMainWindow) links_.HideMainWindow();
    if (links_.EndProgram) links_.EndProgram();
}

} // namespace kel
