#include "curves/AverageCurve.h"

#include "dsp/DataMath.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"

#include <algorithm>

namespace kel {

double PowerAverageDB(double AverageDB, double SourceDB, double w) {
    return PowerToDB((1.0 - w) * DBToPower(AverageDB) + w * DBToPower(SourceDB));
}

DataArray AverageFallbackGrid(double SmoothOctaves, int RateFactor) {
    // Fraction 0 would give the live traces' linear bin axis (and reset their index); the display
    // grid's own default stands in for "none".
    const double fraction = SmoothOctaves > 0.0 ? SmoothOctaves / 8.0 : 1.0 / 24.0;
    DataArray axis;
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
    if (OctaveGrid.size() >= FilePoints && OctaveGrid.size() >= 4) return OctaveGrid;
    return AverageFallbackGrid(SmoothOctaves, RateFactor);
}

CurvePoints SplineMagnitudeOnto(const CurvePoints& Curve, const DataArray& Target) {
    CurvePoints out;
    if (Curve.empty() || Target.empty()) return out;
    out.Freq = Target;
    SplineOnLogAxis(Curve.Freq, Curve.Mag, Target, out.Mag);
    out.Phase.assign(Target.size(), 0.0);
    return out;
}

void HoldAverage::BeginReplace(const AveragePageInputs& In) {
    HoldCount = 0;
    UpdateAverageControls(In);
}

void HoldAverage::UpdateAverageControls(const AveragePageInputs& In) {
    AverageControlsState& c = Controls;
    const int sign = HoldCount > 0 ? 1 : (HoldCount < 0 ? -1 : 0);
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
    c.PhaseAxisVisible = c.ShowPhaseChecked;
    c.WaterfallsVisible = !In.ViewAllChecked;
}

void HoldAverage::Activate() {
    if (!Average.Active) {
        Controls.ClearHoldEnabled = true;
        Controls.HideMainEnabled = true;
        Average.Active = true;
    }
}

bool HoldAverage::AddToAverage(const CurvePoints& Source, const AveragePageInputs& In) {
    if (Source.size() < MinAverageSourcePoints || Source.Mag.size() < Source.size()) return false;
    ++HoldCount;
    const double w = 1.0 / HoldCount;
    UpdateAverageControls(In);
    CurveSeries& avg = Average;
    if (HoldCount > 1 && avg.size() > 0) {
        // A source on other frequencies (the overlay on the display grid, a live curve after an axis
        // change, a loaded average) is read at the average's own frequencies.
        DataArray src;
        if (Source.Freq == avg.X)
            src.assign(Source.Mag.begin(), Source.Mag.begin() + static_cast<std::ptrdiff_t>(Source.size()));
        else
            SplineOnLogAxis(Source.Freq, Source.Mag, avg.X, src);
        for (std::size_t i = 0; i < avg.size(); ++i) avg.Y[i] = PowerAverageDB(avg.Y[i], src[i], w);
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
    HoldCount = 1;
    UpdateAverageControls(In);
    Controls.HideMainEnabled = true;
    return true;
}

bool HoldAverage::SetWeightedAverage(const CurvePoints& Curve, const AveragePageInputs& In) {
    if (Curve.empty()) return false;
    Average.X = Curve.Freq;
    Average.Y = Curve.Mag;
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
