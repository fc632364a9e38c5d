#include "curves/CurveMaths.h"

#include "curves/AddedCurveSmoothing.h"
#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FreqAxis.h"
#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "dsp/SpectrumOps.h"
#include "dsp/Spline.h"
#include "io/DataMathText.h"
#include "io/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace kel {

namespace {

// A reference needs a shape: fewer than two points (a file of header lines only) counts as unreadable
// instead of turning into a flat bogus correction.
std::optional<CurvePoints> LoadReference(const CurveLoader& Loader, const std::string& Path,
                                         std::string* Why = nullptr) {
    if (!Loader || Path.empty()) return std::nullopt;
    std::string why;
    std::optional<CurvePoints> c = Loader(Path, why);
    if (c && (c->size() < 2 || c->Mag.size() != c->size() || c->Phase.size() != c->size())) {
        c.reset();
        why = "fewer than two data points";
    }
    if (!c && Why != nullptr) *Why = why;
    return c;
}

// The frequencies where every given reference has data, as [first, second]; all frequencies with none.
// A correction beyond a reference's ends would be invented from the slope of its last points (a
// reference that ends at 500 Hz would turn a flat curve into a 60 dB ramp up to 20 kHz), so the curves
// they correct are shown only there.
std::pair<double, double> CoveredRange(std::initializer_list<const std::optional<CurvePoints>*> Refs) {
    std::pair<double, double> r{0.0, std::numeric_limits<double>::infinity()};
    for (const std::optional<CurvePoints>* ref : Refs) {
        if (!*ref || (*ref)->empty()) continue;
        r.first = std::max(r.first, (*ref)->Freq.front());
        r.second = std::min(r.second, (*ref)->Freq.back());
    }
    return r;
}

// The frequency whose level a correction keeps: the one asked for, or the nearest end of the covered range
// when it lies beyond (references without common frequencies keep the one asked for; nothing is shown).
double KeptFrequency(double Asked, double Low, double High) {
    return Low <= High ? std::clamp(Asked, Low, High) : Asked;
}

void SwitchOff(TCurveReference& R, const char* OffCaption) {
    R.Checked = false;
    R.Caption = OffCaption;
}

// Magnitude and unwrapped phase of a reference on an axis. The phase is unwrapped first so that the
// spline never interpolates across a fold.
void ReferenceOnAxis(const CurvePoints& Ref, const DataArray& Axis, DataArray& Mag, DataArray& Phase) {
    DataArray p = Ref.Phase;
    UnwrapPhaseDeg(p);
    SplineOnLogAxis(Ref.Freq, Ref.Mag, Axis, Mag);
    SplineOnLogAxis(Ref.Freq, p, Axis, Phase);
}

// The reference as real and imaginary parts on an axis.
void ComplexReferenceOnAxis(const CurvePoints& Ref, const DataArray& Axis, DataArray& Re, DataArray& Im) {
    DataArray re = Ref.Mag;
    DataArray im = Ref.Phase;
    PolarDBToComplex(re, im, 0);
    SplineOnLogAxis(Ref.Freq, re, Axis, Re);
    SplineOnLogAxis(Ref.Freq, im, Axis, Im);
}

// Two slots share resampled references only on the very same frequencies: equal length and ends are
// not enough (two files of 800 points from 20 Hz to 20 kHz may space them differently).
bool SameAxis(const DataArray& A, const DataArray& B) {
    return !A.empty() && A == B;
}

void LogMapped(const DataArray& F, DataArray& U) {
    U.resize(F.size());
    for (std::size_t i = 0; i < F.size(); ++i) U[i] = SafeLn(1e5 * F[i]);
}

// The reference grid mapped as the log-axis spline maps frequencies.
const DataArray& ReferenceGridLn() {
    static const DataArray ln = [] {
        DataArray u;
        LogMapped(AddedReferenceGrid(), u);
        return u;
    }();
    return ln;
}

// The overlay references on the reference grid: the correction C (dB) and Cp (degrees) of filter and
// normalise, and the sum reference's real and imaginary parts. The grid has about 10,000 points, while
// resampling onto a slot's frequencies reads only the grid points next to each of them, so each grid
// value is computed on first use, by the same spline evaluation a full resampling would run: the
// results are the same, the work a fraction.
class ReferenceGrid {
public:
    ReferenceGrid(const std::optional<CurvePoints>& Sum, const std::optional<CurvePoints>& Filter,
                  const std::optional<CurvePoints>& Norm)
        : G_(AddedReferenceGrid()), LnG_(ReferenceGridLn()) {
        if (Sum) {
            Sum_.emplace();
            LogMapped(Sum->Freq, Sum_->LnF);
            Sum_->A = Sum->Mag;
            Sum_->B = Sum->Phase;
            PolarDBToComplex(Sum_->A, Sum_->B, 0);
        }
        for (auto [from, to] : {std::pair{&Filter, &Filter_}, std::pair{&Norm, &Norm_}}) {
            if (!*from) continue;
            to->emplace();
            LogMapped((*from)->Freq, (*to)->LnF);
            (*to)->A = (*from)->Mag;
            (*to)->B = (*from)->Phase;
            UnwrapPhaseDeg((*to)->B); // never interpolate across a fold
        }
        if (!Sum_ && !Filter_ && !Norm_) return;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        C_.assign(G_.size(), nan);
        Cp_.assign(G_.size(), nan);
        Re_.assign(G_.size(), nan);
        Im_.assign(G_.size(), nan);
        Ready_.assign(G_.size(), 0);
    }

    // The level of C at f, read as from the full grid (between the two grid points around f).
    double Level(double f) {
        const std::ptrdiff_t j = std::upper_bound(G_.begin(), G_.end(), f) - G_.begin();
        FillRange(j - 3, j + 3);
        Fill(0);
        return CurveValueAt(f, G_, C_);
    }

    // The references resampled from the grid onto the frequencies F.
    void OnAxis(const DataArray& F, DataArray& C, DataArray& Cp, DataArray& Re, DataArray& Im) {
        DataArray lnF;
        LogMapped(F, lnF);
        const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(LnG_.size()) - 1;
        for (double x : lnF) {
            // The spline reads the interval around x and the neighbours that give its end slopes;
            // outside the grid it continues the end interval.
            const std::ptrdiff_t k = std::upper_bound(LnG_.begin(), LnG_.end(), x) - LnG_.begin();
            FillRange(k - 2, k + 1);
            if (k <= 1) FillRange(0, 1);
            if (k > h) FillRange(h - 2, h);
        }
        if (Filter_ || Norm_) {
            ConstrainedSplineInterpolate(LnG_, C_, lnF, C);
            ConstrainedSplineInterpolate(LnG_, Cp_, lnF, Cp);
        }
        if (Sum_) {
            ConstrainedSplineInterpolate(LnG_, Re_, lnF, Re);
            ConstrainedSplineInterpolate(LnG_, Im_, lnF, Im);
        }
    }

private:
    struct Ref {
        DataArray LnF, A, B; // log-mapped frequencies; magnitude and unwrapped phase, or re and im
    };
    const DataArray& G_;
    const DataArray& LnG_;
    std::optional<Ref> Sum_, Filter_, Norm_;
    DataArray C_, Cp_, Re_, Im_;
    std::vector<char> Ready_;

    void FillRange(std::ptrdiff_t from, std::ptrdiff_t to) {
        const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(LnG_.size()) - 1;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(from, 0); j <= std::min(to, h); ++j)
            Fill(static_cast<std::size_t>(j));
    }

    void Fill(std::size_t j) {
        if (Ready_.empty() || Ready_[j]) return;
        Ready_[j] = 1;
        const double x = LnG_[j];
        if (Sum_) {
            Re_[j] = SplineValue(Sum_->LnF, Sum_->A, x);
            Im_[j] = SplineValue(Sum_->LnF, Sum_->B, x);
        }
        if (Filter_) {
            C_[j] = SplineValue(Filter_->LnF, Filter_->A, x);
            Cp_[j] = SplineValue(Filter_->LnF, Filter_->B, x);
        }
        if (Norm_) {
            const double n = SplineValue(Norm_->LnF, Norm_->A, x);
            const double np = SplineValue(Norm_->LnF, Norm_->B, x);
            if (Filter_) {
                C_[j] -= n;
                Cp_[j] -= np;
            } else {
                C_[j] = -n;
                Cp_[j] = -np;
            }
        }
    }
};

} // namespace

const DataArray& AddedReferenceGrid() {
    static const DataArray grid = [] {
        // Built once; the axis module's grid fraction belongs to the live grid and is put back.
        const double saved = CurrentGrid()->GridOctaveFraction;
        DataArray g;
        MakeFreqAxis(g, 40000.0, 5.0, 0.0013020833, *CurrentRate());
        UpdateGrid([saved](DisplayGrid& c) { c.GridOctaveFraction = saved; });
        return g;
    }();
    return grid;
}

std::string ReferenceCaption(const std::string& Prefix, double Freq, const std::string& Path) {
    std::string f, name;
    FormatSI4(f, Freq);
    ExtractFileNameNoExt(Path, name);
    return Prefix + " @" + f + "Hz: " + name;
}

std::string FrequencyResponseAxisTitle(bool Flip, bool Normalize, bool Filter, bool Sum) {
    std::string parts;
    auto add = [&](bool on, const char* what) {
        if (!on) return;
        if (!parts.empty()) parts += ", ";
        parts += what;
    };
    add(Flip, "FLIPPED");
    add(Normalize, "Normalized");
    add(Filter, "Filt");
    add(Sum, "Sum");
    std::string title = "Frequency Response ";
    if (!parts.empty()) title += "(" + parts + ")";
    return title + "-freq [Hz]";
}

std::string MainDelayHint(double DelaySec) {
    std::string ms, in, cm;
    FloatToStrTrimmed(3, ms, DelaySec * 1000.0);
    FloatToStrTrimmed(2, in, DelaySec * 13543.28);
    FloatToStrTrimmed(2, cm, DelaySec * 343.2 * 100.0);
    return "to add delay to the MAIN (only) phase curve\r\n before any applied Main math.\r\n(now at " + ms +
           " msec)\r\n(" + in + " inches, " + cm + " cm)";
}

void MainCurveMaths::SetUserOffset(double UserDB, double SensitivityOffset) {
    MainOffset = UserDB + SensitivityOffset;
    std::string v;
    FloatToStrTrimmed(1, v, MainOffset);
    OffsetCaption = "Offset [" + v + "dB]";
}

namespace {

struct ReferenceNames {
    TCurveReference AddedCurveStore::*Member;
    const char* Off;
};

ReferenceNames NamesOf(AddedCurveStore::Reference Which) {
    switch (Which) {
    case AddedCurveStore::Reference::Normalize:
        return {&AddedCurveStore::Normalize2, "Normalize (OFF)"};
    case AddedCurveStore::Reference::Filter:
        return {&AddedCurveStore::Filter2, "Filter (OFF)"};
    case AddedCurveStore::Reference::Sum:
        break;
    }
    return {&AddedCurveStore::Sum2, "Sum (OFF)"};
}

} // namespace

bool AddedCurveStore::SetAddedReference(Reference Which, const std::string& Path, double KeepFreq,
                                        std::string* Why) {
    const ReferenceNames names = NamesOf(Which);
    TCurveReference& r = this->*names.Member;
    if (!LoadReference(Loader, Path, Why)) {
        r = TCurveReference{false, {}, names.Off};
        RecalcAddedCurves(-1);
        return false;
    }
    r.File = Path;
    r.Checked = true;
    if (Which == Reference::Sum) {
        std::string name;
        ExtractFileNameNoExt(Path, name);
        r.Caption = "Sum with " + name;
    } else {
        AddedNormFreq = KeepFreq;
        r.Caption = ReferenceCaption(Which == Reference::Normalize ? "Norm" : "Filter", KeepFreq, Path);
    }
    RecalcAddedCurves(-1);
    return true;
}

void AddedCurveStore::ClearAddedReference(Reference Which) {
    const ReferenceNames names = NamesOf(Which);
    this->*names.Member = TCurveReference{false, {}, names.Off};
    RecalcAddedCurves(-1);
}

void AddedCurveStore::RecalcAddedCurves(int Slot) {
    ViewsDirty = true;
    UnreadableCurves.clear();

    std::optional<CurvePoints> sumRef, filterRef, normRef;
    if (Sum2.Checked && !(sumRef = LoadReference(Loader, Sum2.File))) SwitchOff(Sum2, "Sum (OFF)");
    if (Filter2.Checked && !(filterRef = LoadReference(Loader, Filter2.File)))
        SwitchOff(Filter2, "Filter (OFF)");
    if (Normalize2.Checked && !(normRef = LoadReference(Loader, Normalize2.File)))
        SwitchOff(Normalize2, "Normalize (OFF)");

    const bool sum = sumRef.has_value();
    const bool correct = filterRef.has_value() || normRef.has_value();
    ReferenceGrid refs(sumRef, filterRef, normRef);
    const auto [low, high] = CoveredRange({&sumRef, &filterRef, &normRef});
    // A kept frequency beyond the references' data keeps the level at their nearest end.
    const double level = correct ? refs.Level(KeptFrequency(AddedNormFreq, low, high)) : 0.0;

    DataArray lastAxis, fC, fCp, fRe, fIm; // the references on the previous slot's frequencies
    const int first = Slot < 0 ? 0 : Slot;
    const int last = Slot < 0 ? AddedCurveSlots - 1 : std::min(Slot, AddedCurveSlots - 1);
    for (int s = first; s <= last; ++s) {
        TAddedCurve& c = AddedCurves[s];
        c.AddedSeries.Clear();
        c.AddedPhaseSeries.Clear();
        if (!c.AddedUsed) break; // compacted: no used slot follows

        if (Loader) {
            std::string why;
            std::optional<CurvePoints> read = Loader(c.AddedNames, why);
            if (read && !read->empty() && read->Mag.size() == read->size())
                c.Source = std::move(*read);
            else
                UnreadableCurves.push_back({c.AddedNames, why}); // the last good curve stays
        }
        const CurvePoints& src = c.Source;
        const std::size_t n = std::min(src.Freq.size(), src.Mag.size());
        if (n == 0) continue;

        if ((sum || correct) && !SameAxis(src.Freq, lastAxis)) {
            lastAxis = src.Freq;
            refs.OnAxis(lastAxis, fC, fCp, fRe, fIm);
        }

        const double inv = c.AddedInvPol ? 180.0 : 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double f = src.Freq[i];
            if (f < c.AddedMinFreq || f < low) continue;
            if (f > c.AddedMaxFreq || f > high) break;
            double m = src.Mag[i] + c.AddedOffset;
            double p = (i < src.Phase.size() ? src.Phase[i] : 0.0) - f * 360.0 * c.AddedDelay + inv;
            if (correct) {
                m += fC[i] - level;
                p += fCp[i];
            }
            if (sum) {
                const double a = DBToAmplitude(m);
                const double re = a * std::cos(p * RadPerDeg) + fRe[i];
                const double im = a * std::sin(p * RadPerDeg) + fIm[i];
                m = AmplitudeToDB(ComplexMagnitude(re, im));
                p = SafeArcTan2(re, im) * DegPerRad;
            }
            c.AddedSeries.Add(f, m);
            c.AddedPhaseSeries.Add(f, WrapDeg(p));
        }

        if (c.AddedSmoothing > 0.0) {
            CurvePoints smoothed;
            if (SmoothCurve(c.AddedSeries.X, c.AddedSeries.Y, c.AddedPhaseSeries.Y, c.AddedMinFreq,
                            c.AddedMaxFreq, c.AddedSmoothing, CurrentRate()->RateFactor, smoothed)) {
                c.AddedSeries.X = smoothed.Freq;
                c.AddedSeries.Y = std::move(smoothed.Mag);
                c.AddedPhaseSeries.X = std::move(smoothed.Freq);
                c.AddedPhaseSeries.Y = std::move(smoothed.Phase);
            }
        }

        c.AddedAppliedOffset = c.AddedOffset;
        c.AddedAppliedDelay = c.AddedDelay;
        c.AddedSeries.Active = c.AddedShown;
        c.AddedPhaseSeries.Active = c.AddedShowPhase;
    }
}

void MainCurveMaths::ReloadMainCurveReferences(const DataArray& CalAxisFreqs, bool OnFrequencyResponsePage,
                                               AddedCurveStore& Store, const CurveLoader& Loader) {
    if (CalAxisFreqs.empty()) return;
    if (!OnFrequencyResponsePage) {
        MainRefLow = 0.0;
        MainRefHigh = HUGE_VAL;
        MainNormMag.clear();
        MainNormPhase.clear();
        EvalLowCurve.clear();
        EvalHighCurve.clear();
        return;
    }
    const std::size_t n = CalAxisFreqs.size();

    std::optional<CurvePoints> normRef, filterRef, sumRef;
    if (Normalize1.Checked && !(normRef = LoadReference(Loader, Normalize1.File))) {
        SwitchOff(Normalize1, "Normalize (OFF)");
        Normalize1.File.clear();
    }
    if (Filter1.Checked && !(filterRef = LoadReference(Loader, Filter1.File))) {
        SwitchOff(Filter1, "Filter (OFF)");
        Filter1.File.clear();
    }
    if (Sum1.Checked && !(sumRef = LoadReference(Loader, Sum1.File))) {
        SwitchOff(Sum1, "Sum (OFF)");
        Sum1.File.clear();
    }

    if (normRef) {
        ReferenceOnAxis(*normRef, CalAxisFreqs, MainNormMag, MainNormPhase);
        for (double& v : MainNormMag) v = -v;
        for (double& v : MainNormPhase) v = -v;
    } else {
        MainNormMag.assign(n, 0.0);
        MainNormPhase.assign(n, 0.0);
    }
    if (filterRef) {
        DataArray m, p;
        ReferenceOnAxis(*filterRef, CalAxisFreqs, m, p);
        if (normRef) {
            for (std::size_t i = 0; i < n; ++i) {
                MainNormMag[i] += m[i];
                MainNormPhase[i] += p[i];
            }
        } else {
            MainNormMag = std::move(m);
            MainNormPhase = std::move(p);
        }
    }
    AdjDelay1Visible = Sum1.Checked;
    if (sumRef) {
        ComplexReferenceOnAxis(*sumRef, CalAxisFreqs, MainSumRe, MainSumIm);
    } else {
        MainSumRe.clear();
        MainSumIm.clear();
    }
    std::tie(MainRefLow, MainRefHigh) = CoveredRange({&normRef, &filterRef, &sumRef});
    if (normRef || filterRef) {
        const double level =
            CurveValueAt(KeptFrequency(NormFreq, MainRefLow, MainRefHigh), CalAxisFreqs, MainNormMag);
        for (double& v : MainNormMag) v -= level;
        for (double& v : MainNormPhase) v = WrapDeg(v);
    } else {
        MainNormMag.assign(n, 0.0);
        MainNormPhase.assign(n, 0.0);
    }

    if (Store.UsedCurveSlots() > 1) {
        if (!EvalLowFile.empty() && !EvalHighFile.empty() && Store.Evaluatewithin1) {
            const CurveSeries& lo = Store.AddedCurves[0].AddedSeries;
            const CurveSeries& hi = Store.AddedCurves[1].AddedSeries;
            if (lo.size() > 0 && hi.size() > 0) {
                SplineOnLogAxis(lo.X, lo.Y, CalAxisFreqs, EvalLowCurve);
                SplineOnLogAxis(hi.X, hi.Y, CalAxisFreqs, EvalHighCurve);
            } else {
                Store.Evaluatewithin1 = false;
            }
        } else {
            Store.Evaluatewithin1 = false;
        }
    }
    if (!Store.Evaluatewithin1) Store.EvaluatewithinCaption = "Evaluate within (OFF)";

    AxisTitle = FrequencyResponseAxisTitle(MainFlip, Normalize1.Checked, Filter1.Checked, Sum1.Checked);
}

} // namespace kel
