/*
 * Keeps a running average of magnitude curves, combined as powers, and works out what the
 * averaging controls show. HoldCount ties it together: its sign selects the state of the controls
 * and its value gives the weight of the newest curve. Methods that change the count do so before
 * calling UpdateAverageControls, which compares the new sign with LastAverageSign. The free
 * functions choose a frequency axis, spline a curve onto it without going past the curve's ends,
 * and word a note about the points lost on the way.
 */
#include "curves/AverageCurve.h"

#include "dsp/DataMath.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"
#include "io/DataMathText.h"

#include <algorithm>
#include <cctype>

namespace kel {

// Averaging is done on powers, so the louder level dominates: 0 dB and 10 dB at w = 0.5 give 10
// log10(5.5), about 7.4 dB, not 5 dB.
double PowerAverageDB(double AverageDB, double SourceDB, double w) {
    return PowerToDB((1.0 - w) * DBToPower(AverageDB) + w * DBToPower(SourceDB));
}

DataArray AverageFallbackGrid(double SmoothOctaves, int RateFactor) {
    // Fraction 0 would give the live traces' linear bin axis (and reset their index); the display
    // grid's own default stands in for "none".
    const double fraction = SmoothOctaves > 0.0 ? SmoothOctaves / 8.0 : 1.0 / 24.0;
    DataArray axis;
    // A rate factor below 1 counts as 1, so the grid reaches at least 20 kHz. With 1/3 octave
    // smoothing the fraction is 1/24.
    MakeFreqAxis(axis, 20000.0 * std::max(1, RateFactor), 5.0, fraction, *CurrentRate());
    return axis;
}

DataArray OverlayTargetFrequencies(const DataArray& LiveFreq, const DataArray& OctaveGrid,
                                   double SmoothOctaves, int RateFactor) {
    if (LiveFreq.size() >= 4) return LiveFreq;
    if (OctaveGrid.size() >= 4) return OctaveGrid;
    return AverageFallbackGrid(SmoothOctaves, RateFactor);
}

DataArray LoadedAverageFrequencies(const DataArray& LiveFreq, std::size_t FilePoints,
                                   const DataArray& OctaveGrid, double SmoothOctaves, int RateFactor) {
    if (LiveFreq.size() >= 4 && LiveFreq.size() != FilePoints) return LiveFreq;
    // A display grid coarser than the file is passed over: with 500 live points, 500 file points
    // and 300 grid points the fallback grid is built.
    if (OctaveGrid.size() >= FilePoints && OctaveGrid.size() >= 4) return OctaveGrid;
    return AverageFallbackGrid(SmoothOctaves, RateFactor);
}

CurvePoints SplineMagnitudeOnto(const CurvePoints& Curve, const DataArray& Target) {
    CurvePoints out;
    // Only complete frequency and magnitude pairs are used when one column is shorter.
    const std::size_t n = std::min(Curve.Freq.size(), Curve.Mag.size());
    if (n == 0 || Target.empty()) return out;
    const auto [low, high] = std::minmax_element(Curve.Freq.begin(), Curve.Freq.begin() + n);
    const IndexSpan s = SpanWithin(Target, *low, *high);
    if (s.empty()) return out;
    // The result is one unbroken run of Target with its values copied exactly; AddToAverage relies
    // on this to find where the run starts.
    out.Freq.assign(Target.begin() + static_cast<std::ptrdiff_t>(s.First),
                    Target.begin() + static_cast<std::ptrdiff_t>(s.Last));
    const DataArray f(Curve.Freq.begin(), Curve.Freq.begin() + static_cast<std::ptrdiff_t>(n));
    const DataArray m(Curve.Mag.begin(), Curve.Mag.begin() + static_cast<std::ptrdiff_t>(n));
    SplineOnLogAxis(f, m, out.Freq, out.Mag);
    out.Phase.assign(out.Freq.size(), 0.0);
    return out;
}

PointsLeftOut PointsOutside(const DataArray& FileFreq, const DataArray& Target) {
    PointsLeftOut out;
    // Without a target every point counts as left out, booked under Below so that Count() equals
    // the file's size.
    if (Target.empty()) {
        out.Below = FileFreq.size();
        if (!FileFreq.empty()) {
            out.BelowFrom = FileFreq.front();
            out.BelowTo = FileFreq.back();
        }
        return out;
    }
    // The relative margin keeps a file's end point from counting as lost when it misses the axis
    // end by a tiny difference.
    const double lo = Target.front() * (1.0 - CurveEndTolerance);
    const double hi = Target.back() * (1.0 + CurveEndTolerance);
    for (double f : FileFreq) {
        if (f < lo) {
            // The first point found sets From and each later one moves To, so for an ascending
            // file the two are the lowest and highest lost frequencies.
            if (out.Below++ == 0) out.BelowFrom = f;
            out.BelowTo = f;
        } else if (f > hi) {
            if (out.Above++ == 0) out.AboveFrom = f;
            out.AboveTo = f;
        }
    }
    return out;
}

std::string FrequencyText(double Hz) {
    std::string s;
    FormatSI(4, s, Hz);
    // The prefix letter goes with the unit: "19.86k" reads "19.86 kHz".
    if (!s.empty() && std::isalpha(static_cast<unsigned char>(s.back())) != 0) {
        const char prefix = s.back();
        s.pop_back();
        return s + " " + prefix + "Hz";
    }
    return s + " Hz";
}

std::string LeftOutNote(const std::string& FileName, std::size_t FilePoints, const PointsLeftOut& Out,
                        const std::string& AxisName, const DataArray& Target, bool Kept) {
    if (Out.Count() == 0) return {};
    auto range = [](double a, double b) { return FrequencyText(a) + " to " + FrequencyText(b); };
    std::string where;
    if (Out.Below > 0) where = range(Out.BelowFrom, Out.BelowTo);
    if (Out.Above > 0) where += (where.empty() ? "" : " and ") + range(Out.AboveFrom, Out.AboveTo);
    std::string axis = AxisName;
    if (!Target.empty()) axis += " (" + range(Target.front(), Target.back()) + ")";
    std::string text = std::to_string(Out.Count()) + " of the " + std::to_string(FilePoints) + " points of " +
                       FileName + " (" + where + ") lie outside " + axis;
    text += Kept ? " and are not in the average." : ": the average is left as it was.";
    return text;
}

// The old points stay in Average, but with the count at 0 the next AddToAverage overwrites them
// instead of combining.
void HoldAverage::BeginReplace(const AveragePageInputs& In) {
    HoldCount = 0;
    UpdateAverageControls(In);
}

void HoldAverage::UpdateAverageControls(const AveragePageInputs& In) {
    AverageControlsState& c = Controls;
    const int sign = HoldCount > 0 ? 1 : (HoldCount < 0 ? -1 : 0);
    // Acting only on a change of sign lets a "Hide Main" choice survive repeated updates while
    // there is no average.
    if (sign != LastAverageSign) {
        LastAverageSign = sign;
        if (sign == 0) {
            c.HoldCaption = "new Average";
            c.MainActive = true;
            c.HideMainCaption = "Hide Main";
            c.ClearHoldEnabled = false;
            Average.Active = false;
        } else if (sign < 0) {
            c.HoldCaption = "replace Average";
            c.ClearHoldEnabled = true;
        }
    }
    // Refreshed on every call, because the caption carries the count and the sign stays the same
    // from 1 to 2.
    if (HoldCount > 0) c.HoldCaption = "more Averages " + std::to_string(HoldCount);

    if (HoldCount != 0) {
        // The live phase means nothing beside an average of magnitudes.
        c.ShowPhaseVisible = false;
        c.DelayVisible = false;
        c.ShowPhase = false;
        c.ShowPhaseChecked = false;
    } else {
        c.ShowPhaseVisible = In.PhotoSyncActive || !In.ViewAllChecked;
        c.DelayVisible = c.ShowPhaseVisible && c.ShowPhaseChecked;
        c.ShowPhase = c.DelayVisible;
        if (!In.Closing) c.DelayEnabled = !In.PhotoSyncActive || In.AdjPhaseIndex == 3;
    }
    // Must follow the branches above, since an average clears ShowPhaseChecked.
    c.PhaseAxisVisible = c.ShowPhaseChecked;
    c.WaterfallsVisible = !In.ViewAllChecked;
}

// A positive count does not enable the clear button in UpdateAverageControls, so the first curve
// of an average does it here.
void HoldAverage::Activate() {
    if (!Average.Active) {
        Controls.ClearHoldEnabled = true;
        Controls.HideMainEnabled = true;
        Average.Active = true;
    }
}

// HoldCount must not be negative on entry: BeginReplace comes first, as counting up from -1 would
// give 0, which means no average.
bool HoldAverage::AddToAverage(const CurvePoints& Source, const AveragePageInputs& In) {
    if (Source.size() < MinAverageSourcePoints || Source.Mag.size() < Source.size()) return false;
    CurveSeries& avg = Average;
    const bool combine = HoldCount >= 1 && avg.size() > 0;
    CurvePoints src;
    if (combine) {
        // A source on other frequencies (the overlay on the display grid, a live curve after an axis
        // change, a loaded average) is read at the average's own frequencies, where it has data.
        if (Source.Freq == avg.X) {
            src.Freq = avg.X;
            src.Mag.assign(Source.Mag.begin(),
                           Source.Mag.begin() + static_cast<std::ptrdiff_t>(Source.size()));
        } else {
            src = SplineMagnitudeOnto(Source, avg.X);
            // Leaving before the count goes up keeps the average and its weights intact when a
            // source is refused.
            if (src.empty()) return false;
        }
    }
    ++HoldCount;
    // Equal weight for all curves: the third gets 1/3 and the average of the first two keeps 2/3.
    const double w = 1.0 / HoldCount;
    UpdateAverageControls(In);
    if (combine) {
        // src.Freq is a run of the average's own frequencies.
        const auto first = static_cast<std::size_t>(
            std::lower_bound(avg.X.begin(), avg.X.end(), src.Freq.front()) - avg.X.begin());
        DataArray y(src.size());
        for (std::size_t i = 0; i < src.size(); ++i) y[i] = PowerAverageDB(avg.Y[first + i], src.Mag[i], w);
        // The axis can only shrink here; frequencies dropped for one source do not come back with
        // a wider one.
        avg.X = std::move(src.Freq);
        avg.Y = std::move(y);
    } else {
        avg.X = Source.Freq;
        avg.Y.assign(Source.Mag.begin(), Source.Mag.begin() + static_cast<std::ptrdiff_t>(Source.size()));
    }
    Activate();
    return true;
}

bool HoldAverage::SetLoadedAverage(const CurvePoints& Curve, const AveragePageInputs& In) {
    if (Curve.empty()) return false;
    Average.X = Curve.Freq;
    Average.Y = Curve.Mag;
    Average.Active = true;
    Controls.ClearHoldEnabled = true;
    // Counting the file as one curve lets later sources join it: the next one gets w = 1/2.
    HoldCount = 1;
    UpdateAverageControls(In);
    Controls.HideMainEnabled = true;
    return true;
}

bool HoldAverage::SetWeightedAverage(const CurvePoints& Curve, const AveragePageInputs& In) {
    if (Curve.empty()) return false;
    Average.X = Curve.Freq;
    Average.Y = Curve.Mag;
    // The negative count keeps AddToAverage from combining with this curve, whose number of
    // sources is unknown to the running weights.
    HoldCount = -1;
    Controls.ClearHoldEnabled = true;
    Controls.HideMainEnabled = true;
    Average.Active = true;
    UpdateAverageControls(In);
    return true;
}

void HoldAverage::ClearHold(const AveragePageInputs& In) {
    HoldCount = 0;
    UpdateAverageControls(In);
    // The curve is emptied and switched off explicitly because the update skips its reset when the
    // sign was already 0.
    Average.Clear();
    Average.Active = false;
    Controls.ClearHoldEnabled = false;
}

void HoldAverage::ToggleMain() {
    Controls.MainActive = !Controls.MainActive;
    Controls.HideMainCaption = Controls.MainActive ? "Hide Main" : "Show Main";
}

CurvePoints HoldAverage::AverageCurve() const {
    CurvePoints c;
    c.Freq = Average.X;
    c.Mag = Average.Y;
    c.Phase.assign(c.Freq.size(), 0.0);
    return c;
}

} // namespace kel
