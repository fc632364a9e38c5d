/*
 * Joins two overlay curves into one on a fixed logarithmic frequency grid and picks the header
 * lines the result carries over. SpliceInputs takes the pair from the store by way of
 * ModifiedCurvePoints; SpliceCurves then sorts their ranges into a case, resamples through OnGrid
 * and fades or joins. Phase travels unwrapped through resampling and fading and is folded back at
 * the end. No state is kept between calls, and output arguments are written only on success.
 */
#include "curves/CurveSplice.h"

#include "curves/AddedCurveSmoothing.h"
#include "dsp/Phase.h"
#include "dsp/Rounding.h"
#include "dsp/Spline.h"
#include "io/TextFile.h"

#include <algorithm>
#include <cctype>

namespace kel {

namespace {

// 500 points over 5 to 40000 Hz lie about 1.8 percent apart, so a narrower splice range can fall
// within one step.
constexpr int SpliceGridPoints = 500;
constexpr double SpliceLow = 5.0;
constexpr double SpliceHigh = 40000.0;

// Index of the last grid point at or below x; -1 when there is none.
int LastAtOrBelow(const DataArray& G, double x) {
    // upper_bound finds the first point above x, so one less is the wanted index: in 5, 10, 20 an
    // x of 10 gives 1 and an x of 4 gives -1.
    return static_cast<int>(std::upper_bound(G.begin(), G.end(), x) - G.begin()) - 1;
}

void OnGrid(const CurvePoints& C, const DataArray& G, DataArray& Mag, DataArray& Phase) {
    DataArray p = C.Phase;
    // Missing phases count as 0 and surplus ones are dropped, so the spline gets one per
    // frequency.
    p.resize(C.size(), 0.0);
    // Unwrapping has to come before the spline: halfway between 179 and -179 degrees it would
    // otherwise pass near 0 instead of 180.
    UnwrapPhaseDeg(p);
    SplineOnLogAxis(C.Freq, C.Mag, G, Mag);
    SplineOnLogAxis(C.Freq, p, G, Phase);
}

} // namespace

CurvePoints ModifiedCurvePoints(const TAddedCurve& C) {
    CurvePoints out;
    out.Freq = C.AddedSeries.X;
    out.Mag = C.AddedSeries.Y;
    // Only the point counts are compared; the phase trace's own X is not checked against the
    // magnitude trace.
    if (C.AddedPhaseSeries.size() == C.AddedSeries.size())
        out.Phase = C.AddedPhaseSeries.Y;
    else
        out.Phase.assign(out.Freq.size(), 0.0);
    return out;
}

bool SpliceCurves(const CurvePoints& A, const CurvePoints& B, SpliceResult& Result) {
    if (A.empty() || B.empty() || A.Mag.size() < A.size() || B.Mag.size() < B.size()) return false;
    const double fa0 = A.Freq.front(), fa1 = A.Freq.back();
    const double fb0 = B.Freq.front(), fb1 = B.Freq.back();

    SpliceCase kind;
    double spliceLo = 0.0, spliceHi = 0.0;
    // With A at 20..200 Hz and B at 100..1000 Hz the first two tests fail and the third sets a
    // fade over 100..200. Equal ranges count as AContainsB; 20..100 against 100..1000, which only
    // touch, is Apart.
    if (fa0 <= fb0 && fb1 <= fa1) {
        kind = SpliceCase::AContainsB;
        spliceLo = fb0;
        spliceHi = fb1;
    } else if (fa0 >= fb0 && fb1 >= fa1) {
        kind = SpliceCase::BContainsA;
        spliceLo = fa0;
        spliceHi = fa1;
    } else if (fa0 < fb0 && fb0 < fa1) {
        kind = SpliceCase::ALowerOverlapping;
        spliceLo = fb0;
        spliceHi = fa1;
    } else if (fb0 < fa0 && fa0 < fb1) {
        kind = SpliceCase::BLowerOverlapping;
        spliceLo = fa0;
        spliceHi = fb1;
    } else {
        kind = SpliceCase::Apart;
    }
    const double overallLo = std::clamp(std::min(fa0, fb0), SpliceLow, SpliceHigh);
    const double overallHi = std::clamp(std::max(fa1, fb1), SpliceLow, SpliceHigh);

    DataArray G;
    double step = 0.0;
    MakeLogGrid(SpliceGridPoints, G, SpliceLow, SpliceHigh, step);
    SpliceResult r;
    r.Case = kind;

    if (kind == SpliceCase::Apart) {
        const bool aFirst = !(fa0 > fb0);
        const CurvePoints& lower = aFirst ? A : B;
        const CurvePoints& upper = aFirst ? B : A;
        CurvePoints joined;
        for (const CurvePoints* c : {&lower, &upper}) {
            joined.Freq.insert(joined.Freq.end(), c->Freq.begin(), c->Freq.end());
            joined.Mag.insert(joined.Mag.end(), c->Mag.begin(),
                              c->Mag.begin() + static_cast<long>(c->size()));
            // Phases are padded per curve before appending: a short array in the lower curve would
            // otherwise shift the upper curve's phases onto the wrong frequencies.
            DataArray p = c->Phase;
            p.resize(c->size(), 0.0);
            joined.Phase.insert(joined.Phase.end(), p.begin(), p.end());
        }
        OnGrid(joined, G, r.Out.Mag, r.Out.Phase);
        r.Out.Freq = G;
    } else {
        DataArray ma, pa, mb, pb;
        OnGrid(A, G, ma, pa);
        OnGrid(B, G, mb, pb);
        const bool aOuter = kind == SpliceCase::AContainsB || kind == SpliceCase::ALowerOverlapping;
        const bool containment = kind == SpliceCase::AContainsB || kind == SpliceCase::BContainsA;
        const DataArray& outerM = aOuter ? ma : mb;
        const DataArray& otherM = aOuter ? mb : ma;
        const DataArray& outerP = aOuter ? pa : pb;
        DataArray otherP = aOuter ? pb : pa;

        // The indices are built so that lo <= m <= l <= hi, each limiting the next, as std::clamp
        // needs ordered bounds. The max with 0 catches the -1 of a frequency below the grid.
        const int lo = std::max(0, LastAtOrBelow(G, overallLo));
        const int hi = std::max(lo, LastAtOrBelow(G, overallHi));
        const int m = std::clamp(LastAtOrBelow(G, spliceLo), lo, hi);
        const int l = std::clamp(LastAtOrBelow(G, spliceHi), m, hi);

        // Each curve was unwrapped from its own start: move the other by whole turns so that the two
        // agree within half a turn where the fade begins, or the fade would sweep through a full turn.
        const double turns = RoundHalfEven((outerP[m] - otherP[m]) / 360.0);
        // With 350 degrees against -20 the quotient 1.03 rounds to 1 and the other phase becomes
        // 340, 10 degrees away.
        for (double& p : otherP) p += 360.0 * turns;

        for (int i = lo; i <= hi; ++i) {
            double mag, ph;
            if (i < m) {
                mag = outerM[i];
                ph = outerP[i];
            } else if (i <= l) {
                if (l > m) {
                    // The weights sum to 1: with m = 100 and l = 104, point 101 takes 3/4 of the
                    // outer curve and 1/4 of the other.
                    const double d = l - m;
                    mag = ((l - i) * outerM[i] + (i - m) * otherM[i]) / d;
                    ph = ((l - i) * outerP[i] + (i - m) * otherP[i]) / d;
                } else {
                    // The splice range is narrower than one grid step: switch at its grid point.
                    mag = otherM[i];
                    ph = otherP[i];
                }
            } else if (containment) {
                mag = outerM[i];
                ph = outerP[i];
            } else {
                mag = otherM[i];
                ph = otherP[i];
            }
            r.Out.Freq.push_back(G[i]);
            r.Out.Mag.push_back(mag);
            r.Out.Phase.push_back(ph);
        }
    }
    for (double& p : r.Out.Phase) p = WrapDeg(p);
    Result = std::move(r);
    return true;
}

bool SpliceInputs(const AddedCurveStore& Store, int Slot, CurvePoints& A, CurvePoints& B) {
    // Two used slots are not enough: they must be slots 0 and 1, which the next line checks. Both
    // tests come before A and B are touched.
    if (Store.UsedCurveSlots() != 2 || (Slot != 0 && Slot != 1)) return false;
    if (!Store.AddedCurves[0].AddedUsed || !Store.AddedCurves[1].AddedUsed) return false;
    A = ModifiedCurvePoints(Store.AddedCurves[Slot]);
    B = ModifiedCurvePoints(Store.AddedCurves[Slot == 0 ? 1 : 0]);
    return true;
}

namespace {

// The first Max lines (ended by LF, CR LF or CR, as every text file of the program).
bool ReadLines(const std::string& FileName, std::vector<std::string>& Lines, std::size_t Max) {
    std::vector<std::string> lines;
    std::string why;
    if (!ReadTextLines(FileName, lines, why)) return false;
    if (lines.size() > Max) lines.resize(Max);
    Lines = std::move(lines);
    return true;
}

} // namespace

bool IsStandardizedFrd(const std::string& FileName) {
    std::vector<std::string> lines;
    // An empty file reads without failure but yields no line, so lines[0] needs the second test.
    if (!ReadLines(FileName, lines, 1) || lines.empty()) return false;
    std::string first = lines[0];
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127.
    for (char& ch : first) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return first.find("STANDARDIZED FRD") != std::string::npos;
}

bool ReadFrdHeaderLines(const std::string& FileName, std::vector<std::string>& Lines) {
    return ReadLines(FileName, Lines, 4);
}

std::vector<std::string> SpliceHeaderLines(const std::string& FileA, const std::string& FileB,
                                           double FirstFreqA, double FirstFreqB) {
    std::vector<std::string> lines;
    const bool stdB = IsStandardizedFrd(FileB);
    // B is tried first: with A from 20 Hz and B from 200 Hz, a standardized B wins even when A is
    // standardized too. If reading B's lines then fails, the result is empty and A is not tried.
    if (FirstFreqA <= FirstFreqB && stdB) {
        if (ReadFrdHeaderLines(FileB, lines)) return lines;
        return {};
    }
    if (IsStandardizedFrd(FileA) && ReadFrdHeaderLines(FileA, lines)) return lines;
    return {};
}

} // namespace kel
