/*
 * Lets the operator pick a built-in tone set or generate a multitone, and publishes the choice
 * through the shared stimulus state. Built-in sets go through LoadBuiltInSet and generated ones
 * through btnApplyCGTClick; both end in ShowSetInUse, which makes the buttons follow what really
 * took effect, not what was clicked. Showing the window switches ToneSetActive on and loads the
 * chosen set. Both Ok and the window frame end in btnOkClick, which switches ToneSetActive off
 * again and hands the spectrum controls back.
 */
#include "windows/TonesetSelect.h"

#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/devices/DeviceState.h"
#include "engine/stimuli/Generator.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/stimuli/ToneSets.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"
#include "widgets/WholeSpinBox.h"
#include "windows/OptoBoxSetup.h"
#include "windows/PlaySlider.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

namespace {

// The limits go in before the value, so the starting value is set against its final range. The
// caller chooses the step mode afterwards.
TEditRealSpin* NewSpin(QWidget* parent, const char* name, const QString& units, double min, double max,
                       double value, bool eng) {
    auto* s = new TEditRealSpin(parent);
    s->setObjectName(name);
    s->SetUnits(units);
    s->SetEngUnits(eng);
    s->SetMinValue(min);
    s->SetMaxValue(max);
    s->SetRealValue(value);
    s->setMinimumWidth(110);
    return s;
}

} // namespace

// Build has to run first, because RegisterPlayBox is given the cbEnable box that Build creates.
TfrmTonesSel::TfrmTonesSel(FeatureHost&, TPlayLevelForm* playLevel, QWidget* parent)
    : QWidget(parent, Qt::Window), playLevel_(playLevel) {
    setObjectName("frmTonesSel");
    setWindowTitle("Spectral Contamination");
    Build();
    if (playLevel_ != nullptr) playLevel_->RegisterPlayBox(cbEnable);
}

void TfrmTonesSel::Build() {
    auto* lay = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();

    gbToneSetFiles = new QGroupBox("Tone Set Files", this);
    gbToneSetFiles->setObjectName("gbToneSetFiles");
    auto* files = new QVBoxLayout(gbToneSetFiles);
    rb100to10k40Pink = new QRadioButton("100Hz to 10kHz 40 tones Pink", gbToneSetFiles);
    rb100to10k40Pink->setObjectName("rb100to10k40Pink");
    rb100to10k40White = new QRadioButton("100Hz to 10kHz 40 tones White", gbToneSetFiles);
    rb100to10k40White->setObjectName("rb100to10k40White");
    rb30to15k20Pink = new QRadioButton("30Hz to 15kHz 20 tones Pink", gbToneSetFiles);
    rb30to15k20Pink->setObjectName("rb30to15k20Pink");
    rb30to15k20White = new QRadioButton("30Hz to 15kHz 20 tones White", gbToneSetFiles);
    rb30to15k20White->setObjectName("rb30to15k20White");
    rb100to10k40Pink->setChecked(true);
    // The connections use clicked, which setChecked does not emit. ShowSetInUse can therefore move
    // the checks without starting another load.
    for (QRadioButton* b : {rb100to10k40Pink, rb100to10k40White, rb30to15k20Pink, rb30to15k20White}) {
        files->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this, b] { SetButtonClick(b); });
    }
    top->addWidget(gbToneSetFiles);

    rgToneSel = new QGroupBox("Tone Selection", this);
    rgToneSel->setObjectName("rgToneSel");
    auto* sel = new QVBoxLayout(rgToneSel);
    rbBuiltIn = new QRadioButton("From Built-In files", rgToneSel);
    rbBuiltIn->setObjectName("rbBuiltIn");
    rbComputer = new QRadioButton("Computer Generated", rgToneSel);
    rbComputer->setObjectName("rbComputer");
    rbBuiltIn->setChecked(true);
    sel->addWidget(rbBuiltIn);
    sel->addWidget(rbComputer);
    for (QRadioButton* b : {rbBuiltIn, rbComputer})
        connect(b, &QRadioButton::clicked, this, [this] { rgToneSelClick(); });
    top->addWidget(rgToneSel);
    lay->addLayout(top);

    gbGenerator = new QGroupBox("Computer Generated Tones", this);
    gbGenerator->setObjectName("gbGenerator");
    auto* gen = new QGridLayout(gbGenerator);
    speMTnumTones = new WholeSpinBox(gbGenerator);
    speMTnumTones->setObjectName("speMTnumTones");
    speMTnumTones->setRange(1, 200);
    speMTnumTones->setValue(40);
    ersMTlowF = NewSpin(gbGenerator, "ersMTlowF", "Hz", 1.0, 40000.0, 100.0, true);
    ersMThiF = NewSpin(gbGenerator, "ersMThiF", "Hz", 1.0, 40000.0, 10000.0, true);
    for (TEditRealSpin* s : {ersMTlowF, ersMThiF}) s->SetStepMode(sm125);
    // Pink and White get a group box of their own because Qt makes radio buttons exclusive among
    // those sharing a parent.
    auto* pw = new QGroupBox(gbGenerator);
    pw->setObjectName("rgPinkWhite");
    auto* pwRow = new QHBoxLayout(pw);
    rbPink = new QRadioButton("Pink", pw);
    rbWhite = new QRadioButton("White", pw);
    rbPink->setChecked(true);
    pwRow->addWidget(rbPink);
    pwRow->addWidget(rbWhite);
    btnApplyCGT = new QPushButton("Apply", gbGenerator);
    btnApplyCGT->setObjectName("btnApplyCGT");
    gen->addWidget(new QLabel("Number of Tones", gbGenerator), 0, 0);
    gen->addWidget(speMTnumTones, 0, 1);
    gen->addWidget(pw, 0, 2);
    gen->addWidget(new QLabel("from", gbGenerator), 1, 0);
    gen->addWidget(ersMTlowF, 1, 1);
    gen->addWidget(new QLabel("to", gbGenerator), 1, 2);
    gen->addWidget(ersMThiF, 1, 3);
    gen->addWidget(btnApplyCGT, 0, 3);
    lay->addWidget(gbGenerator);
    // Connected after the starting value is set, so building the window does not count as an edit.
    // An edit only enables Apply; no tones are generated until it is pressed.
    connect(speMTnumTones, &QSpinBox::valueChanged, this, [this] { GeneratorChanged(); });
    for (TEditRealSpin* s : {ersMTlowF, ersMThiF})
        s->EditReal()->OnValChange = [this](TEditReal*, double) { GeneratorChanged(); };
    for (QRadioButton* b : {rbPink, rbWhite})
        connect(b, &QRadioButton::clicked, this, [this] { GeneratorChanged(); });
    connect(btnApplyCGT, &QPushButton::clicked, this, [this] { btnApplyCGTClick(); });

    auto* opts = new QGridLayout();
    // Starts from the shared exclusion bandwidth, and each later edit is stored straight back,
    // without an Apply step.
    ersExclBW =
        NewSpin(this, "ersExclBW", "Hz", 0.5, 1000.0, Stimulus().toneSets.ToneExclusionBW.load(), false);
    ersExclBW->SetStepMode(smReal);
    ersExclBW->SetRealInc(0.5);
    ersExclBW->EditReal()->OnValChange = [this](TEditReal*, double) {
        Stimulus().toneSets.ToneExclusionBW.store(ersExclBW->RealValue());
    };
    cbExcWin = new QCheckBox("Use Windowing", this);
    cbExcWin->setObjectName("cbExcWin");
    cbExcWin->setChecked(ToneWindowing);
    // Published here by hand, since setting the check box in code does not run cbExcWinClick and
    // the analysis would not learn the starting choice.
    Analysis().ToneSetUsesWindow.store(ToneWindowing);
    connect(cbExcWin, &QCheckBox::clicked, this, [this] { cbExcWinClick(); });
    stRateAlign = new QLabel("rate align ", this);
    stRateAlign->setObjectName("stRateAlign");
    ersSRppm = NewSpin(this, "ersSRppm", "ppm", -1000.0, 1000.0, 0.0, false);
    ersSRppm->SetStepMode(smReal);
    ersSRppm->SetRealInc(1.0);
    ersSRppm->EditReal()->OnValChange = [this](TEditReal*, double) { ersSRppmChange(); };
    opts->addWidget(new QLabel("Exclusion BW", this), 0, 0);
    opts->addWidget(ersExclBW, 0, 1);
    opts->addWidget(cbExcWin, 0, 2);
    opts->addWidget(stRateAlign, 1, 0);
    opts->addWidget(ersSRppm, 1, 1);
    lay->addLayout(opts);

    auto* bottom = new QHBoxLayout();
    cbEnable = new QCheckBox("Play sound from soundcard", this);
    cbEnable->setObjectName("cbEnable");
    btnOk = new QPushButton("Ok", this);
    btnOk->setObjectName("btnOk");
    bottom->addWidget(cbEnable);
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    lay->addLayout(bottom);
    connect(cbEnable, &QCheckBox::clicked, this, [this] { cbEnableClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    // Needs stRateAlign and ersSRppm to exist, so it comes after both have been created.
    ShowRateAlign();
}

// The rate alignment is offered only while windowing is off, which is also the only case in which
// btnApplyCGTClick uses its ppm value.
void TfrmTonesSel::ShowRateAlign() {
    stRateAlign->setVisible(!ToneWindowing);
    ersSRppm->setVisible(!ToneWindowing);
}

void TfrmTonesSel::showEvent(QShowEvent* e) {
    Stimulus().toneSets.ToneSetActive.store(true);
    // The bandwidth is read again because the shared value may have changed since the window was
    // built.
    ersExclBW->SetRealValue(Stimulus().toneSets.ToneExclusionBW.load());
    ApplyRateLimit();
    QWidget::showEvent(e);
    LoadBuiltInSet(ToneSetName); // a failure says so; the window stays
}

void TfrmTonesSel::ApplyRateLimit() {
    // The band ends at what the rate plays; a tone above it would sound as its alias.
    const double limit = ToneFreqLimit(CurrentRate()->SampleRate);
    // The maximum is set on each call, so a higher sample rate opens the band again. A value that
    // was lowered stays lowered: with a limit of 20000, a "to" of 40000 becomes 20000 and does not
    // return to 40000 later.
    for (TEditRealSpin* s : {ersMTlowF, ersMThiF}) {
        s->SetMaxValue(limit);
        if (s->RealValue() > limit) s->SetRealValue(limit);
    }
}

// Tries the set and moves the in-use record only on success. Before a first successful load
// setInUse_ is empty, so a failure then keeps the requested name in ToneSetName and the next show
// tries it again.
bool TfrmTonesSel::LoadBuiltInSet(const std::string& name) {
    const bool ok = LoadToneSet(name);
    if (ok) {
        setInUse_ = name;
        generatedInUse_ = false;
    } else if (!setInUse_.empty()) {
        // Callers pass ToneSetName itself as name, so this assignment changes name too; do not
        // read name after it.
        ToneSetName = setInUse_; // the set that still plays is the one chosen
    }
    // Needed after a failure as well: the click has already moved the check to a set that did not
    // load.
    ShowSetInUse();
    return ok;
}

std::array<QRadioButton*, 4> TfrmTonesSel::SetButtons() const {
    return {rb100to10k40Pink, rb100to10k40White, rb30to15k20Pink, rb30to15k20White};
}

// setInUse_ keeps the last built-in name while generated tones play, so that file button stays
// checked while "Computer Generated" is the selected source.
void TfrmTonesSel::ShowSetInUse() {
    const std::array<QRadioButton*, 4> buttons = SetButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QRadioButton* button = buttons[i];
        // Exclusive buttons cannot all be cleared while exclusive: no set in use shows none.
        button->setAutoExclusive(false);
        button->setChecked(setInUse_ == BuiltInToneSets[i]);
        button->setAutoExclusive(true);
    }
    (generatedInUse_ ? rbComputer : rbBuiltIn)->setChecked(true);
}

void TfrmTonesSel::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // closing_ is true only during the hide in btnOkClick, so a close event arriving then does not
    // run the closing steps a second time.
    if (!closing_) btnOkClick();
}

void TfrmTonesSel::SetButtonClick(QRadioButton* button) {
    // Each button loads the set its caption names.
    const std::array<QRadioButton*, 4> buttons = SetButtons();
    const auto at = std::find(buttons.begin(), buttons.end(), button);
    if (at == buttons.end()) return;
    // The button's position is the index into BuiltInToneSets, so SetButtons must keep the same
    // order. For example, rb30to15k20Pink is at position 2 and picks BuiltInToneSets[2].
    ToneSetName = BuiltInToneSets[at - buttons.begin()];
    LoadBuiltInSet(ToneSetName); // ToneSetLoaded is the result
}

void TfrmTonesSel::rgToneSelClick() {
    if (cbEnable->isChecked()) {
        // setChecked does not emit clicked, so the handler is called by hand; otherwise the box
        // would look off while play stayed enabled. This happens before the new set is loaded.
        cbEnable->setChecked(false);
        cbEnableClick();
    }
    LoadChosenSet();
}

void TfrmTonesSel::LoadChosenSet() {
    if (rbComputer->isChecked())
        btnApplyCGTClick();
    else
        LoadBuiltInSet(ToneSetName);
}

void TfrmTonesSel::GeneratorChanged() {
    btnApplyCGT->setEnabled(true);
}

void TfrmTonesSel::btnApplyCGTClick() {
    // The sample rate may have changed since the window was shown, so the band is limited again
    // before its ends are read.
    ApplyRateLimit();
    MultitoneRequest req;
    req.Tones = speMTnumTones->value();
    req.LowFreq = ersMTlowF->RealValue();
    req.HighFreq = ersMThiF->RealValue();
    req.Pink = rbPink->isChecked();
    const int fs = CurrentRate()->SampleRate;
    auto set = std::make_shared<MultitoneSet>();
    auto freqs = std::make_shared<DataArray>();
    // The request is read back below, so the controls take the values the generator settled on.
    // Both results are filled completely before they are published.
    GenerateMultitone(req, fs, Rng, *set, *freqs);
    // The controls show what was generated (ends swapped, a single tone).
    {
        const QSignalBlocker block(speMTnumTones);
        speMTnumTones->setValue(req.Tones);
    }
    ersMTlowF->SetRealValue(req.LowFreq);
    ersMThiF->SetRealValue(req.HighFreq);
    const double ppm = ersSRppm->RealValue();
    // The ppm value stretches the sample period. With fs 48000 and 100 ppm the rate used is 0.9999
    // * 48000 = 47995.2 Hz, a period of about 20.8354 us in place of 20.8333 us. At 0 ppm the
    // generator's own period is kept.
    if (!ToneWindowing && ppm != 0.0) set->SetSamplePeriod(1.0 / ((1.0 - ppm * 1e-6) * fs));
    ToneSetState& ts = Stimulus().toneSets;
    // ToneSetPlay goes off before the new multitone and its frequency list are stored, and the
    // sample index reset is requested last, once both are in place. The frequency list must change
    // together with the multitone, or the tones left out would not be the tones played.
    ts.ToneSetPlay.store(false);
    ts.Multitone.store(std::move(set));
    ts.ToneSetFreqs.store(std::move(freqs));
    ts.ToneSampleIndexResetRequested.store(true);
    // Comes after the controls are written back, so a change handler run by those writes cannot
    // leave Apply enabled.
    btnApplyCGT->setEnabled(false);
    generatedInUse_ = true;
    ShowSetInUse();
}

void TfrmTonesSel::cbExcWinClick() {
    ToneWindowing = cbExcWin->isChecked();
    Analysis().ToneSetUsesWindow.store(ToneWindowing);
    ShowRateAlign();
}

void TfrmTonesSel::ersSRppmChange() {
    ToneSetState& ts = Stimulus().toneSets;
    const auto current = ts.Multitone.load();
    // With no multitone stored there is nothing to retune. The ppm value stays in its editor,
    // where the next Apply reads it.
    if (!current) return;
    const int fs = CurrentRate()->SampleRate;
    // Works on a copy because the published set may still be in use elsewhere. The tones are kept,
    // only the sample period changes, and the whole set is then swapped in.
    auto set = std::make_shared<MultitoneSet>(*current);
    set->SetSamplePeriod(1.0 / ((1.0 - ersSRppm->RealValue() * 1e-6) * fs));
    ts.Multitone.store(std::move(set));
}

// Switching on goes through the un-mute timer of the play level window, whereas switching off
// clears PlayEnabled at once and then brings the other play switches into step.
void TfrmTonesSel::cbEnableClick() {
    if (cbEnable->isChecked()) {
        if (playLevel_ != nullptr) playLevel_->OptoBox()->StartUnMute(0);
    } else {
        Devices().PlayEnabled.store(false);
        if (playLevel_ != nullptr) playLevel_->SyncSoundcardPlay(false);
    }
}

void TfrmTonesSel::btnOkClick() {
    closing_ = true;
    hide();
    closing_ = false;
    Stimulus().toneSets.ToneSetActive.store(false);
    // Called last, so the callback already finds the window hidden and ToneSetActive off. It may
    // be unset.
    if (RestoreSpectrumControls) RestoreSpectrumControls();
}

} // namespace kel
