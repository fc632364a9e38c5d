#include "curves/CurveMaths.h"

#include "curves/AddedCurveSmoothing.h"
#include "dsp/DataMath.h"
#include "dsp/DataMathText.h"
#include "dsp/FreqAxis.h"
#include "dsp/Paths.h"
#include "dsp/Phase.h"
#include "dsp/RateGlobals.h"
#include "dsp/SpectrumOps.h"
#include "dsp/Spline.h"

#include <cmath>
#include <optional>

namespace kel {

namespace {

// A reference needs a shape: fewer than two points (a file of header lines only) counts as unreadable
// instead of turning into a flat bogus correction.
std::optional<CurvePoints> LoadReference(const CurveLoader& Loader, const std::string& Path) {
    if (!Loader || Path.empty()) return std::nullopt;
    std::optional<CurvePoints> c = Loader(Path);
    if (!c || c->size() < 2 || c->Mag.size() != c->size() || c->Phase.size() != c->size())
        return std::nullopt;
    return c;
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

bool SameAxis(const DataArray& A, const DataArray& B) {
    return A.size() == B.size() && !A.empty() && A.front() == B.front() && A.back() == B.back();
}

} // namespace

const DataArray& AddedReferenceGrid() {
    static const DataArray grid = [] {
        // Built once; the axis module's grid fraction belongs to the live grid and is put back.
        const double saved = GridOctaveFraction.load();
        DataArray g;
        MakeFreqAxis(g, 40000.0, 5.0, 0.0013020833);
        GridOctaveFraction.store(saved);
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
    DataArray gRe, gIm, gC, gCp; // on the reference grid
    double level = 0.0;
    if (sum || correct) {
        const DataArray& G = AddedReferenceGrid();
        if (sum) ComplexReferenceOnAxis(*sumRef, G, gRe, gIm);
        if (filterRef) ReferenceOnAxis(*filterRef, G, gC, gCp);
        if (normRef) {
            DataArray n, np;
            ReferenceOnAxis(*normRef, G, n, np);
            if (filterRef) {
                for (std::size_t i = 0; i < G.size(); ++i) {
                    gC[i] -= n[i];
                    gCp[i] -= np[i];
                }
            } else {
                gC.resize(G.size());
                gCp.resize(G.size());
                for (std::size_t i = 0; i < G.size(); ++i) {
                    gC[i] = -n[i];
                    gCp[i] = -np[i];
                }
            }
        }
        if (correct) level = CurveValueAt(AddedNormFreq, G, gC);
    }

    DataArray lastAxis, fC, fCp, fRe, fIm; // the references on the previous slot's frequencies
    const int first = Slot < 0 ? 0 : Slot;
    const int last = Slot < 0 ? AddedCurveSlots - 1 : std::min(Slot, AddedCurveSlots - 1);
    for (int s = first; s <= last; ++s) {
        TAddedCurve& c = AddedCurves[s];
        c.AddedSeries.Clear();
        c.AddedPhaseSeries.Clear();
        if (!c.AddedUsed) break; // compacted: no used slot follows

        if (Loader) {
            std::optional<CurvePoints> read = Loader(c.AddedNames);
            if (read && !read->empty() && read->Mag.size() == read->size())
                c.Source = std::move(*read);
            else
                UnreadableCurves.push_back(c.AddedNames); // the last good curve stays
        }
        const CurvePoints& src = c.Source;
        const std::size_t n = std::min(src.Freq.size(), src.Mag.size());
        if (n == 0) continue;

        if ((sum || correct) && !SameAxis(src.Freq, lastAxis)) {
            const DataArray& G = AddedReferenceGrid();
            lastAxis = src.Freq;
            if (correct) {
                SplineOnLogAxis(G, gC, lastAxis, fC);
                SplineOnLogAxis(G, gCp, lastAxis, fCp);
            }
            if (sum) {
                SplineOnLogAxis(G, gRe, lastAxis, fRe);
                SplineOnLogAxis(G, gIm, lastAxis, fIm);
            }
        }

        const double inv = c.AddedInvPol ? 180.0 : 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double f = src.Freq[i];
            if (f < c.AddedMinFreq) continue;
            if (f > c.AddedMaxFreq) break;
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
                            c.AddedMaxFreq, c.AddedSmoothing, RateFactor.load(), smoothed)) {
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
    if (normRef || filterRef) {
        const double level = CurveValueAt(NormFreq, CalAxisFreqs, MainNormMag);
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
