/*
 * Builds the live spectrum page and draws each measurement pass on it. Clicks go two ways:
 * weighting, damping and the exposure interval are written to the shared capture settings, while
 * averaging time and impulse flag stay in the page until ReadOptions copies them out. DrawSpectrum
 * then averages the pass results into arrays held by the live views, and RefreshDisplay turns
 * those arrays into the trace, the tone-excluded trace and the noise floor text. The averaging
 * state therefore outlives a single draw and has to be reset when the kind of spectrum or the
 * number of points changes. The PageInfo at the end connects the drawing, menus and capture
 * settings to the page.
 */
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/PageParts.h"
#include "mainwindow/SplReadout.h"

#include "dsp/DataMath.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/stimuli/StimulusState.h"
#include "io/DataMathText.h"
#include "mainwindow/AutoScale.h"
#include "mainwindow/ChartAxisControls.h"
#include "mainwindow/MeterControls.h"
#include "mainwindow/UiText.h"
#include "platform/qt/SystemServices.h"
#include "widgets/KChartView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kel {

namespace {

// Keeps a child widget covering its parent's whole area whenever the parent changes size.
class FillParent : public QObject {
public:
    // The child is also the filter's QObject parent, so the filter is deleted with it and child_
    // cannot dangle.
    explicit FillParent(QWidget* child) : QObject(child), child_(child) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The parent is looked up at every event: were the child moved to another parent, resizes
        // of the old one would no longer touch it. Returning false lets the watched widget handle
        // its own resize as usual.
        if (e->type() == QEvent::Resize && watched == child_->parentWidget())
            child_->setGeometry(child_->parentWidget()->rect());
        return false;
    }

private:
    QWidget* child_;
};

} // namespace

// The order of building matters. Meter has to exist before BuildRangeButtons, which reads its
// "auto range" box, and BuildSoundExposure ends with a call of rgWeightingClick, which enables or
// disables widgets of both the meter and the exposure group.
SpectrumPage::SpectrumPage(const PageHost& host) : LivePage(Page::SPL, "tsSPL", host) {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    const ViewDesign d = DesignAxes(ViewSection::Specan, CurrentRate()->RateFactor);
    chSpectrum =
        NewChart(page, "chSpectrum", true, "Frequency [Hz]", "[dBSPL, 1/6 oct BW]", d.bottom, d.left);
    ChartSeries* LiveTrace =
        Own(SeriesRole::SpectrumBands, NewSeries(chSpectrum, "LiveTrace", 0xFF0000, 2, SeriesStyle::Area));
    ChartSeries* LiveTraceFFT = Own(SeriesRole::SpectrumFFT, NewSeries(chSpectrum, "LiveTraceFFT", 0x0000FF));
    LiveTrace->SetLive(true);
    LiveTraceFFT->SetLive(true);
    Own(SeriesRole::SpectrumExcluded, NewSeries(chSpectrum, "seExcl", 0x808080));
    row->addWidget(chSpectrum, 1);
    QVBoxLayout* col = SideColumn(row);
    cbAutSA = NewCheck(page, "cbAutSA", "auto", true);
    cbSmoothSA = NewSmoothingBox(page, "cbSmoothSA", "1/2 octave");
    cbExcludeTones = NewCheck(page, "cbExcludeTones", "Spectral Contam");
    // Radio buttons with the same parent exclude one another. FFT/RTA and Noise/Tones therefore
    // each get a widget of their own; directly on the page, the four would form one group with a
    // single choice.
    auto* kind = new QWidget(page);
    kind->setObjectName("rgFFTRTA");
    rgFFTRTA = kind;
    kind->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* kindCol = new QVBoxLayout(kind);
    kindCol->setContentsMargins(4, 2, 4, 2);
    kindCol->setSpacing(0);
    rbFFT = new QRadioButton("FFT (per Hertz)", kind);
    rbFFT->setObjectName("rbFFT");
    rbRTA = new QRadioButton("RTA (per octave)", kind);
    rbRTA->setObjectName("rbRTA");
    rbFFT->setChecked(true);
    kindCol->addWidget(rbFFT);
    kindCol->addWidget(rbRTA);
    auto* tones = new QWidget(page);
    tones->setObjectName("TonesNoise");
    TonesNoise = tones;
    auto* tonesCol = new QHBoxLayout(tones); // one row: the side column is short at small sizes
    tonesCol->setContentsMargins(4, 0, 4, 0);
    rbNoise = new QRadioButton("Noise", tones);
    rbNoise->setObjectName("rbNoise");
    rbTones = new QRadioButton("Tones", tones);
    rbTones->setObjectName("rbTones");
    rbNoise->setChecked(true);
    tonesCol->addWidget(rbNoise);
    tonesCol->addWidget(rbTones);
    Meter = new TSplMeterPanel(page);
    // "Show Large SPL": the readout fills the page, also after the window changed its size.
    Meter->pnBigSPL->setParent(page);
    page->installEventFilter(new FillParent(Meter->pnBigSPL));
    Label10 = new QLabel("smoothing", page);
    Label10->setObjectName("Label10");
    // The column is short on the window's start size: close rows, and side by side what fits there.
    col->setSpacing(1);
    auto* smoothing = new QHBoxLayout;
    smoothing->addWidget(cbAutSA);
    smoothing->addWidget(Label10);
    smoothing->addWidget(cbSmoothSA, 1);
    Meter->imgMeter->setFixedHeight(96);
    col->addWidget(Meter);
    QWidget* range = BuildRangeButtons();
    col->addLayout(smoothing);
    for (QWidget* w :
         std::initializer_list<QWidget*>{kind, BuildAveraging(), BuildWeighting(), BuildDamping()})
        col->addWidget(w);
    BuildSoundExposure(col, range);
    auto* contamination = new QHBoxLayout;
    contamination->addWidget(cbExcludeTones);
    contamination->addWidget(tones, 1);
    col->addLayout(contamination);
    col->addStretch();
    // clicked, like activated below, comes from the user's action and not from setChecked or
    // setCurrentIndex, so code that restores a stored choice does not trigger a save or a new
    // smoothing.
    QObject::connect(cbAutSA, &QCheckBox::clicked, page, [this] { host_.Call(host_.SaveViewSettings); });
    QObject::connect(cbSmoothSA, &QComboBox::activated, page, [this, box = cbSmoothSA] {
        if (host_.SmoothingChanged) host_.SmoothingChanged(box);
    });
    for (QRadioButton* b : {rbFFT, rbRTA})
        QObject::connect(b, &QRadioButton::clicked, page, [this] { rgFFTRTAClick(); });
    // The spectrum's axis marks the tones of a multitone stimulus while "Tones" is chosen.
    for (QRadioButton* b : {rbNoise, rbTones})
        QObject::connect(b, &QRadioButton::clicked, page,
                         [t = rbTones] { Analysis().SpectrumShowsTones.store(t->isChecked()); });

    LiveTraceFFT->SetShowInLegend(false); // a live series
}

// The buttons stand in rows of `columns`: one under the other, the column is taller than a small window
// and the layout squeezes the groups until their buttons overlap. Unframed, the title stands in front of
// the first row (no frame, no title line: the column is short at the window's start size).
QWidget* SpectrumPage::RadioGroup(const char* name, const char* title,
                                  std::initializer_list<const char*> items, int checked, QButtonGroup*& g,
                                  int columns, bool framed) {
    QWidget* box = framed ? new QGroupBox(title, widget_) : new QWidget(widget_);
    box->setObjectName(name);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* l = new QGridLayout(box);
    l->setContentsMargins(4, framed ? 2 : 1, 4, framed ? 2 : 1);
    l->setSpacing(0);
    // Column 0 of an unframed group holds the caption, so its buttons start at column 1.
    const int first = framed ? 0 : 1;
    if (!framed) {
        auto* caption = new QLabel(title, box);
        caption->setContentsMargins(0, 0, 6, 0);
        l->addWidget(caption, 0, 0);
    }
    // The ids are the positions in `items`, and the click handlers receive them as their item
    // number: reordering a list of names changes what its handler does. A `checked` outside the
    // list, such as -1, leaves every button unchecked.
    g = new QButtonGroup(box);
    int i = 0;
    for (const char* item : items) {
        auto* b = new QRadioButton(item, box);
        g->addButton(b, i);
        b->setChecked(i == checked);
        // Fills row by row; `columns` must be at least 1. With 3 columns and no frame, item 4 goes
        // to row 4 / 3 = 1 and column 1 + 4 % 3 = 2, under the second column of buttons.
        l->addWidget(b, i / columns, first + i % columns);
        ++i;
    }
    return box;
}

QWidget* SpectrumPage::BuildRangeButtons() {
    // The level meter's range, stepped by hand while its "auto range" is off.
    auto* row = new QWidget(widget_);
    row->setObjectName("pSPLRange");
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    sbSPLRangeUp = new QToolButton(row);
    sbSPLRangeUp->setObjectName("sbSPLRangeUp");
    sbSPLRangeUp->setText("\u25B2");
    sbSPLRangeDn = new QToolButton(row);
    sbSPLRangeDn->setObjectName("sbSPLRangeDn");
    sbSPLRangeDn->setText("\u25BC");
    rl->addWidget(sbSPLRangeUp);
    rl->addWidget(sbSPLRangeDn);
    auto step = [this](bool up) {
        if (Meter->cbAutoSPLRange->isChecked()) return;
        Meter->State.SPLRange = StepSPLRange(Meter->State.SPLRange, up);
    };
    QObject::connect(sbSPLRangeUp, &QToolButton::clicked, row, [step] { step(true); });
    QObject::connect(sbSPLRangeDn, &QToolButton::clicked, row, [step] { step(false); });
    // The focus is dropped after the click so that the check box does not keep the keyboard; a
    // focused widget in another window is left alone.
    QObject::connect(Meter->cbAutoSPLRange, &QCheckBox::clicked, row, [row, this] {
        row->setVisible(!Meter->cbAutoSPLRange->isChecked());
        if (QWidget* w = QApplication::focusWidget(); w != nullptr && w->window() == widget_->window())
            w->clearFocus();
    });
    // It shares its row with the meter's reset: the row stays as it is when the buttons come and go.
    KeepRoomWhenHidden({row});
    row->setVisible(!Meter->cbAutoSPLRange->isChecked());
    return row;
}

// No speed is checked at first (-1), matching the starting SpectrumTau and SpectrumImpulse, which
// are set without a button. The object names below are matched to the buttons by id, so the two
// lists must keep the same order and length.
QWidget* SpectrumPage::BuildAveraging() {
    QWidget* speed =
        RadioGroup("rgSpectrumSpeed", "spectrum", {"slowest", "slow", "fast", "fastest", "impulse"}, -1,
                   rgSpectrumSpeed, 3, false);
    const char* speedNames[] = {"rbSslowest", "rbSslow", "rbSfast", "rbSfastest", "rbSimpulse"};
    for (int i = 0; i < 5; ++i) rgSpectrumSpeed->button(i)->setObjectName(speedNames[i]);
    QObject::connect(rgSpectrumSpeed, &QButtonGroup::idClicked, speed,
                     [this](int id) { rbSslowestClick(id); });
    return speed;
}

QWidget* SpectrumPage::BuildWeighting() {
    QWidget* box = RadioGroup("rgWeighting", "weighting", {"none", "A", "B", "C"},
                              Capture().CurrentPassSettings().WeightingIndex, rgWeighting, 4, false);
    QObject::connect(rgWeighting, &QButtonGroup::idClicked, box, [this](int id) { rgWeightingClick(id); });
    return box;
}

// The last item has to stay at position 3, because rgDampingClick tests for that number to store
// the additional impulse coefficients.
QWidget* SpectrumPage::BuildDamping() {
    QWidget* box = RadioGroup("rgDamping", "damping", {"slowest", "slow (S)", "fast (F)", "impulse (I)"},
                              Capture().CurrentPassSettings().DampingIndex, rgDamping, 2, false);
    QObject::connect(rgDamping, &QButtonGroup::idClicked, box, [this](int id) { rgDampingClick(id); });
    return box;
}

void SpectrumPage::BuildSoundExposure(QVBoxLayout* col, QWidget* range) {
    // A steady clock does not jump when the system time is set, so the difference between "begin"
    // and "end" stays a true duration.
    NowSec = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    rgIntegrateBox = RadioGroup("rgIntegrate", "SEL", {"begin", "end"}, 1, rgIntegrate, 2, false);
    col->addWidget(rgIntegrateBox);
    lbSELTime = new QLabel("-----", widget_);
    lbSELTime->setObjectName("lbSELTime");
    lbSELTime->setWordWrap(true);
    col->addWidget(lbSELTime);
    btnMinMaxReset = new QPushButton("reset", widget_);
    btnMinMaxReset->setObjectName("btnMinMaxReset");
    VISTA = new QPushButton("sound panel", widget_);
    VISTA->setObjectName("VISTA");
    VISTA->setToolTip("the system's recording settings (input devices and their levels)");
    // Side by side: the column is already tall on a small window.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(range);
    buttons->addWidget(btnMinMaxReset);
    buttons->addWidget(VISTA);
    col->addLayout(buttons);
    QObject::connect(VISTA, &QPushButton::clicked, VISTA, [this] { VISTAClick(); });
    QObject::connect(rgIntegrate, &QButtonGroup::idClicked, rgIntegrateBox,
                     [this](int id) { rgIntegrateClick(id); });
    // The click only leaves a request in an atomic flag; no level is cleared here on the window
    // thread.
    QObject::connect(btnMinMaxReset, &QPushButton::clicked, btnMinMaxReset,
                     [] { Capture().MinMaxResetRequested.store(true); });
    // Comes last because it needs the group and label made above. It writes the current index back
    // unchanged and brings the enabled state of the exposure widgets in line with it.
    rgWeightingClick(Capture().CurrentPassSettings().WeightingIndex);
}

void SpectrumPage::ShowBigSPL(bool on) {
    Meter->BigSPLOn = on;
    // The resize filter acts only when the page changes size, so the area is set here as well. The
    // background is filled and the panel raised because it lies over its sibling widgets, which
    // would otherwise show through or cover it.
    Meter->pnBigSPL->setGeometry(widget_->rect());
    Meter->pnBigSPL->setAutoFillBackground(true);
    Meter->pnBigSPL->setVisible(on);
    if (on) Meter->pnBigSPL->raise();
}

void SpectrumPage::rgFFTRTAClick() {
    const int item = rbRTA->isChecked() ? 1 : 0;
    // Compared before the preference is overwritten. A click on the button already chosen runs
    // through the whole method too, but reports false to SpectrumKindChanged.
    const bool otherKind = item != host_.Prefs->SpectrumView;
    host_.Prefs->SpectrumView = item;
    const bool fft = item == 0;
    // Band levels cannot be shown with tones excluded, so the tone set is switched off. The
    // blocker keeps the box's own signals from running while its tick is removed. Going back to
    // FFT shows the box again but restores neither the tick nor the tone set.
    if (!fft) {
        Stimulus().toneSets.ToneSetActive.store(false);
        QSignalBlocker block(cbExcludeTones);
        cbExcludeTones->setChecked(false);
    }
    cbExcludeTones->setVisible(fft);
    TonesNoise->setVisible(fft);
    cbSmoothSA->setEnabled(fft);
    // The pass computes the FFT spectrum (smoothed when a width is chosen) or, without it, the band
    // levels of the analyser.
    Analysis().SpectrumSmoothingOn.store(fft);
    // The volt scale takes precedence over the kind of spectrum: with it on, both kinds carry the
    // unit text from the preferences.
    chSpectrum->LeftAxis().SetTitle(Devices().UseVoltScale.load()
                                        ? QString::fromStdString(host_.Prefs->VertUnitsText)
                                    : fft ? QStringLiteral("[dBSPL, 1.47Hz BW]")
                                          : QStringLiteral("[dBSPL, 1/6 oct BW]"));
    Capture().SkipCaptures.store(3);
    if (host_.SpectrumKindChanged) host_.SpectrumKindChanged(otherKind);
}

void SpectrumPage::VISTAClick() {
    OpenRecordingControlPanel();
    host_.Call(host_.FocusWindow);
}

void SpectrumPage::rgDampingClick(int item) {
    // The coefficients depend on the sample rate, so they hold only for the rate current at the
    // click. The lambda below takes d by reference and therefore has to run before
    // UpdatePassSettings returns.
    const MeterDamping d = MeterDampingFor(item, CurrentRate()->SampleRate);
    // The pairs and the setting change together: a buffer never averages with half of them.
    Capture().UpdatePassSettings([&d, item](PassSettings& s) {
        s.DampCoefA = d.CoefA;
        s.DampCoefB = d.CoefB;
        // Only impulse brings a second pair. After a change from impulse to fast, DampKeep and
        // DampGain still hold the impulse values while DampingIndex is 2.
        if (item == 3) {
            s.DampKeep = d.Keep;
            s.DampGain = d.Gain;
        }
        s.DampingIndex = item;
    });
    // Requested after the settings are stored, so that the level restarts with the new
    // coefficients rather than the old ones.
    Capture().LevelReset.store(true);
    host_.Call(host_.FocusWindow);
}

void SpectrumPage::rgWeightingClick(int item) {
    Capture().UpdatePassSettings([item](PassSettings& s) { s.WeightingIndex = item; });
    // The sound exposure is an A-weighted measure.
    const bool a = item == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{rgIntegrateBox, lbSELTime, Meter->lbSEL, Meter->Label8})
        w->setEnabled(a);
}

void SpectrumPage::rgIntegrateClick(int item) {
    // A second click on the checked button arrives here as well: "begin" again restarts the
    // interval, and "end" again reads the integral and the time anew from the same start, because
    // "end" does not clear it. With "begin" at 100 s, "end" at 160 s gives 60 s. Before the first
    // "begin" the start is negative, and the text is made with 0 s and begun false.
    Capture().UpdatePassSettings([item](PassSettings& s) { s.IntegrateIndex = item; });
    if (item == 0) {
        Capture().SPLIntegralResetRequested.store(true);
        IntegrateStartSec = NowSec();
        lbSELTime->setText("-----");
        return;
    }
    const bool begun = IntegrateStartSec >= 0.0;
    lbSELTime->setText(SoundExposureEndText(Capture().SPLIntegral.load(),
                                            begun ? NowSec() - IntegrateStartSec : 0.0, begun));
}

void SpectrumPage::rbSslowestClick(int item) {
    // SpectrumTauFor returns the time constant and reports through `impulse` whether the item is
    // the impulse choice. Both results are only stored; they take effect when ReadOptions is next
    // called.
    bool impulse = false;
    const double tau = SpectrumTauFor(item, impulse);
    SpectrumTau = tau;
    SpectrumImpulse = impulse;
    host_.Call(host_.FocusWindow);
}

KChartView* SpectrumPage::Chart(ChartRole role) const {
    return role == ChartRole::Spectrum ? chSpectrum : nullptr;
}

void SpectrumPage::FillCharts(TLiveViewTargets& t) const {
    t.chSpectrum = chSpectrum;
}

// Copies only what this page's own controls decide. DrawSpectrum also reads options not set here,
// such as Weighting, Fastest and the tone set.
void SpectrumPage::ReadOptions(TLiveViewOptions& o) const {
    o.AutSA = cbAutSA->isChecked();
    o.Tau1 = SpectrumTau;
    o.ImpulseMode = SpectrumImpulse;
    o.RTA = rbRTA->isChecked();
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The spectrum per hertz (averaged with the speed buttons' time constant) or the analyser bands.
void DrawSpectrum(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    const TLiveViewOptions& O = v.O;
    ChartSeries* LiveTrace = T.S(SeriesRole::SpectrumBands);
    ChartSeries* LiveTraceFFT = T.S(SeriesRole::SpectrumFFT);
    static const char* const titles[] = {"Spectrum", "Spectrum (A wtd)", "Spectrum (B wtd)",
                                         "Spectrum (C wtd)"};
    // The range test guards the array of four titles; with another index the chart keeps the title
    // it has.
    if (T.chSpectrum != nullptr && O.Weighting >= 0 && O.Weighting < 4)
        T.chSpectrum->SetTitle(titles[O.Weighting]);
    const double dt = std::max(0.0, v.SpectrumDeltaT);
    // The weight of the old level after dt seconds. With dt = 0.1 and Tau1 = 0.035 it is
    // exp(-2.86), about 0.06, so the new level counts for 94 percent; b, with its fixed 1.5 s,
    // would be about 0.94. A negative dt is taken as 0, which keeps the weights at or below 1, and
    // the lower bound on Tau1 prevents a division by zero.
    const double a = std::exp(-dt / std::max(1e-9, O.Tau1));
    const double b = std::exp(-dt / 1.5);
    // The factor for an old and a new amplitude.
    auto factor = [&](double oldAmp, double newRaw) { return O.ImpulseMode && !(newRaw > oldAmp) ? b : a; };

    if (O.RTA) {
        const std::size_t bands = R.RTALevels.size();
        // Reads the flag and clears it in one step, so a mode change starts the averages afresh
        // once and not on every later pass.
        const bool modeChanged = std::exchange(v.ViewsDirty, false);
        if (!v.RTAInitialised || modeChanged || v.RTAOld.size() != bands) {
            if (LiveTraceFFT != nullptr) LiveTraceFFT->SetActive(false);
            if (LiveTrace != nullptr) {
                LiveTrace->SetActive(true);
                LiveTrace->SetStyle(SeriesStyle::Area);
                LiveTrace->SetPenWidth(2);
            }
            v.RTAInitialised = true;
            // A point count of 0 cannot equal the count of a drawn FFT spectrum, which is at least
            // 1, so the first FFT pass after the bands rebuilds its arrays. The old bars start at
            // 0 and rise from there.
            v.SpecPointCount = 0;
            v.RTAOld.assign(bands, 0.0);
        }
        v.Scaler.RTAPeakLevel = -1e20;
        DataArray xs, ys;
        xs.reserve(2 * bands);
        ys.reserve(2 * bands);
        for (std::size_t i = 0; i < bands; ++i) {
            const double raw = R.RTALevels[i];
            // The correction is used only when it has exactly one value per band; one of another
            // length belongs to a different axis and counts as 0 dB. As it applies to amplitudes,
            // 6 dB multiplies by about 2.
            const double corr = R.SpecCorrDB.size() == bands ? R.SpecCorrDB[i] : 0.0;
            const double amp = raw * std::pow(10.0, corr / 20.0);
            double bar = 0.0;
            // Below 0.035 s the bar takes the new level directly. The page's starting value of
            // exactly 0.035 still averages.
            if (O.Tau1 < 0.035) {
                bar = amp;
            } else {
                const double f = factor(v.RTAOld[i], raw);
                bar = f * v.RTAOld[i] + (1.0 - f) * amp;
            }
            v.RTAOld[i] = bar;
            const double db = AmplitudeToDB(bar);
            v.Scaler.RTAPeakLevel = std::max(v.Scaler.RTAPeakLevel, db);
            // Stairs: each band's level runs from its frequency to the next band's.
            const double f0 = At(R.RTABandFreqs, i, kNaN);
            // The last band has no next frequency, so its step is drawn up to 1.12 times its own:
            // from 10000 Hz to 11200 Hz. That is close to the sixth-octave ratio of 1.122.
            const double f1 = At(R.RTABandFreqs, i + 1, f0 * 1.12);
            xs.push_back(f0);
            ys.push_back(db);
            xs.push_back(f1);
            ys.push_back(db);
        }
        if (LiveTrace != nullptr) LiveTrace->Replace(xs, ys);
        if (O.AutSA && T.chSpectrum != nullptr) v.Scaler.AutoScaleRTA(T.chSpectrum->LeftAxis());
        return;
    }

    // Runs once on the way back from the bands. Emptying the arrays makes the size test further
    // down fail, so band-era levels are not averaged into the spectrum.
    if (v.RTAInitialised) {
        if (LiveTrace != nullptr) LiveTrace->SetActive(false);
        if (LiveTraceFFT != nullptr) {
            LiveTraceFFT->SetActive(true);
            LiveTraceFFT->SetPenWidth(1);
        }
        v.RTAInitialised = false;
        v.SpecLiveFreqs.clear();
        v.SpecLiveDB.clear();
    }
    // The display axis and its correction come fresh with every pass; the mode change is taken.
    v.ViewsDirty = false;
    // An active tone set forces the raw FFT bins even when smoothing is on, because narrow bands
    // around tones can only be cut out of unsmoothed bins. Otherwise the smoothed power is used
    // with its own frequency list.
    const bool bins = !R.SpectrumSmoothed || O.ToneSetActive;
    Values power = bins ? R.LiveResultB : R.DispPower;
    // Bin 0 lies at 0 Hz, which has no logarithm, so bins start at 1. With LiveMaxIndex = 4000 and
    // enough power values, bins 1 to 4000 give 4000 points.
    std::size_t first = bins ? 1 : 0;
    std::size_t lastIdx = bins ? std::min<std::size_t>(static_cast<std::size_t>(std::max(0, R.LiveMaxIndex)),
                                                       power.empty() ? 0 : power.size() - 1)
                               : (power.empty() ? 0 : std::min(power.size(), R.OctaveFreqs.size()) - 1);
    // The test for empty OctaveFreqs is essential: the unsigned 0 - 1 above wraps to a huge index
    // that `lastIdx < first` would not catch. For bins, a LiveMaxIndex of 0 or less gives lastIdx
    // 0 and ends here too.
    if (power.empty() || (!bins && R.OctaveFreqs.empty()) || lastIdx < first) return;
    const int count = static_cast<int>(lastIdx - first + 1);
    auto freq = [&](std::size_t i) { return bins ? static_cast<double>(i) * R.BinWidth : R.OctaveFreqs[i]; };
    auto pw = [&](std::size_t i) { return bins ? power[i] : std::max(power[i], 1e-20); };
    // Before any speed button is used the impulse flag is set without the impulse choice; the levels
    // then follow each pass as they come (averaging with a and b is for a chosen weighting).
    const bool rebuild =
        count != v.SpecPointCount || O.Fastest || static_cast<int>(v.SpecLiveDB.size()) != count;
    // Takes the levels as they are, without averaging. Only this branch writes the frequencies;
    // the averaging branch keeps those of the last rebuild.
    if (rebuild || (O.ImpulseMode && !O.ImpulseChosen)) {
        v.SpecLiveFreqs.resize(static_cast<std::size_t>(count));
        v.SpecLiveDB.resize(static_cast<std::size_t>(count));
        for (std::size_t i = first, j = 0; i <= lastIdx; ++i, ++j) {
            v.SpecLiveFreqs[j] = freq(i);
            // The correction is indexed like the source (i), not like the display arrays (j),
            // which start at 0 even when bins start at 1.
            v.SpecLiveDB[j] = PowerToDB(pw(i)) + At(R.SpecCorrDB, i);
        }
        v.SpecPointCount = count;
    } else {
        for (std::size_t i = first, j = 0; i <= lastIdx; ++i, ++j) {
            // Averaging is done on amplitudes, not on decibels. With f = 0.5, an old 60 dB and a
            // new 40 dB mix amplitudes 1000 and 100 to 550, about 54.8 dB, where a mean of the
            // decibels would give 50.
            const double raw = std::sqrt(pw(i));
            const double amp = raw * std::pow(10.0, At(R.SpecCorrDB, i) / 20.0);
            const double old = DBToAmplitude(v.SpecLiveDB[j]);
            const double f = factor(old, raw);
            v.SpecLiveDB[j] = AmplitudeToDB(f * old + (1.0 - f) * amp);
        }
    }
    double& peak = v.Scaler.TracePeakLevel;
    peak = -1e20;
    for (double db : v.SpecLiveDB) peak = std::max(peak, db);
    SpectrumPage::RefreshDisplay(v);
    if (O.AutSA && T.chSpectrum != nullptr) v.Scaler.AutoScaleFFT(T.chSpectrum->LeftAxis());
}

} // namespace

// Works from the arrays in v alone, so it can redraw without a new pass. The excluded trace is
// cleared before the early return, so an old one does not stay on the chart.
void SpectrumPage::RefreshDisplay(TLiveViews& v) {
    const TLiveViewTargets& T = v.T;
    const TLiveViewOptions& O = v.O;
    ChartSeries* seExcl = T.S(SeriesRole::SpectrumExcluded);
    v.SpecLiveCount = 0;
    ChartSeries* trace = T.S(SeriesRole::SpectrumFFT);
    if (seExcl != nullptr) seExcl->Clear();
    if (trace == nullptr) return;
    trace->SetActive(false);
    v.ResetDecimators();
    std::vector<double> xs, ys;
    const std::size_t n = std::min(v.SpecLiveFreqs.size(), v.SpecLiveDB.size());
    for (std::size_t i = 0; i < n; ++i)
        DecimatedAddToArrays(v.Columns, *trace, xs, ys, v.SpecLiveDB[i], v.SpecLiveFreqs[i]);
    // Writes out the column still being collected; without it the right end of the trace would be
    // lost. The markers are then fitted to the finished arrays before the chart receives them.
    FlushToArrays(v.Columns, xs, ys);
    v.SnapMarkersInArrays(trace, xs, ys);
    trace->Replace(xs, ys);
    trace->SetActive(true);
    v.SpecLiveCount = static_cast<int>(n);

    std::vector<double> tones = O.ToneSetFreqs;
    // The walk below moves through the tones once, in step with rising frequency, so they have to
    // be in ascending order. The options keep their own order, as this is a copy.
    std::sort(tones.begin(), tones.end());
    if (!O.ToneSetActive || tones.empty()) {
        v.FloorText.clear();
        SetVisible(T.pnScSNR, false);
        return;
    }
    if (seExcl != nullptr) seExcl->SetActive(false);
    const double w = O.ToneBandWidth;
    std::size_t ti = 0;
    double lo = 0, hi = 0, next = 0;
    // Sets the band around tone ti. With w = 10 and tones at 1000 and 3000 Hz, lo is 995, hi 1005
    // and next 2995. Past the last tone the limits move to 1 MHz, beyond the audio range, so the
    // remaining bins are kept.
    auto setBand = [&]() {
        if (ti >= tones.size()) {
            lo = hi = next = 1000000.0;
            return;
        }
        lo = tones[ti] - w / 2.0;
        hi = tones[ti] + w / 2.0;
        next = ti + 1 < tones.size() ? tones[ti + 1] - w / 2.0 : lo;
    };
    setBand();
    ColumnDecimator excl;
    std::vector<double> ex, ey;
    double noise = 0.0;
    std::size_t noiseBins = 0;
    // Stands in as the left level when the very first bin already lies in a band and no bin has
    // been kept yet.
    double lastKept = n > 0 ? v.SpecLiveDB[0] : 0.0;
    long long runStart = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const double f = v.SpecLiveFreqs[i];
        // A loop rather than a single step, because several closely spaced tones can lie between
        // two neighbouring bins.
        while (f > hi && ti < tones.size()) {
            ++ti;
            setBand();
        }
        const bool inBand = (f >= lo && f <= hi) || (ti + 1 < tones.size() && f > next);
        if (inBand) {
            // An excluded bin is only remembered here. Its replacement level needs the next kept
            // bin, which is not known yet.
            if (runStart < 0) runStart = static_cast<long long>(i);
            continue;
        }
        // Closes the gap from the last kept level to this one. For bins 10 to 19 with 30 dB before
        // and 40 dB at bin 20, bin 10 gets 30 dB and the following ones climb towards 40. A run
        // still open at the last bin has no right-hand level and is not drawn.
        if (runStart >= 0) {
            const double x1 = static_cast<double>(runStart), x2 = static_cast<double>(i);
            for (long long j = runStart; j < static_cast<long long>(i); ++j) {
                const double y = InterpolateLogX(static_cast<double>(j), x1, lastKept, x2, v.SpecLiveDB[i]);
                DecimatedAddToArrays(excl, *trace, ex, ey, y, v.SpecLiveFreqs[static_cast<std::size_t>(j)]);
            }
            runStart = -1;
        }
        DecimatedAddToArrays(excl, *trace, ex, ey, v.SpecLiveDB[i], f);
        lastKept = v.SpecLiveDB[i];
        // The floor sums powers of kept bins only; the interpolated ones are drawn but not
        // counted. Two bins at 30 dB add 1000 each, 2000 in all.
        if (f >= 20.0 && f <= 200000.0) {
            noise += std::pow(10.0, v.SpecLiveDB[i] / 10.0);
            ++noiseBins;
        }
    }
    FlushToArrays(excl, ex, ey);
    if (seExcl != nullptr) {
        seExcl->Replace(ex, ey);
        seExcl->SetActive(true);
    }
    // Bands that leave nothing to measure have no floor (not the log of nothing).
    if (noiseBins == 0) {
        v.FloorText.clear();
        SetVisible(T.pnScSNR, false);
        return;
    }
    v.FloorText =
        QStringLiteral("floor: ") + FixedDotText(1, PowerToDB(noise) - 4.6) + QStringLiteral("dBSPL");
    if (T.pnScSNR != nullptr) {
        T.pnScSNR->setText(v.FloorText);
        T.pnScSNR->setVisible(true);
    }
}

// A const object at namespace scope is visible only in its own source file by default; this
// declaration gives it external linkage so that others can refer to it.
extern const PageInfo kSpectrumPageInfo;
constinit const PageInfo kSpectrumPageInfo{
    .Kind = Page::SPL,
    .Caption = "SPL/Spectrum",
    .MeasMode = 0,
    .MainChart = &TLiveViewTargets::chSpectrum,
    .Save2Caption = "",
    .Menus =
        [](PageMenus& m, const PageMenuInputs& in) {
            m.Generator1 = !in.toneSetActive;
            m.BigSPL = true;
        },
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            s.freeRunCapture = true;
            s.syncCapture = false;
            s.captureLength = in.blockLength;
            MarkModeChange(s, in);
            // The two requests differ by sender: None rebuilds the axis without reapplying the
            // smoothing, Curves1 reapplies the smoothing without a rebuild, and other senders ask
            // for both.
            s.smoothingReapplied = in.sender != PageChangeSender::None;
            s.axisRebuildRequest = in.sender != PageChangeSender::Curves1;
        },
    .Prompt =
        [](int, bool) {
            return SourcePrompt{"Monitor ANY sounds", 0xFFFFFF};
        },
    .Draw = DrawSpectrum,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<SpectrumPage>(host);
    },
};

} // namespace kel
