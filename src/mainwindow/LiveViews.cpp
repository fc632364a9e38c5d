#include "mainwindow/LiveViews.h"
#include "mainwindow/UiText.h"

#include "dsp/DataMath.h"
#include "dsp/Harmonics.h"
#include "dsp/Rounding.h"
#include "dsp/TimeWindows.h"
#include "io/DataMathText.h"
#include "mainwindow/AutoScale.h"
#include "widgets/KChartView.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// $0000FF (blue-green-red): red.
const QColor kRed(0xFF, 0x00, 0x00);

double At(Values v, std::size_t i, double fallback = 0.0) {
    return i < v.size() ? v[i] : fallback;
}

void SetVisible(QLabel* l, bool on) {
    if (l != nullptr) l->setVisible(on);
}

// Turns off the automatic repaint of a chart while the update fills it; every way out restores it and
// repaints once.
class OptionalGate {
public:
    explicit OptionalGate(KChartView* c) : chart_(c), was_(c != nullptr && c->AutoRepaint()) {
        if (chart_ != nullptr) chart_->SetAutoRepaint(false);
    }
    ~OptionalGate() {
        if (chart_ == nullptr) return;
        chart_->SetAutoRepaint(was_);
        if (was_) chart_->Repaint();
    }
    OptionalGate(const OptionalGate&) = delete;
    OptionalGate& operator=(const OptionalGate&) = delete;

private:
    KChartView* chart_;
    bool was_;
};

} // namespace

QString BandCentreCaption(double LowHz, double HighHz) {
    const double mean = 0.5 * (LowHz + HighHz);
    if (!(mean > 0.0) || !std::isfinite(mean)) return QStringLiteral("0Hz");
    // Decimals for four significant digits, taken again after rounding (9999.6 becomes 10000).
    auto decimals = [](double v) { return std::max(0, 3 - static_cast<int>(std::floor(std::log10(v)))); };
    const int d = decimals(mean);
    const double scale = std::pow(10.0, d);
    double rounded = std::round(mean * scale) / scale;
    if (d == 0) {
        const double unit = std::pow(10.0, std::floor(std::log10(mean)) - 3);
        rounded = std::round(mean / unit) * unit;
    }
    return TrimmedText(decimals(rounded), rounded) + QStringLiteral("Hz");
}

double AutoGainTarget(double PeakSampleLevel, double CurrentGainDB) {
    const double h = -AmplitudeToDB(PeakSampleLevel / 32768.0 + 1e-8);
    if (h >= 10.0 && h <= 14.0) return kNaN;
    const double e = RoundHalfEven(std::max(h - 12.0, -12.0) / 4.0) * 4.0;
    return RoundHalfEven(CurrentGainDB + e);
}

KChartView* TLiveViews::ActiveChart() const {
    switch (O.MeasMode) {
    case 1:
        return T.chScope;
    case 2:
        return T.chFResp;
    case 3:
        return T.chDist;
    case 4:
        return T.chRT60;
    case 5:
        return T.chBassMode;
    default:
        return T.chSpectrum;
    }
}

void TLiveViews::ResetDecimators() {
    module_.Reset();
    for (SeriesDecimator& d : dist_) d.Reset();
}

bool TLiveViews::UpdateLiveViews(const TLivePassResults& R) {
    if (O.Closing) return false;
    EvalAbove = EvalBelow = 1e20;
    // A pass of another mode (the page changed while it ran) leaves every view as it was.
    if (!O.Paused && R.WorkerMeasMode != O.MeasMode) return false;
    ResetDecimators();
    {
        OptionalGate gate(ActiveChart());
        if (!O.Paused) {
            // The impulse response is drawn on +-IRScale: a target beyond it would only clip the trace.
            IRScaleTarget = R.PeakLevel > 0.0 ? std::min(R.PeakLevel, IRScale) : IRScale;
            switch (O.MeasMode) {
            case 0:
                UpdateSpectrum(R);
                break;
            case 1:
                UpdateScope(R);
                break;
            case 2:
                UpdateFR(R);
                break;
            case 3:
                UpdateDistortion(R);
                break;
            case 4:
                UpdateReverb(R);
                break;
            case 5:
                UpdateBassDecay(R);
                break;
            default:
                break;
            }
        }
    }
    EndSteps();
    return true;
}

void TLiveViews::EndSteps() {
    const bool evaluated = O.MeasMode == 2 && O.WaterfallType == 0 && O.Evaluate && O.LimitsAt;
    if (evaluated) {
        WithinLimits = kel::WithinLimits(EvalAbove, EvalBelow, O.AllowedShift);
        ShowLimitVerdict(T.stWithin, WithinLimits ? 1 : 2);
        if (T.seShiftedCurve != nullptr && T.FastFRSeries != nullptr) {
            const double s = LimitShift(EvalAbove, EvalBelow, O.AllowedShift);
            T.seShiftedCurve->Clear();
            for (std::size_t i = 0; i < T.FastFRSeries->Count(); ++i)
                T.seShiftedCurve->Add(T.FastFRSeries->XValue(i), T.FastFRSeries->YValue(i) + s);
        }
    } else {
        ShowLimitVerdict(T.stWithin, 0);
    }
    UpdateCount += 1;
}

// --- frequency response ---------------------------------------------------------------------------------

void TLiveViews::UpdateFR(const TLivePassResults& R) {
    if (T.SeriesIR != nullptr) T.SeriesIR->SetColor(O.WaterfallType == 3 ? QColor(Qt::black) : kRed);
    if (T.lbSynch != nullptr) {
        const bool live = T.FastFRSeries == nullptr || T.FastFRSeries->Active();
        T.lbSynch->setVisible(!R.ImpulseFound && O.MicDetected && live);
        const QString text = O.PhotosyncActive ? QStringLiteral(" Photosync not detected! ")
                                               : QStringLiteral(" check for correct signal track! ");
        if (T.lbSynch->text() != text) T.lbSynch->setText(text);
    }

    const bool smoothed = R.SmoothOctaves > 0.0;
    Values power = smoothed ? R.DispPower : R.LiveResultB;
    DataArray flipped;
    if (O.Flip) {
        // Mirror the response about its level at NormFreq.
        double ref = 0.0;
        if (smoothed) {
            if (R.OctaveFreqs.size() != R.DispPower.size() || R.OctaveFreqs.empty()) return;
            const auto it = std::lower_bound(R.OctaveFreqs.begin(), R.OctaveFreqs.end(), O.NormFreq);
            const std::size_t j =
                std::clamp<std::size_t>(it - R.OctaveFreqs.begin(), 1, R.OctaveFreqs.size() - 1);
            ref = InterpolateLinear(O.NormFreq, R.OctaveFreqs[j - 1], R.DispPower[j - 1], R.OctaveFreqs[j],
                                    R.DispPower[j]);
        } else {
            const long long bin = RoundToInt(O.NormFreq / R.BinWidth);
            if (static_cast<long long>(R.LiveResultB.size()) <= R.LiveMaxIndex || bin >= R.LiveMaxIndex ||
                bin < 0)
                return;
            ref = R.LiveResultB[static_cast<std::size_t>(bin)];
        }
        flipped.assign(power.begin(), power.end());
        for (double& p : flipped) p = SafeDivide(ref * ref, p);
        power = flipped;
    }

    if (T.FastFRSeries != nullptr) T.FastFRSeries->Clear();
    if (T.FastPRSeries != nullptr) T.FastPRSeries->Clear();
    double largest = -1e20;
    FRLiveFreqs.clear();
    FRLiveMag.clear();
    FRLivePhase.clear();

    if (O.WaterfallType == 0) {
        double bMin = -HUGE_VAL, bMax = HUGE_VAL;
        if (T.chFResp != nullptr) {
            bMin = T.chFResp->BottomAxis().Minimum();
            bMax = T.chFResp->BottomAxis().Maximum();
        }
        bool evaluating = O.Evaluate && static_cast<bool>(O.LimitsAt);
        auto take = [&](double f, double mag, double ph) {
            if (O.MainCurveAt) O.MainCurveAt(f, mag, ph);
            FRLiveFreqs.push_back(f);
            FRLiveMag.push_back(mag);
            FRLivePhase.push_back(ph);
            if (evaluating && f > bMin) {
                if (f >= bMax)
                    evaluating = false;
                else {
                    double a = 0.0, b = 0.0;
                    if (O.LimitsAt(f, a, b)) {
                        LimitEvaluation e{EvalAbove, EvalBelow};
                        e.Add(mag, a, b);
                        EvalAbove = e.Above;
                        EvalBelow = e.Below;
                    }
                }
            }
            if (f >= bMin && f <= bMax) largest = std::max(largest, mag);
        };
        if (smoothed) {
            const std::size_t n = power.size();
            if (n != R.OctaveFreqs.size() || R.DispPhase.size() != n) return;
            const bool corr = R.CalCorrDB.size() == n;
            const bool corrPh = R.CalCorrPhase.size() == n;
            FRLiveFreqs.reserve(n);
            FRLiveMag.reserve(n);
            FRLivePhase.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double f = R.OctaveFreqs[i];
                if (O.Windowed && f <= R.AutoWinValue) continue;
                take(f, PowerToDB(power[i]) + (corr ? R.CalCorrDB[i] : 0.0) + R.MainOffset,
                     R.DispPhase[i] + (corrPh ? R.CalCorrPhase[i] : 0.0));
            }
        } else if (static_cast<long long>(R.LiveResult.size()) >= 13654LL * R.RateFactor &&
                   static_cast<long long>(power.size()) > R.LiveMaxIndex) {
            const bool corr = static_cast<long long>(R.CalCorrDB.size()) > R.LiveMaxIndex;
            const bool corrPh = static_cast<long long>(R.CalCorrPhase.size()) > R.LiveMaxIndex;
            const long long winBin =
                std::clamp<long long>(RoundToInt(R.AutoWinValue / R.BinWidth), 3, R.LiveMaxIndex);
            auto point = [&](long long i) {
                const std::size_t k = static_cast<std::size_t>(i);
                take(static_cast<double>(i) * R.BinWidth,
                     PowerToDB(power[k]) + (corr ? R.CalCorrDB[k] : 0.0) + R.MainOffset,
                     At(R.LiveResult, k) + (corrPh ? R.CalCorrPhase[k] : 0.0));
            };
            if (!O.Windowed)
                for (long long i = 3; i < winBin; ++i) point(i);
            for (long long i = winBin; i <= R.LiveMaxIndex; i += i / 500 + 1) point(i);
        }
        FRPeakLevel = largest;
        RedrawLiveFR(false);
    }

    RefreshIRDisplay(R, false);
    if (O.AutFR && T.chFResp != nullptr) AutoScaleFR(T.chFResp->LeftAxis(), R.ImpulseFound);
}

void TLiveViews::RedrawLiveFR(bool PhaseOnly) {
    if (FRLiveFreqs.size() != FRLiveMag.size() || FRLiveFreqs.size() != FRLivePhase.size()) return;
    if (PhaseOnly && T.FRnospinTimer != nullptr && T.FRnospinTimer->isActive()) {
        T.FRnospinTimer->stop();
        T.FRnospinTimer->start();
        return;
    }
    ChartSeries* mag = T.FastFRSeries;
    ChartSeries* ph = T.FastPRSeries;
    if (ph != nullptr) ph->SetActive(O.ShowPhase && (mag == nullptr || mag->Active()));
    const double d = O.DelaySec;
    if (!PhaseOnly && mag != nullptr) mag->Replace(FRLiveFreqs, FRLiveMag);
    if (ph != nullptr) {
        DataArray wrapped(FRLivePhase.size());
        for (std::size_t i = 0; i < wrapped.size(); ++i)
            wrapped[i] = WrapPhase(180, FRLivePhase[i] - 360.0 * d * FRLiveFreqs[i]);
        ph->Replace(FRLiveFreqs, wrapped);
    }
}

void TLiveViews::RefreshIRDisplay(const TLivePassResults& R, bool RecomputeWindow) {
    if (T.chIR == nullptr) return;
    RepaintGate gate(*T.chIR);
    module_.Reset();
    if (O.IRAll) return; // the whole response is shown by its own view; only the repaint happens
    ChartSeries* inWin = T.SeriesIR;
    ChartSeries* outWin = T.xseriesIR != nullptr ? T.xseriesIR : T.SeriesIR;
    if (inWin == nullptr) return;
    inWin->Clear();
    if (outWin != inWin) {
        outWin->Clear();
        outWin->SetColor(Qt::black);
    }
    if (!RecomputeWindow && !O.Paused) AutoScaleIR(T.chIR->LeftAxis());

    const KChartView& c = *T.chIR;
    const double bMin = c.BottomAxis().Minimum(), bMax = c.BottomAxis().Maximum();
    const double rate = R.SampleRate;
    const double ppm = R.UpsampleFactor * rate / 1000.0; // points per millisecond
    const double spacing = 1.0 / ppm;
    // The peak lies IRShift ms into the response.
    const long long o = RoundToInt(R.IRShift * ppm);
    const long long n = static_cast<long long>(R.IR.size());
    const long long limit = n - o;
    if (limit <= 0) return;
    auto clampIdx = [&](long long i) { return std::clamp<long long>(i, 0, limit); };
    const long long start = clampIdx(RoundToInt(R.WindowLeft * ppm) + o);
    const long long viewEnd = clampIdx(RoundToInt(bMax * ppm) + o);
    const long long end = std::min(clampIdx(RoundToInt(R.WindowRight * ppm) + o), viewEnd);

    // Scale: the largest visible sample to IRScaleTarget.
    double s = 1.0;
    if (O.IRAutoScale) {
        const long long a = clampIdx(RoundToInt(bMin * ppm) + o);
        double big = 0.0;
        for (long long i = a; i < viewEnd; ++i)
            big = std::max(big, std::fabs(R.IR[static_cast<std::size_t>(i)]));
        if (big > 1e-20) s = IRScaleTarget / big;
    }

    const bool lin = O.IRLinear;
    inWin->SetVertAxis(lin ? VertAxis::Left : VertAxis::Right);
    outWin->SetVertAxis(lin ? VertAxis::Left : VertAxis::Right);
    const double logRef = SafeLog10(IRScaleTarget);
    auto value = [&](long long i) {
        const double v = R.IR[static_cast<std::size_t>(i)] * s;
        return lin ? v : (SafeLog10(std::fabs(v)) - logRef) * 0.8;
    };
    auto xOf = [&](long long i) { return static_cast<double>(i - o) * spacing + R.MeasuredDelayMs; };
    // One decimator per target series; the black parts are split by a gap where the window lies.
    ColumnDecimator black;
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
    if (outWin != inWin) outWin->Add(kNaN, kNaN);
    module_.Reset();
    feed(inWin, module_, start, end);
    black.Reset();
    feed(outWin, black, end, viewEnd);

    ChartSeries* up = T.seWindowShape;
    ChartSeries* down = T.seWindowShapeL;
    if (up != nullptr) up->Clear();
    if (down != nullptr) down->Clear();
    if (lin && O.WaterfallType != 3 && up != nullptr && down != nullptr && end > start) {
        const QColor shape = O.WindowMode == 1 ? QColor(0xA2, 0xA2, 0xA2) : QColor(0x1C, 0x0D, 0xD2);
        up->SetColor(shape);
        down->SetColor(shape);
        // The window's fade-out on the input sample grid.
        DataArray win;
        const int f = std::max(1, R.UpsampleFactor);
        const int w0 = static_cast<int>(RoundToInt(rate * R.WindowLeft / 1000.0 + rate * R.IRShift / 1000.0));
        const int w1 =
            static_cast<int>(RoundToInt(rate * R.WindowRight / 1000.0 + rate * R.IRShift / 1000.0));
        MakeNuttallFadeOut(win, w0, w1);
        const double width = std::max(1, c.ChartRect().width());
        const long long step = std::max<long long>(
            1, static_cast<long long>(Trunc(ppm / (width / std::max(1e-9, bMax - bMin)))));
        const double top = c.LeftAxis().Maximum(), bottom = c.LeftAxis().Minimum();
        auto xw = [&](long long i) { return static_cast<double>(i - o) * spacing; };
        up->Add(xw(start - 1), 0.0);
        down->Add(xw(start - 1), 0.0);
        for (long long i = start; i < end; i += step) {
            const long long k = i / f;
            if (k < 0 || k >= static_cast<long long>(win.size())) continue;
            const double wv = win[static_cast<std::size_t>(k)];
            up->Add(xw(i), wv * top);
            down->Add(xw(i), wv * bottom);
        }
        up->Add(xw(end), 0.0);
        down->Add(xw(end), 0.0);
        const double lastX = xw(viewEnd > end ? viewEnd - 1 : end);
        up->Add(lastX, 0.0);
        down->Add(lastX, 0.0);
    }
}

// --- oscilloscope ---------------------------------------------------------------------------------------

void TLiveViews::UpdateScope(const TLivePassResults& R) {
    ChartSeries* s = T.ScopeSeries;
    const std::size_t n = R.Scope.size();
    const std::size_t k = std::max<std::size_t>(1, n / 4000);
    double largest = 0.0;
    if (s != nullptr) {
        const std::size_t points = (n + k - 1) / k;
        const double x0 = -96.0 * 1000.0 / R.SampleRate;
        if (s->Count() == points && points > 0 && s->XValue(0) == x0) {
            for (std::size_t i = 0, j = 0; i < n; i += k, ++j) {
                s->SetYValue(j, R.Scope[i]);
                largest = std::max(largest, std::fabs(R.Scope[i]));
            }
        } else {
            DataArray xs, ys;
            xs.reserve(points);
            ys.reserve(points);
            // The trigger point (sample 96) is 0 ms at every rate.
            for (std::size_t i = 0; i < n; i += k) {
                xs.push_back((static_cast<double>(i) - 96.0) * 1000.0 / R.SampleRate);
                ys.push_back(R.Scope[i]);
                largest = std::max(largest, std::fabs(R.Scope[i]));
            }
            s->Replace(xs, ys);
        }
    }
    ScopePeakLevel = n > 0 ? largest : -1e20;
    if (O.AutoScope && T.chScope != nullptr) AutoScaleScope(T.chScope->LeftAxis());
    if (T.seZeroMsec != nullptr && T.chScope != nullptr) {
        T.seZeroMsec->Clear();
        T.seZeroMsec->SetPenWidth(3);
        T.seZeroMsec->SetColor(kRed);
        T.seZeroMsec->Add(-0.0001, 5.0 * T.chScope->LeftAxis().Minimum());
        T.seZeroMsec->Add(0.0001, 5.0 * T.chScope->LeftAxis().Maximum());
    }
}

// --- distortion -----------------------------------------------------------------------------------------

void TLiveViews::UpdateDistortion(const TLivePassResults& R) {
    ChartSeries* series[6] = {T.seFund, T.seHD2, T.seHD3, T.seHD4, T.seHD5, T.seTHD};
    for (int i = 0; i < 6; ++i) {
        dist_[static_cast<std::size_t>(i)].Bind(series[i]);
        if (series[i] != nullptr) series[i]->Clear();
    }
    double limit[6] = {};
    for (int n = 1; n <= 5; ++n) limit[n] = 0.82 * UsableBandEdge(n, static_cast<int>(R.SampleRate));
    SetVisible(T.lbSynchHD, !R.ImpulseFound && O.MicDetected);
    TracePeakLevel = -1e20;
    if (R.Fundamental.empty()) return;
    ViewsDirty.store(false);

    const bool smoothed = R.SmoothOctaves > 0.0;
    Values freqs = smoothed ? R.OctaveFreqs : R.HarmonicFreqs;
    long long last = smoothed ? static_cast<long long>(freqs.size()) - 1
                              : RoundToInt(R.RateFactor / (R.SampleRate / R.SweepSegLength) * 20000.0);
    last = std::min<long long>(
        {last, static_cast<long long>(freqs.size()) - 1, static_cast<long long>(R.Fundamental.size()) - 1});
    if (last < 0) return;

    const bool pc = O.GraphPC;
    if (T.chDist != nullptr) {
        ChartAxis& right = T.chDist->RightAxis();
        if (pc) {
            right.SetLogarithmic(true);
            right.SetMinMax(0.001, 100.0);
        }
        right.SetVisible(pc);
    }
    for (int i = 1; i < 6; ++i)
        if (series[i] != nullptr) series[i]->SetVertAxis(pc ? VertAxis::Right : VertAxis::Left);

    double maxFund = -1000.0;
    long long prev = -1;
    for (long long i = 0; i <= last;) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double f = freqs[k];
        const double fund = R.Fundamental[k];
        if (fund > -100.0) {
            dist_[0].Add(fund, f);
            maxFund = std::max(maxFund, fund);
        }
        const double thd = At(R.THD, k, -1000.0);
        const double ref = PowerToDB(DBToPower(fund) + DBToPower(thd));
        auto shown = [&](double v) { return pc ? 100.0 * std::pow(10.0, (v - ref) / 20.0) : v; };
        if (thd > -100.0) dist_[5].Add(shown(thd), f);
        for (int h = 0; h < 4; ++h) {
            const double v = At(R.Harmonics[static_cast<std::size_t>(h)], k, -1000.0);
            if (v > -100.0 && f <= limit[h + 2]) dist_[static_cast<std::size_t>(h + 1)].Add(shown(v), f);
        }
        prev = i;
        i += i / 300 + 1;
        if (i > last && prev != last) i = last;
    }
    for (SeriesDecimator& d : dist_) d.Flush();
    TracePeakLevel = maxFund;
    if (O.AutHD && T.chDist != nullptr) AutoScaleDistortion(T.chDist->LeftAxis(), R.ImpulseFound);
    SnapMarkers(T.seTHD);
    SnapMarkers(T.seFund);
}

// --- reverberation and energy-time ----------------------------------------------------------------------

void TLiveViews::UpdateReverb(const TLivePassResults& R) {
    if (T.chRT60 != nullptr) {
        QString title;
        if (O.EtcView == 1) {
            title = QStringLiteral("Energy-Time Curve");
            if (R.STIKind == 1 && R.STIValue >= 0.0)
                title = QStringLiteral("Energy-Time Curve, STI = ") + FixedDotText(4, R.STIValue);
            else if (R.STIKind == 2 && R.RASTIValue >= 0.0)
                title = QStringLiteral("Energy-Time Curve, RASTI = ") + FixedDotText(4, R.RASTIValue);
        } else if (O.EtcView == 2) {
            title = QStringLiteral("Impulse Response");
        } else {
            title = QStringLiteral("Reverberation Decay: ") + TrimmedText(2, O.BandOctaves) + " octaves at " +
                    O.CentreCaption;
        }
        T.chRT60->SetTitle(title);
    }
    if (R.Etc.size() < 2) return;
    module_.Reset();
    SetVisible(T.lbSynchRT60, !R.ImpulseFound && O.MicDetected);
    ChartSeries* s = T.seriesRT60;
    if (R.TailTooShort || s == nullptr) return;
    s->Clear();
    const double periodMs = 1000.0 / R.SampleRate;
    const double bMax = T.chRT60 != nullptr ? T.chRT60->BottomAxis().Maximum() : 1000.0;
    const long long last = std::min<long long>(RoundToInt(bMax / 1000.0 * R.SampleRate),
                                               static_cast<long long>(R.Etc.size()) - 1);
    const double norm = R.Etc[0];
    for (long long i = 0; i <= last; ++i) {
        const double x = static_cast<double>(i) * periodMs;
        const double v = PowerToDB(SafeDivide(R.Etc[static_cast<std::size_t>(i)], norm));
        module_.Add(v, x, s->CalcXPosValue(x), [s](double px, double pv) { s->Add(px, pv); });
    }
    module_.Flush([s](double px, double pv) { s->Add(px, pv); });
}

// --- bass decay -----------------------------------------------------------------------------------------

void TLiveViews::UpdateBassDecay(const TLivePassResults& R) {
    const TDAArray* times = R.DecayTimes;
    if (R.DecayFreqs.size() < 5 || times == nullptr || times->size() < 5 || (*times)[3].size() < 4) return;
    SetVisible(T.lbSynchBD, !R.ImpulseFound && O.MicDetected);
    if (T.seBassResponse != nullptr) {
        DataArray xs, ys;
        const std::size_t n = std::min(R.OctaveFreqs.size(), R.DispPower.size());
        xs.reserve(n);
        ys.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            xs.push_back(R.OctaveFreqs[i]);
            ys.push_back(PowerToDB(R.DispPower[i]));
        }
        T.seBassResponse->Replace(xs, ys);
    }
    ChartSeries* bd[4] = {T.BD0dB, T.BD5dB, T.BD10dB, T.BD15dB};
    for (ChartSeries* s : bd)
        if (s != nullptr) s->Clear();
    const std::size_t slices = std::min(R.DecayFreqs.size(), times->size());
    for (std::size_t i = 0; i < slices; ++i) {
        const DataArray& v = (*times)[i];
        if (v.size() < 4) continue;
        for (int j = 0; j < 4; ++j)
            if (bd[j] != nullptr) bd[j]->Add(R.DecayFreqs[i], v[static_cast<std::size_t>(j)] * 1000.0);
    }
}

// --- spectrum -------------------------------------------------------------------------------------------

void TLiveViews::UpdateSpectrum(const TLivePassResults& R) {
    static const char* const titles[] = {"Spectrum", "Spectrum (A wtd)", "Spectrum (B wtd)",
                                         "Spectrum (C wtd)"};
    if (T.chSpectrum != nullptr && O.Weighting >= 0 && O.Weighting < 4)
        T.chSpectrum->SetTitle(titles[O.Weighting]);
    const double dt = std::max(0.0, SpectrumDeltaT);
    const double a = std::exp(-dt / std::max(1e-9, O.Tau1));
    const double b = std::exp(-dt / 1.5);
    // The factor for an old and a new amplitude.
    auto factor = [&](double oldAmp, double newRaw) { return O.ImpulseMode && !(newRaw > oldAmp) ? b : a; };

    if (O.RTA) {
        const std::size_t bands = R.RTALevels.size();
        const bool modeChanged = ViewsDirty.exchange(false);
        if (!RTAInitialised || modeChanged || RTAOld.size() != bands) {
            if (T.LiveTraceFFT != nullptr) T.LiveTraceFFT->SetActive(false);
            if (T.LiveTrace != nullptr) {
                T.LiveTrace->SetActive(true);
                T.LiveTrace->SetStyle(SeriesStyle::Area);
                T.LiveTrace->SetPenWidth(2);
            }
            RTAInitialised = true;
            SpecPointCount = 0;
            RTAOld.assign(bands, 0.0);
        }
        RTAPeakLevel = -1e20;
        DataArray xs, ys;
        xs.reserve(2 * bands);
        ys.reserve(2 * bands);
        for (std::size_t i = 0; i < bands; ++i) {
            const double raw = R.RTALevels[i];
            const double corr = R.SpecCorrDB.size() == bands ? R.SpecCorrDB[i] : 0.0;
            const double amp = raw * std::pow(10.0, corr / 20.0);
            double bar = 0.0;
            if (O.Tau1 < 0.035) {
                bar = amp;
            } else {
                const double f = factor(RTAOld[i], raw);
                bar = f * RTAOld[i] + (1.0 - f) * amp;
            }
            RTAOld[i] = bar;
            const double db = AmplitudeToDB(bar);
            RTAPeakLevel = std::max(RTAPeakLevel, db);
            // Stairs: each band's level runs from its frequency to the next band's.
            const double f0 = At(R.RTABandFreqs, i, kNaN);
            const double f1 = At(R.RTABandFreqs, i + 1, f0 * 1.12);
            xs.push_back(f0);
            ys.push_back(db);
            xs.push_back(f1);
            ys.push_back(db);
        }
        if (T.LiveTrace != nullptr) T.LiveTrace->Replace(xs, ys);
        if (O.AutSA && T.chSpectrum != nullptr) AutoScaleRTA(T.chSpectrum->LeftAxis());
        return;
    }

    if (RTAInitialised) {
        if (T.LiveTrace != nullptr) T.LiveTrace->SetActive(false);
        if (T.LiveTraceFFT != nullptr) {
            T.LiveTraceFFT->SetActive(true);
            T.LiveTraceFFT->SetPenWidth(1);
        }
        RTAInitialised = false;
        SpecLiveFreqs.clear();
        SpecLiveDB.clear();
    }
    // The display axis and its correction come fresh with every pass; the mode change is taken.
    ViewsDirty.store(false);
    const bool bins = !R.SpectrumSmoothed || O.ToneSetActive;
    Values power = bins ? R.LiveResultB : R.DispPower;
    std::size_t first = bins ? 1 : 0;
    std::size_t lastIdx = bins ? std::min<std::size_t>(static_cast<std::size_t>(std::max(0, R.LiveMaxIndex)),
                                                       power.empty() ? 0 : power.size() - 1)
                               : (power.empty() ? 0 : std::min(power.size(), R.OctaveFreqs.size()) - 1);
    if (power.empty() || (!bins && R.OctaveFreqs.empty()) || lastIdx < first) return;
    const int count = static_cast<int>(lastIdx - first + 1);
    auto freq = [&](std::size_t i) { return bins ? static_cast<double>(i) * R.BinWidth : R.OctaveFreqs[i]; };
    auto pw = [&](std::size_t i) { return bins ? power[i] : std::max(power[i], 1e-20); };
    // Before any speed button is used the impulse flag is set without the impulse choice; the levels
    // then follow each pass as they come (averaging with a and b is for a chosen weighting).
    const bool rebuild = count != SpecPointCount || O.Fastest || static_cast<int>(SpecLiveDB.size()) != count;
    if (rebuild || (O.ImpulseMode && !O.ImpulseChosen)) {
        SpecLiveFreqs.resize(static_cast<std::size_t>(count));
        SpecLiveDB.resize(static_cast<std::size_t>(count));
        for (std::size_t i = first, j = 0; i <= lastIdx; ++i, ++j) {
            SpecLiveFreqs[j] = freq(i);
            SpecLiveDB[j] = PowerToDB(pw(i)) + At(R.SpecCorrDB, i);
        }
        SpecPointCount = count;
    } else {
        for (std::size_t i = first, j = 0; i <= lastIdx; ++i, ++j) {
            const double raw = std::sqrt(pw(i));
            const double amp = raw * std::pow(10.0, At(R.SpecCorrDB, i) / 20.0);
            const double old = DBToAmplitude(SpecLiveDB[j]);
            const double f = factor(old, raw);
            SpecLiveDB[j] = AmplitudeToDB(f * old + (1.0 - f) * amp);
        }
    }
    TracePeakLevel = -1e20;
    for (double v : SpecLiveDB) TracePeakLevel = std::max(TracePeakLevel, v);
    RefreshSpectrumDisplay();
    if (O.AutSA && T.chSpectrum != nullptr) AutoScaleFFT(T.chSpectrum->LeftAxis());
}

void TLiveViews::RefreshSpectrumDisplay() {
    SpecLiveCount = 0;
    ChartSeries* trace = T.LiveTraceFFT;
    if (T.seExcl != nullptr) T.seExcl->Clear();
    if (trace == nullptr) return;
    trace->SetActive(false);
    ResetDecimators();
    std::vector<double> xs, ys;
    const std::size_t n = std::min(SpecLiveFreqs.size(), SpecLiveDB.size());
    for (std::size_t i = 0; i < n; ++i)
        DecimatedAddToArrays(module_, *trace, xs, ys, SpecLiveDB[i], SpecLiveFreqs[i]);
    FlushToArrays(module_, xs, ys);
    SnapMarkersInArrays(trace, xs, ys);
    trace->Replace(xs, ys);
    trace->SetActive(true);
    SpecLiveCount = static_cast<int>(n);

    std::vector<double> tones = O.ToneSetFreqs;
    std::sort(tones.begin(), tones.end());
    if (!O.ToneSetActive || tones.empty()) {
        FloorText.clear();
        SetVisible(T.pnScSNR, false);
        return;
    }
    if (T.seExcl != nullptr) T.seExcl->SetActive(false);
    const double w = O.ToneBandWidth;
    std::size_t ti = 0;
    double lo = 0, hi = 0, next = 0;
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
    double lastKept = n > 0 ? SpecLiveDB[0] : 0.0;
    long long runStart = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const double f = SpecLiveFreqs[i];
        while (f > hi && ti < tones.size()) {
            ++ti;
            setBand();
        }
        const bool inBand = (f >= lo && f <= hi) || (ti + 1 < tones.size() && f > next);
        if (inBand) {
            if (runStart < 0) runStart = static_cast<long long>(i);
            continue;
        }
        if (runStart >= 0) {
            const double x1 = static_cast<double>(runStart), x2 = static_cast<double>(i);
            for (long long j = runStart; j < static_cast<long long>(i); ++j) {
                const double v = InterpolateLogX(static_cast<double>(j), x1, lastKept, x2, SpecLiveDB[i]);
                DecimatedAddToArrays(excl, *trace, ex, ey, v, SpecLiveFreqs[static_cast<std::size_t>(j)]);
            }
            runStart = -1;
        }
        DecimatedAddToArrays(excl, *trace, ex, ey, SpecLiveDB[i], f);
        lastKept = SpecLiveDB[i];
        if (f >= 20.0 && f <= 200000.0) noise += std::pow(10.0, SpecLiveDB[i] / 10.0);
    }
    FlushToArrays(excl, ex, ey);
    if (T.seExcl != nullptr) {
        T.seExcl->Replace(ex, ey);
        T.seExcl->SetActive(true);
    }
    FloorText = QStringLiteral("floor: ") + FixedDotText(1, PowerToDB(noise) - 4.6) + QStringLiteral("dBSPL");
    if (T.pnScSNR != nullptr) {
        T.pnScSNR->setText(FloorText);
        T.pnScSNR->setVisible(true);
    }
}

// --- markers --------------------------------------------------------------------------------------------

TMarkerTable* TLiveViews::MarkerTableOf(const ChartSeries* Series) {
    if (Series == nullptr) return nullptr;
    if (Series == T.LiveTrace || Series == T.LiveTraceFFT) return &SpecMarkers;
    if (Series == T.FastFRSeries) return &FRMarkers;
    if (Series == T.seFund || Series == T.seTHD) return &DistMarkers;
    return nullptr;
}

namespace {

// The index of the largest y in the pixel column of X, searched outward from the point nearest X.
template <class XAt, class YAt>
int PeakInColumn(std::size_t n, XAt xAt, YAt yAt, double X, const ChartSeries& Map) {
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (xAt(mid) < X)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t nearest = std::min(lo, n - 1);
    if (nearest > 0 && std::fabs(xAt(nearest - 1) - X) <= std::fabs(xAt(nearest) - X)) nearest -= 1;
    const int column = Map.CalcXPosValue(X);
    std::size_t best = nearest;
    for (std::size_t i = nearest; i-- > 0 && Map.CalcXPosValue(xAt(i)) == column;)
        if (yAt(i) > yAt(best)) best = i;
    for (std::size_t i = nearest + 1; i < n && Map.CalcXPosValue(xAt(i)) == column; ++i)
        if (yAt(i) > yAt(best)) best = i;
    return static_cast<int>(best);
}

} // namespace

void TLiveViews::SnapMarkers(ChartSeries* Series) {
    TMarkerTable* table = MarkerTableOf(Series);
    if (table == nullptr || Series->Count() == 0) return;
    const auto xs = Series->XValues();
    const auto ys = Series->YValues();
    for (TChartMarker& m : *table) {
        if (m.Index < 0) continue;
        m.Index = PeakInColumn(
            xs.size(), [&](std::size_t i) { return xs[i]; }, [&](std::size_t i) { return ys[i]; }, m.X,
            *Series);
    }
}

void TLiveViews::SnapMarkersInArrays(ChartSeries* Series, const std::vector<double>& Xs,
                                     const std::vector<double>& Ys) {
    TMarkerTable* table = MarkerTableOf(Series);
    const std::size_t n = std::min(Xs.size(), Ys.size());
    if (table == nullptr || n < 2) return;
    for (TChartMarker& m : *table) {
        if (m.Index < 0) continue;
        m.Index = PeakInColumn(
            n, [&](std::size_t i) { return Xs[i]; }, [&](std::size_t i) { return Ys[i]; }, m.X, *Series);
    }
}

} // namespace kel
