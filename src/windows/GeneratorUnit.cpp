/*
 * Builds the tone controls from the values held by the shared stimulus generator and stores the
 * user's changes back there, so the window keeps no second copy of the settings. Frequencies pass
 * through the two FreqChanged methods, which clamp them to the shared GenToneFreqLimit.
 * ApplyRateLimit sets that limit and runs at every show, before the window appears. The play box
 * takes another path: a click goes to the play level window, and showEvent reads the resulting
 * state back from the device state.
 */
#include "windows/GeneratorUnit.h"

#include "dsp/RateConfig.h"
#include "engine/devices/DeviceState.h"
#include "engine/stimuli/StimulusState.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "windows/PlaySlider.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// The 20000 Hz maximum is only a starting value: ApplyRateLimit replaces it for the current rate
// when the window is shown.
TEditRealSpin* NewFreqSpin(QWidget* parent, const char* name, double value) {
    auto* s = new TEditRealSpin(parent);
    s->setObjectName(name);
    s->SetUnits("Hz");
    s->SetEngUnits(true);
    s->SetMinValue(1.0);
    s->SetMaxValue(20000.0);
    s->SetRealValue(value);
    s->setMinimumWidth(120);
    return s;
}

} // namespace

TGeneratorForm::TGeneratorForm(FeatureHost& host, TPlayLevelForm* playLevel, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), playLevel_(playLevel) {
    setObjectName("GeneratorForm");
    setWindowTitle("signal generator");
    Build();
    // Must follow Build, which creates cbEnable.
    if (playLevel_ != nullptr) playLevel_->RegisterPlayBox(cbEnable);
}

void TGeneratorForm::Build() {
    SignalGenerator& gen = Stimulus().generator;
    auto* lay = new QVBoxLayout(this);

    auto* tone1 = new QGroupBox("Tone 1", this);
    tone1->setObjectName("gbTone1");
    auto* t1 = new QGridLayout(tone1);
    cbEnableTone1 = new QCheckBox("enabled", tone1);
    cbEnableTone1->setObjectName("cbEnableTone1");
    cbEnableTone1->setChecked(gen.GenTone1On.load());
    auto* type = new QGroupBox(tone1);
    type->setObjectName("rgTone1Type");
    auto* typeRow = new QHBoxLayout(type);
    // Sharing one parent makes the two radio buttons exclusive in Qt. A stored type other than 1
    // shows as Sine.
    rbSine = new QRadioButton("Sine", type);
    rbSine->setObjectName("rbSine");
    rbSquare = new QRadioButton("Square", type);
    rbSquare->setObjectName("rbSquare");
    (gen.GenTone1Type.load() == 1 ? rbSquare : rbSine)->setChecked(true);
    typeRow->addWidget(rbSine);
    typeRow->addWidget(rbSquare);
    ersTone1Freq = NewFreqSpin(tone1, "ersTone1Freq", gen.GenTone1Freq.load());
    t1->addWidget(cbEnableTone1, 0, 0);
    t1->addWidget(type, 0, 1);
    t1->addWidget(new QLabel("frequency", tone1), 1, 0);
    t1->addWidget(ersTone1Freq, 1, 1);
    lay->addWidget(tone1);

    auto* tone2 = new QGroupBox("Tone 2 (sine)", this);
    tone2->setObjectName("gbTone2");
    auto* t2 = new QGridLayout(tone2);
    cbEnableTone2 = new QCheckBox("enabled", tone2);
    cbEnableTone2->setObjectName("cbEnableTone2");
    cbEnableTone2->setChecked(gen.GenTone2On.load());
    ersTone2Freq = NewFreqSpin(tone2, "ersTone2Freq", gen.GenTone2Freq.load());
    ersTone2Level = new TEditRealSpin(tone2);
    ersTone2Level->setObjectName("ersTone2Level");
    ersTone2Level->SetUnits("dB");
    ersTone2Level->SetEngUnits(false);
    ersTone2Level->SetMinValue(-100.0);
    ersTone2Level->SetMaxValue(0.0);
    ersTone2Level->SetStepMode(smReal);
    ersTone2Level->SetRealInc(1.0);
    // Linear gain to decibels: 0.5 shows as about -6 dB. The floor of 1e-5 equals the entry's -100
    // dB minimum and keeps a gain of zero away from the logarithm.
    ersTone2Level->SetRealValue(20.0 * std::log10(std::max(gen.GenTone2Gain.load(), 1e-5)));
    t2->addWidget(cbEnableTone2, 0, 0);
    t2->addWidget(new QLabel("frequency", tone2), 1, 0);
    t2->addWidget(ersTone2Freq, 1, 1);
    t2->addWidget(new QLabel("relative level", tone2), 2, 0);
    t2->addWidget(ersTone2Level, 2, 1);
    lay->addWidget(tone2);

    auto* bottom = new QHBoxLayout();
    cbEnable = new QCheckBox("Play sound from soundcard", this);
    cbEnable->setObjectName("cbEnable");
    btnClose = new QPushButton("Hide", this);
    btnClose->setObjectName("btnClose");
    bottom->addWidget(cbEnable);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    lay->addLayout(bottom);

    // The clicked signal comes from the user's action, not from setChecked, so code that changes
    // these boxes must store the generator setting itself, as SwitchTonesOff does.
    connect(cbEnableTone1, &QCheckBox::clicked, this,
            [](bool on) { Stimulus().generator.GenTone1On.store(on); });
    connect(cbEnableTone2, &QCheckBox::clicked, this,
            [](bool on) { Stimulus().generator.GenTone2On.store(on); });
    connect(rbSine, &QRadioButton::clicked, this, [] { Stimulus().generator.GenTone1Type.store(0); });
    connect(rbSquare, &QRadioButton::clicked, this, [] { Stimulus().generator.GenTone1Type.store(1); });
    ersTone1Freq->EditReal()->OnValChange = [this](TEditReal*, double) { Tone1FreqChanged(); };
    ersTone2Freq->EditReal()->OnValChange = [this](TEditReal*, double) { Tone2FreqChanged(); };
    ersTone2Level->EditReal()->OnValChange = [this](TEditReal*, double) {
        // Inverse of the conversion in Build: -20 dB stores 0.1, and the lowest setting, -100 dB,
        // stores 1e-5 rather than zero.
        Stimulus().generator.GenTone2Gain.store(std::pow(10.0, ersTone2Level->RealValue() / 20.0));
    };
    // The main window's play toggle: it flips the play state and every play box follows.
    connect(cbEnable, &QCheckBox::clicked, this, [this] {
        if (playLevel_ != nullptr) playLevel_->PlaySoundcard1Click();
    });
    // close() hides the window without deleting it, as Qt::WA_DeleteOnClose is not set here, so
    // activated_ and the entries last until the next show.
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
}

// With a limit of 20000, an entry of 30000 is rewritten and stored as 20000. The entry is written
// only when clamping changed it, so a repeated notification finds nothing to correct. std::clamp
// needs a limit of at least 1.
void TGeneratorForm::Tone1FreqChanged() {
    const double limit = Stimulus().generator.GenToneFreqLimit.load();
    const double f = std::clamp(ersTone1Freq->RealValue(), 1.0, limit);
    if (f != ersTone1Freq->RealValue()) ersTone1Freq->SetRealValue(f);
    Stimulus().generator.GenTone1Freq.store(f);
}

void TGeneratorForm::Tone2FreqChanged() {
    const double limit = Stimulus().generator.GenToneFreqLimit.load();
    const double f = std::clamp(ersTone2Freq->RealValue(), 1.0, limit);
    if (f != ersTone2Freq->RealValue()) ersTone2Freq->SetRealValue(f);
    Stimulus().generator.GenTone2Freq.store(f);
}

void TGeneratorForm::ApplyRateLimit() {
    // A rate factor below 1 counts as 1, so the limit never falls under 20000 Hz; a factor of 2
    // gives 40000 Hz.
    const double limit = 20000.0 * std::max(1, CurrentRate()->RateFactor);
    Stimulus().generator.GenToneFreqLimit.store(limit);
    for (TEditRealSpin* s : {ersTone1Freq, ersTone2Freq}) s->SetMaxValue(limit);
    // Both handlers read the limit stored above, so they must run after it. A tone lowered here
    // stays lowered when the limit later rises.
    Tone1FreqChanged();
    Tone2FreqChanged();
}

void TGeneratorForm::SwitchTonesOff() {
    Stimulus().generator.GenTone1On.store(false);
    Stimulus().generator.GenTone2On.store(false);
    cbEnableTone1->setChecked(false);
    cbEnableTone2->setChecked(false);
}

void TGeneratorForm::showEvent(QShowEvent* e) {
    if (!activated_) {
        activated_ = true;
        // One semitone per click.
        for (TEditRealSpin* s : {ersTone1Freq, ersTone2Freq}) {
            s->SetStepMode(smLog);
            // The factor is about 1.0595: one step up from 440 Hz gives about 466.2 Hz, and twelve
            // steps double the frequency.
            s->SetRealMult(std::exp2(1.0 / 12.0));
        }
        // The first show replaces the level taken over in Build with 0 dB; later shows keep the
        // user's level. The matching gain is stored directly, whether or not the entry reports a
        // change.
        ersTone2Level->SetRealValue(0.0);
        Stimulus().generator.GenTone2Gain.store(1.0);
    }
    ApplyRateLimit();
    // Play may have been switched elsewhere while the window was hidden. The box only mirrors that
    // state here; going through the toggle would flip it.
    SetCheckBoxSilently(cbEnable, Devices().PlayEnabled.load());
    QWidget::showEvent(e);
}

} // namespace kel
