/*
 * Builds the frequency-response page and draws each measuring pass on it. DrawFrequencyResponse
 * turns the pass's power values into levels, stores frequency, level and phase in the shared
 * TLiveViews, and lets RedrawLive copy them to the chart; RefreshIR then draws the impulse
 * response with its window. These drawing functions use no page object: they find the series by
 * role and the user's choices in the options that ReadOptions fills. The table at the end ties the
 * drawing, menus, capture settings and prompt to the page.
 */
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/FrameChIR.h"
#include "mainwindow/PageParts.h"

#include "dsp/DataMath.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/TimeWindows.h"
#include "mainwindow/AutoScale.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel {

// Each series is registered under a SeriesRole as it is created, and the drawing code asks for it
// by that role. A series added without one cannot be reached from there.
FrequencyResponsePage::FrequencyResponsePage(const PageHost& host) : LivePage(Page::FResp, "tsFResp", host) {
    QWidget* page = widget_;
    auto* row = new QHBoxLayout(page);
    auto* charts = new QVBoxLayout;
    row->addLayout(charts, 1);
    const ViewDesign d = DesignAxes(ViewSection::FR, CurrentRate()->RateFactor);
    chFResp = NewChart(page, "chFResp", true, "Frequency [Hz]", "[dBSPL]", d.bottom, d.left);
    // The phase axis is fixed at half a turn to each side, matching the 180 that RedrawLive gives
    // to WrapPhase, and stays hidden at first.
    chFResp->RightAxis().SetAutomatic(false);
    chFResp->RightAxis().SetMinMax(-180, 180);
    chFResp->RightAxis().SetTitle("Phase [deg]");
    chFResp->RightAxis().SetVisible(false);
    ChartSeries* FastFRSeries = Own(SeriesRole::FRMagnitude, NewSeries(chFResp, "FastFRSeries", 0x0000FF, 2));
    ChartSeries* FastPRSeries = Own(SeriesRole::FRPhase, NewSeries(chFResp, "FastPRSeries", 0x808080));
    // The live traces change with every pass: drawn over the cached grid, axes and stored curves.
    FastFRSeries->SetLive(true);
    FastPRSeries->SetLive(true);
    FastPRSeries->SetVertAxis(VertAxis::Right);
    ChartSeries* FastFRHoldSeries =
        Own(SeriesRole::FRAverage, NewSeries(chFResp, "FastFRHoldSeries", 0x008000));
    // No local pointer is kept for this series, and the loop at the end that takes the live curves
    // out of the legend leaves it alone.
    Own(SeriesRole::FRShifted, NewSeries(chFResp, "seShiftedCurve", 0x800080));
    ChartSeries* EQdCurve = Own(SeriesRole::FREqualized, NewSeries(chFResp, "EQdCurve", 0x800000));
    ChartSeries* EQTargetCurve = Own(SeriesRole::FREqTarget, NewSeries(chFResp, "EQTargetCurve", 0x008080));
    // The overlays' legend stands at the chart's right (the overlay curves add it).
    LegendRow = new QHBoxLayout;
    LegendRow->setSpacing(0);
    LegendRow->addWidget(chFResp, 1);
    charts->addLayout(LegendRow, 3);

    // The impulse-response frame holds the chart and the controls beside it.
    irFrame = new TChIRframe(page);
    chIR = irFrame->chIR;
    Own(SeriesRole::IR, NewSeries(chIR, "SeriesIR", 0x000000));
    Own(SeriesRole::IROutsideWindow, NewSeries(chIR, "xseriesIR", 0x000000));
    Own(SeriesRole::WindowShape, NewSeries(chIR, "seWindowShape", 0x0000FF));
    Own(SeriesRole::WindowShapeLower, NewSeries(chIR, "seWindowShapeL", 0x0000FF));
    // The frame creates these controls and the page only borrows the pointers. They have to be set
    // before the connection to rbAll below.
    rbAll = irFrame->rbAll;
    rbWindowed = irFrame->rbWindowed;
    rbBlended = irFrame->rbBlended;
    cbAutWE = irFrame->cbAutWE;
    BuildIrWindow();
    // The toggled signal fires both when "all" is chosen and when it is left, so the menu entries
    // that depend on it are updated in both directions.
    QObject::connect(rbAll, &QRadioButton::toggled, page, [this] { host_.Call(host_.ApplyPageMenus); });
    charts->addWidget(irFrame, 2);

    QVBoxLayout* col = SideColumn(row);
    cbAutFR = NewCheck(page, "cbAutFR", "auto", true);
    cbSmoothFR = NewSmoothingBox(page, "cbSmoothFR", "ERB");
    cbShowPhase = NewCheck(page, "cbShowPhase", "phase");
    pFRStim = new QGroupBox("stimulus", page);
    pFRStim->setObjectName("pFRStim");
    auto* stim = new QVBoxLayout(pFRStim);
    rbPN = new QRadioButton("pseudo noise", pFRStim);
    rbPN->setObjectName("rbPN");
    rbSweep = new QRadioButton("sweep", pFRStim);
    rbSweep->setObjectName("rgSweep");
    rbSweep->setChecked(true);
    stim->addWidget(rbPN);
    stim->addWidget(rbSweep);
    Label4 = new QLabel("smoothing", page);
    Label4->setObjectName("Label4");
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbAutFR, Label4, cbSmoothFR, cbShowPhase, BuildDelay(), pFRStim})
        col->addWidget(w);
    // The clicked signal answers the user only; a setChecked from code does not start
    // rgFRStimClick.
    for (QRadioButton* b : {rbPN, rbSweep})
        QObject::connect(b, &QRadioButton::clicked, pFRStim, [this] { rgFRStimClick(); });
    // The averaging buttons (the average curve's panel) stand below the stimulus choice.
    AverageSlot = new QVBoxLayout;
    AverageSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(AverageSlot);
    // The driver measurement: photo-sync with its level bar at its left, and the sensitivity display.
    auto* sync = new QHBoxLayout;
    pbPhotosnc = new QProgressBar(page);
    pbPhotosnc->setObjectName("pbPhotosnc");
    pbPhotosnc->setOrientation(Qt::Vertical);
    pbPhotosnc->setTextVisible(false);
    pbPhotosnc->setFixedWidth(8);
    pbPhotosnc->setVisible(false);
    btnPhotosync = new QPushButton("photosync is -OFF-", page);
    btnPhotosync->setObjectName("btnPhotosync");
    sync->addWidget(pbPhotosnc);
    sync->addWidget(btnPhotosync);
    col->addLayout(sync);
    btnDbSens = new QPushButton("dB Sensitivity -DISABLED-", page);
    btnDbSens->setObjectName("btnDbSens");
    col->addWidget(btnDbSens);
    // Without keyboard focus a space or tab key cannot reach these two buttons. They start hidden
    // and have to be shown explicitly.
    for (QPushButton* b : {btnPhotosync, btnDbSens}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setVisible(false);
    }
    // The handler is looked up at the moment of the click, so it may be assigned after the page is
    // built, and a click before that does nothing.
    QObject::connect(btnPhotosync, &QPushButton::clicked, page, [this] {
        if (PhotosyncClick) PhotosyncClick();
    });
    QObject::connect(btnDbSens, &QPushButton::clicked, page, [this] {
        if (DbSensClick) DbSensClick();
    });
    col->addStretch();
    QObject::connect(cbAutFR, &QCheckBox::clicked, page, [this] { host_.Call(host_.SaveViewSettings); });
    // The signal comes only from a choice by the user, including choosing the same entry again.
    // The box is passed along so that the host can tell which smoothing box was used.
    QObject::connect(cbSmoothFR, &QComboBox::activated, page, [this, box = cbSmoothFR] {
        if (host_.SmoothingChanged) host_.SmoothingChanged(box);
    });

    // The live series carry no legend entries.
    for (ChartSeries* s : {FastFRSeries, FastPRSeries, FastFRHoldSeries, EQdCurve, EQTargetCurve})
        s->SetShowInLegend(false);
    ConnectPhase();
}

// Gives null for a role this page has no chart for, so the result needs a check before use.
KChartView* FrequencyResponsePage::Chart(ChartRole role) const {
    return role == ChartRole::FrequencyResponse ? chFResp
           : role == ChartRole::ImpulseResponse ? chIR
                                                : nullptr;
}

void FrequencyResponsePage::FillCharts(TLiveViewTargets& t) const {
    t.chFResp = chFResp;
    t.chIR = chIR;
}

void FrequencyResponsePage::PassFinished(bool, int) {
    // Automatic edges the pass found are in the live record now.
    ShowWindowLength();
}

// Copies the state of the controls into the options for the drawing code. "Blended" has no flag of
// its own: it is the case where both Windowed and IRAll are false.
void FrequencyResponsePage::ReadOptions(TLiveViewOptions& o) const {
    o.ShowPhase = ShowPhase;
    o.DelaySec = DelaySec();
    o.IRLinear = irFrame->rbLinear->isChecked();
    o.IRAutoScale = irFrame->cbAutIR->isChecked();
    o.Windowed = rbWindowed->isChecked();
    o.IRAll = rbAll->isChecked();
    o.AutFR = cbAutFR->isChecked();
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The live response (flipped, corrected, through the main-curve references, checked against the limit
// curves) and the impulse response below it.
void DrawFrequencyResponse(TLiveViews& v, const TLivePassResults& R) {
    const TLiveViewTargets& T = v.T;
    const TLiveViewOptions& O = v.O;
    ChartSeries* FastFRSeries = T.S(SeriesRole::FRMagnitude);
    ChartSeries* FastPRSeries = T.S(SeriesRole::FRPhase);
    ChartSeries* SeriesIR = T.S(SeriesRole::IR);
    // This colour is set again on each pass because the waterfall type can change between passes;
    // RefreshIR leaves it as it is.
    if (SeriesIR != nullptr) SeriesIR->SetColor(O.WaterfallType == 3 ? QColor(Qt::black) : kTraceRed);
    if (T.lbSynch != nullptr) {
        // A missing magnitude series counts as live, so the warning is held back only when the
        // trace exists and is switched off.
        const bool live = FastFRSeries == nullptr || FastFRSeries->Active();
        T.lbSynch->setVisible(!R.ImpulseFound && O.MicDetected && live);
        const QString text = O.PhotosyncActive ? QStringLiteral(" Photosync not detected! ")
                                               : QStringLiteral(" check for correct signal track! ");
        if (T.lbSynch->text() != text) T.lbSynch->setText(text);
    }

    // The smoothed and the raw result live in different arrays on different grids: DispPower goes
    // with OctaveFreqs, LiveResultB with bins of BinWidth. The flag picks the same pair in all the
    // steps below.
    const bool smoothed = R.SmoothOctaves > 0.0;
    Values power = smoothed ? R.DispPower : R.LiveResultB;
    DataArray flipped;
    if (O.Flip) {
        // Mirror the response about its level at NormFreq.
        double ref = 0.0;
        if (smoothed) {
            // Returning here, before the series are cleared, leaves the previous curve on screen
            // and skips the impulse response for this pass too.
            if (R.OctaveFreqs.size() != R.DispPower.size() || R.OctaveFreqs.empty()) return;
            // Finds the two table entries around NormFreq. In a table of 500, 1000 and 2000 Hz,
            // 1000 gives index 1; 100 gives 0 and is raised to 1 so that j - 1 exists; 5000 gives
            // 3 and is lowered to 2.
            const auto it = std::lower_bound(R.OctaveFreqs.begin(), R.OctaveFreqs.end(), O.NormFreq);
            const std::size_t j =
                std::clamp<std::size_t>(it - R.OctaveFreqs.begin(), 1, R.OctaveFreqs.size() - 1);
            ref = InterpolateLinear(O.NormFreq, R.OctaveFreqs[j - 1], R.DispPower[j - 1], R.OctaveFreqs[j],
                                    R.DispPower[j]);
        } else {
            // A NormFreq of 1000 with a BinWidth of 2 gives bin 500. The bin has to lie below
            // LiveMaxIndex and the result has to reach beyond that index, otherwise the pass is
            // not drawn.
            const long long bin = RoundToInt(O.NormFreq / R.BinWidth);
            if (static_cast<long long>(R.LiveResultB.size()) <= R.LiveMaxIndex || bin >= R.LiveMaxIndex ||
                bin < 0)
                return;
            ref = R.LiveResultB[static_cast<std::size_t>(bin)];
        }
        flipped.assign(power.begin(), power.end());
        // Dividing the squared reference by the power mirrors the level in dB. With a reference of
        // 100, a power of 1000 becomes 10: ten times above turns into ten times below.
        for (double& p : flipped) p = SafeDivide(ref * ref, p);
        power = flipped;
    }

    if (FastFRSeries != nullptr) FastFRSeries->Clear();
    if (FastPRSeries != nullptr) FastPRSeries->Clear();
    // If no point falls inside the visible axis range, this start value is what ends up in
    // FRPeakLevel.
    double largest = -1e20;
    v.FRLiveFreqs.clear();
    v.FRLiveMag.clear();
    v.FRLivePhase.clear();

    // For other waterfall types the traces and the stored points stay empty, as just cleared,
    // while the impulse response and the automatic scaling below still run.
    if (O.WaterfallType == 0) {
        // Without a chart the range is infinite, so each point counts as visible.
        double bMin = -HUGE_VAL, bMax = HUGE_VAL;
        if (T.chFResp != nullptr) {
            bMin = T.chFResp->BottomAxis().Minimum();
            bMax = T.chFResp->BottomAxis().Maximum();
        }
        bool evaluating = O.Evaluate && static_cast<bool>(O.LimitsAt);
        // Both grids send their points through here. A point that MainCurveAt refuses is left out
        // of all three arrays together, which keeps them equally long, as RedrawLive requires.
        auto take = [&](double f, double mag, double ph) {
            if (O.MainCurveAt && !O.MainCurveAt(f, mag, ph)) return; // no reference data there
            v.FRLiveFreqs.push_back(f);
            v.FRLiveMag.push_back(mag);
            v.FRLivePhase.push_back(ph);
            // Limits are checked strictly inside the axis range, whereas the peak search below
            // includes its edges. The first frequency at or above the right edge ends the checking
            // for good, so points have to arrive in rising order of frequency.
            if (evaluating && f > bMin) {
                if (f >= bMax)
                    evaluating = false;
                else {
                    double a = 0.0, b = 0.0;
                    if (O.LimitsAt(f, a, b)) {
                        // The evaluation starts from the values already in v and writes them back,
                        // so violations add up from point to point, on top of whatever v held
                        // before this pass.
                        LimitEvaluation e{v.EvalAbove, v.EvalBelow};
                        e.Add(mag, a, b);
                        v.EvalAbove = e.Above;
                        v.EvalBelow = e.Below;
                    }
                }
            }
            if (f >= bMin && f <= bMax) largest = std::max(largest, mag);
        };
        if (smoothed) {
            const std::size_t n = power.size();
            // The curve has already been cleared, so a mismatch of lengths leaves it empty.
            if (n != R.OctaveFreqs.size() || R.DispPhase.size() != n) return;
            // Calibration is optional: a correction array is used only if it matches the grid, and
            // otherwise 0 dB or 0 degrees is added.
            const bool corr = R.CalCorrDB.size() == n;
            const bool corrPh = R.CalCorrPhase.size() == n;
            v.FRLiveFreqs.reserve(n);
            v.FRLiveMag.reserve(n);
            v.FRLivePhase.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double f = R.OctaveFreqs[i];
                // In windowed mode the curve starts above AutoWinValue: with a value of 200, the
                // point at 200 Hz is dropped as well.
                if (O.Windowed && f <= R.AutoWinValue) continue;
                take(f, PowerToDB(power[i]) + (corr ? R.CalCorrDB[i] : 0.0) + R.MainOffset,
                     R.DispPhase[i] + (corrPh ? R.CalCorrPhase[i] : 0.0));
            }
        } else if (static_cast<long long>(R.LiveResult.size()) >= 13654LL * R.RateFactor &&
                   static_cast<long long>(power.size()) > R.LiveMaxIndex) {
            // Bins up to and including LiveMaxIndex are read, so a correction array must be longer
            // than that index to be used.
            const bool corr = static_cast<long long>(R.CalCorrDB.size()) > R.LiveMaxIndex;
            const bool corrPh = static_cast<long long>(R.CalCorrPhase.size()) > R.LiveMaxIndex;
            // AutoWinValue as a bin: 200 Hz with a BinWidth of 2 gives bin 100. The lower bound of
            // 3 is also where the unwindowed part starts.
            const long long winBin =
                std::clamp<long long>(RoundToInt(R.AutoWinValue / R.BinWidth), 3, R.LiveMaxIndex);
            auto point = [&](long long i) {
                const std::size_t k = static_cast<std::size_t>(i);
                take(static_cast<double>(i) * R.BinWidth,
                     PowerToDB(power[k]) + (corr ? R.CalCorrDB[k] : 0.0) + R.MainOffset,
                     At(R.LiveResult, k) + (corrPh ? R.CalCorrPhase[k] : 0.0));
            };
            // Bins below the window's limit are drawn one by one, and only when the "range" choice
            // is off.
            if (!O.Windowed)
                for (long long i = 3; i < winBin; ++i) point(i);
            // The step grows with the bin so that high frequencies do not flood the chart: it is 1
            // up to bin 499, 2 from bin 500 and 11 at bin 5000, about 0.2 percent of the
            // frequency.
            for (long long i = winBin; i <= R.LiveMaxIndex; i += i / 500 + 1) point(i);
        }
        // The peak has to be in the scaler before AutoScaleFR is called on it at the end of the
        // function.
        v.Scaler.FRPeakLevel = largest;
        FrequencyResponsePage::RedrawLive(v, false);
    }

    FrequencyResponsePage::RefreshIR(v, R, false);
    if (O.AutFR && T.chFResp != nullptr) v.Scaler.AutoScaleFR(T.chFResp->LeftAxis(), R.ImpulseFound);
}

} // namespace

// Works from the stored points and not from the pass results, so a changed delay or phase choice
// can be shown without a new measurement. PhaseOnly leaves the magnitude series untouched.
void FrequencyResponsePage::RedrawLive(TLiveViews& v, bool PhaseOnly) {
    const TLiveViewTargets& T = v.T;
    const DataArray &FRLiveFreqs = v.FRLiveFreqs, &FRLiveMag = v.FRLiveMag, &FRLivePhase = v.FRLivePhase;
    if (FRLiveFreqs.size() != FRLiveMag.size() || FRLiveFreqs.size() != FRLivePhase.size()) return;
    // While the timer runs, a phase-only call restarts its interval and draws nothing, so a quick
    // run of calls does not redraw the phase each time.
    if (PhaseOnly && T.FRnospinTimer != nullptr && T.FRnospinTimer->isActive()) {
        T.FRnospinTimer->stop();
        T.FRnospinTimer->start();
        return;
    }
    ChartSeries* mag = T.S(SeriesRole::FRMagnitude);
    ChartSeries* ph = T.S(SeriesRole::FRPhase);
    // The phase follows the magnitude trace: hiding that hides the phase too, whatever ShowPhase
    // says.
    if (ph != nullptr) ph->SetActive(v.O.ShowPhase && (mag == nullptr || mag->Active()));
    const double d = v.O.DelaySec;
    if (!PhaseOnly && mag != nullptr) mag->Replace(FRLiveFreqs, FRLiveMag);
    if (ph != nullptr) {
        // A delay of d seconds turns the phase by 360 * d * f degrees: 1 ms at 250 Hz takes off
        // 90. The result goes into a separate array, so FRLivePhase keeps its values and a later
        // delay does not add to this one.
        DataArray wrapped(FRLivePhase.size());
        for (std::size_t i = 0; i < wrapped.size(); ++i)
            wrapped[i] = WrapPhase(180, FRLivePhase[i] - 360.0 * d * FRLiveFreqs[i]);
        ph->Replace(FRLiveFreqs, wrapped);
    }
}

// Draws the response in three runs, before, inside and after the window, and then the window's
// outline. RecomputeWindow has one effect here: when true, it leaves the left axis as it is.
void FrequencyResponsePage::RefreshIR(TLiveViews& v, const TLivePassResults& R, bool RecomputeWindow) {
    const TLiveViewTargets& T = v.T;
    const TLiveViewOptions& O = v.O;
    ColumnDecimator& columns = v.Columns;
    if (T.chIR == nullptr) return;
    RepaintGate gate(*T.chIR);
    columns.Reset();
    if (O.IRAll) return; // the whole response is shown by its own view; only the repaint happens
    ChartSeries* inWin = T.S(SeriesRole::IR);
    ChartSeries* outWin =
        T.S(SeriesRole::IROutsideWindow) != nullptr ? T.S(SeriesRole::IROutsideWindow) : inWin;
    if (inWin == nullptr) return;
    inWin->Clear();
    // When both roles share one series, a second clear is needless and black would overwrite the
    // colour chosen for the part inside the window.
    if (outWin != inWin) {
        outWin->Clear();
        outWin->SetColor(Qt::black);
    }
    // Has to come before the outline is drawn, because the outline is scaled to the limits of this
    // axis.
    if (!RecomputeWindow && !O.Paused) TAutoScaler::AutoScaleIR(T.chIR->LeftAxis());

    const KChartView& c = *T.chIR;
    const double bMin = c.BottomAxis().Minimum(), bMax = c.BottomAxis().Maximum();
    const double rate = R.SampleRate;
    // At 48000 Hz and an upsampling factor of 4 this is 192 points per millisecond.
    const double ppm = R.UpsampleFactor * rate / 1000.0; // points per millisecond
    const double spacing = 1.0 / ppm;
    // The peak lies IRShift ms into the response.
    const long long o = RoundToInt(R.IRShift * ppm);
    const long long n = static_cast<long long>(R.IR.size());
    // Indices end o points before the end of the response. The loops use this bound as an
    // exclusive end, and a response no longer than the shift draws nothing.
    const long long limit = n - o;
    if (limit <= 0) return;
    auto clampIdx = [&](long long i) { return std::clamp<long long>(i, 0, limit); };
    // Times relative to the peak become indices by adding o. With 192 points per ms and a shift of
    // 5 ms, o is 960: a window from -1 ms starts at 768, and one to 4 ms ends at 1728, or at 1536
    // if the axis stops at 3 ms.
    const long long start = clampIdx(RoundToInt(R.WindowLeft * ppm) + o);
    const long long viewEnd = clampIdx(RoundToInt(bMax * ppm) + o);
    const long long end = std::min(clampIdx(RoundToInt(R.WindowRight * ppm) + o), viewEnd);

    // Scale: the largest visible sample to v.IRScaleTarget.
    double s = 1.0;
    if (O.IRAutoScale) {
        const long long a = clampIdx(RoundToInt(bMin * ppm) + o);
        double big = 0.0;
        for (long long i = a; i < viewEnd; ++i)
            big = std::max(big, std::fabs(R.IR[static_cast<std::size_t>(i)]));
        // A practically silent stretch keeps the factor 1, which avoids a division by zero and
        // does not blow noise up to full height.
        if (big > 1e-20) s = v.IRScaleTarget / big;
    }

    const bool lin = O.IRLinear;
    // Linear values use the left axis and logarithmic ones the right, so the two scales do not
    // disturb each other's range.
    inWin->SetVertAxis(lin ? VertAxis::Left : VertAxis::Right);
    outWin->SetVertAxis(lin ? VertAxis::Left : VertAxis::Right);
    // In the logarithmic view a sample at IRScaleTarget lies at 0, a tenth of it at -0.8 and a
    // hundredth at -1.6.
    const double logRef = SafeLog10(v.IRScaleTarget);
    auto value = [&](long long i) {
        const double y = R.IR[static_cast<std::size_t>(i)] * s;
        return lin ? y : (SafeLog10(std::fabs(y)) - logRef) * 0.8;
    };
    auto xOf = [&](long long i) { return static_cast<double>(i - o) * spacing + R.MeasuredDelayMs; };
    // One decimator per target series; the black parts are split by a gap where the window lies.
    ColumnDecimator black;
    // The end index is exclusive, so adjoining runs share no sample. Points left of the axis are
    // skipped in the linear view only. The flush closes the run, so that nothing held back for its
    // last column spills into the next one.
    auto feed = [&](ChartSeries* target, ColumnDecimator& d, long long from, long long to) {
        for (long long i = from; i < to; ++i) {
            const double x = xOf(i);
            if (lin && x < bMin) continue;
            d.Add(value(i), x, target->CalcXPosValue(x),
                  [target](double px, double pv) { target->Add(px, pv); });
        }
        d.Flush([target](double px, double pv) { target->Add(px, pv); });
    };
    feed(outWin, black, 0, start);
    // The NaN point keeps a line from being drawn across the window. A shared series needs no gap,
    // since the window's own points come in between; that is also why the three runs are fed in
    // order of time.
    if (outWin != inWin) outWin->Add(kNaN, kNaN);
    columns.Reset();
    feed(inWin, columns, start, end);
    black.Reset();
    feed(outWin, black, end, viewEnd);

    ChartSeries* up = T.S(SeriesRole::WindowShape);
    ChartSeries* down = T.S(SeriesRole::WindowShapeLower);
    if (up != nullptr) up->Clear();
    if (down != nullptr) down->Clear();
    // The outline is scaled to the left axis, so it makes sense in the linear view only; an empty
    // window has none.
    if (lin && O.WaterfallType != 3 && up != nullptr && down != nullptr && end > start) {
        const QColor shape = O.WindowMode == 1 ? QColor(0xA2, 0xA2, 0xA2) : QColor(0x1C, 0x0D, 0xD2);
        up->SetColor(shape);
        down->SetColor(shape);
        // The window's fade-out on the input sample grid.
        DataArray win;
        // The response is upsampled but the window is not, so the loop below divides by this
        // factor, which must not be zero. With a factor of 4, four neighbouring points share one
        // window value.
        const int f = std::max(1, R.UpsampleFactor);
        // The same edge as start, in input samples: at 48000 Hz, -1 ms and a shift of 5 ms give
        // -48 + 240 = 192, which times 4 is 768.
        const int w0 = static_cast<int>(RoundToInt(rate * R.WindowLeft / 1000.0 + rate * R.IRShift / 1000.0));
        const int w1 =
            static_cast<int>(RoundToInt(rate * R.WindowRight / 1000.0 + rate * R.IRShift / 1000.0));
        MakeNuttallFadeOut(win, w0, w1);
        const double width = std::max(1, c.ChartRect().width());
        // About one outline point per pixel is enough. A chart 800 pixels wide showing 11 ms has
        // 72.7 pixels per ms; 192 points per ms divided by that is 2.64, so the step is 2. The
        // lower bounds guard against a chart without width and an axis without span.
        const long long step = std::max<long long>(
            1, static_cast<long long>(Trunc(ppm / (width / std::max(1e-9, bMax - bMin)))));
        const double top = c.LeftAxis().Maximum(), bottom = c.LeftAxis().Minimum();
        auto xw = [&](long long i) { return static_cast<double>(i - o) * spacing; };
        // Starting at zero one point before the window draws its left edge as a steep rise.
        up->Add(xw(start - 1), 0.0);
        down->Add(xw(start - 1), 0.0);
        for (long long i = start; i < end; i += step) {
            const long long k = i / f;
            // Points beyond the computed window values are left out; the closing points below
            // bring the outline down to zero.
            if (k < 0 || k >= static_cast<long long>(win.size())) continue;
            const double wv = win[static_cast<std::size_t>(k)];
            // A window value of 1 touches the top of the axis and its counterpart the bottom, so
            // the outline encloses the trace at whatever scale is set.
            up->Add(xw(i), wv * top);
            down->Add(xw(i), wv * bottom);
        }
        up->Add(xw(end), 0.0);
        down->Add(xw(end), 0.0);
        // Carries the zero line on to the last visible point, or leaves it at the window's end if
        // the view stops there.
        const double lastX = xw(viewEnd > end ? viewEnd - 1 : end);
        up->Add(lastX, 0.0);
        down->Add(lastX, 0.0);
    }
}

// A const object at namespace scope is private to its source file by default; this declaration
// ahead of the definition gives it external linkage. Constant initialisation then makes it usable
// during the start-up of other files.
extern const PageInfo kFrequencyResponsePageInfo;
constinit const PageInfo kFrequencyResponsePageInfo{
    .Kind = Page::FResp,
    .Caption = "Frequency Response",
    .MeasMode = 2,
    .MainChart = &TLiveViewTargets::chFResp,
    .Save2Caption = "Save FRD Curve",
    .Menus =
        [](PageMenus& m, const PageMenuInputs& in) {
            m.SaveAverage1 = m.LoadToAvgCurve1 = m.PhaseRestore1 = true;
            // The two commands that save the impulse response are off while the whole response is
            // selected.
            m.SaveIR1 = m.SaveIRasWAVfile1 = !in.windowModeAll;
            m.mIRshift = true;
            m.Curves1 = m.space2 = m.Math1 = m.N3Dplot = m.FilesintoAverage1 = true;
            m.Save2 = true;
            m.ShowCurveangles1 = true;
            m.mnCompression = true;
            m.mSpkrPower = in.frStimulus != 0;
        },
    .Capture =
        [](PageCaptureSettings& s, const PageChangeInputs& in) {
            // Sample counts are given for rate factor 1 and grow with it: at factor 2 the 100 ms
            // count is 9600 and the level step position 46336.
            const int k = in.rateFactor;
            s.levelStepPosition = 23168 * k;
            s.captureLength = in.blockLength;
            s.freeRunCapture = false;
            s.syncCapture = in.frStimulus == 1;
            MarkModeChange(s, in);
            // The two requests exclude different senders: None rebuilds the axes but does not
            // reapply the smoothing, Curves1 does the reverse, and other senders ask for both.
            s.smoothingReapplied = in.sender != PageChangeSender::None;
            s.axisRebuildRequest = in.sender != PageChangeSender::Curves1;
            s.samples100ms = 4800 * k;
        },
    // The product word and the track kind are joined as two pieces, with a blank on each side.
    .Prompt =
        [](int frStimulus, bool) {
            // Any stimulus code other than 0 gets the sweep wording, whereas synchronous capture
            // above is tied to code 1 alone.
            return SourcePrompt{frStimulus == 0 ? "Use ONLY Kelvora  pseudo-noise tracks"
                                                : "Use ONLY Kelvora  short sweep tracks",
                                0xFFFFFF};
        },
    .Draw = DrawFrequencyResponse,
    .Make = [](const PageHost& host) -> std::unique_ptr<LivePage> {
        return std::make_unique<FrequencyResponsePage>(host);
    },
};

} // namespace kel
