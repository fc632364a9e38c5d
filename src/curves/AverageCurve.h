#pragma once
// The average curve of the frequency-response page: live responses (or the last overlay) added as a
// running power average, a curve file loaded straight into it, or a weighted average of stored curves
// put there by the weighted-average window. The model holds the count, the curve and what the page's
// averaging controls show; the page widget mirrors that state onto its buttons. No Qt here.

#include "curves/CurvePoints.h"

#include <string>

namespace kel {

// Sources of fewer points than this are not averaged (a curve that short is not a measurement).
inline constexpr std::size_t MinAverageSourcePoints = 100;

// What the averaging controls and the controls they govern show.
struct AverageControlsState {
    std::string HoldCaption = "new Average"; // btnHold
    bool ClearHoldEnabled = false;           // btnClearHold
    bool HideMainEnabled = false;            // btnHideMain
    std::string HideMainCaption = "Hide Main";
    bool MainActive = true;        // the live magnitude (and the live phase with it)
    bool ShowPhaseVisible = true;  // cbShowPhase
    bool ShowPhaseChecked = false; // cbShowPhase, set without firing its handler
    bool DelayVisible = false;     // ersDelay
    bool DelayEnabled = true;      // ersDelay
    bool ShowPhase = false;        // the live phase trace is drawn
    bool PhaseAxisVisible = false; // the right axis of the frequency-response chart
    bool WaterfallsVisible = true; // the "Waterfalls" menu entry

    bool operator==(const AverageControlsState&) const = default;
};

// What the control update reads of the rest of the page and the program.
struct AveragePageInputs {
    bool PhotoSyncActive = false; // the photo-sync capture runs
    bool ViewAllChecked = false;  // the impulse view's "all" choice (rbAll)
    int AdjPhaseIndex = 0;        // the driver-measurement window's phase-delay choice (rgAdjPhase)
    bool Closing = false;         // the program is closing
};

// One point of the running power average: 10 log10((1 - w) 10^(A/10) + w 10^(S/10)).
double PowerAverageDB(double AverageDB, double SourceDB, double w);

// The fractional-octave grid used when the live curve cannot give the frequencies: the display grid
// at SmoothOctaves/8 octave from 5 Hz to 20000 x RateFactor Hz. A smoothing of 0 ("none") gives
// 1/24 octave, the display grid's own default. Built aside: the live traces' shared grid is theirs.
DataArray AverageFallbackGrid(double SmoothOctaves, int RateFactor);

// The frequencies an overlay is averaged on: the live curve's when it has at least 4 points, else
// OctaveGrid (the display grid) when that has at least 4, else AverageFallbackGrid.
DataArray OverlayTargetFrequencies(const DataArray& LiveFreq, const DataArray& OctaveGrid,
                                   double SmoothOctaves, int RateFactor);

// The frequencies a file loaded into the average is splined onto: the live curve's when its point count
// differs from the file's; when they are equal the display grid (rebuilt when it has fewer points than
// the file). With fewer than 4 live points the display grid is taken as for an overlay, so the loaded
// average is never empty for want of a live curve.
DataArray LoadedAverageFrequencies(const DataArray& LiveFreq, std::size_t FilePoints,
                                   const DataArray& OctaveGrid, double SmoothOctaves, int RateFactor);

// The magnitude of Curve splined onto those Target frequencies (ascending, log-frequency axis) that lie
// within the curve's own first and last frequency: nothing beyond its ends is invented, so the result
// may hold fewer points than Target, or none. The phase is not used.
CurvePoints SplineMagnitudeOnto(const CurvePoints& Curve, const DataArray& Target);

// The points of a file that a resampling onto Target leaves out: those below Target's first frequency
// and those above its last.
struct PointsLeftOut {
    std::size_t Below = 0, Above = 0;
    double BelowFrom = 0.0, BelowTo = 0.0, AboveFrom = 0.0, AboveTo = 0.0; // Hz, the file's own points
    std::size_t Count() const { return Below + Above; }
};
PointsLeftOut PointsOutside(const DataArray& FileFreq, const DataArray& Target);

// A frequency as the operator reads it: 4 significant digits and a prefix ("478.5 Hz", "19.86 kHz").
std::string FrequencyText(double Hz);

// What the operator is told when a file loaded onto an axis (AxisName: "the live curve", ...) loses
// points there; empty when none is lost. Kept says whether any point of the file made it in.
std::string LeftOutNote(const std::string& FileName, std::size_t FilePoints, const PointsLeftOut& Out,
                        const std::string& AxisName, const DataArray& Target, bool Kept);

class HoldAverage {
public:
    // 0 no average; n > 0 curves averaged so far; -1 a weighted or loaded average that is not counted.
    int HoldCount = 0;
    // The sign of HoldCount at the last control update.
    int LastAverageSign = 0;
    // The average curve (frequency, dB); inactive while there is none.
    CurveSeries Average;
    AverageControlsState Controls;

    bool HasAverage() const { return Average.Active && Average.size() > 0; }
    // Adding to a weighted or loaded average replaces it, which the user confirms first.
    bool NeedsReplaceConfirmation() const { return HoldCount < 0; }
    // After the confirmation: the count restarts (the caller clears the weighted rows).
    void BeginReplace(const AveragePageInputs& In);

    // Brings the controls in line with HoldCount.
    void UpdateAverageControls(const AveragePageInputs& In);

    // Adds a source curve (frequencies ascending, dB) to the average. Fewer than MinAverageSourcePoints
    // points: nothing happens and false is returned. A source on other frequencies than the average is
    // splined onto the average's frequencies first, so that each point combines the same frequency; the
    // average then keeps only the frequencies the source covers too (a level beyond the source's ends
    // would be invented), and a source that covers none of them is not averaged.
    bool AddToAverage(const CurvePoints& Source, const AveragePageInputs& In);

    // Puts a curve into the average as the loaded-file average: HoldCount 1. An empty curve is refused.
    bool SetLoadedAverage(const CurvePoints& Curve, const AveragePageInputs& In);
    // Puts a curve into the average as a weighted (uncounted) average: HoldCount -1. An empty curve is
    // refused.
    bool SetWeightedAverage(const CurvePoints& Curve, const AveragePageInputs& In);

    // "clear Average": no average, the controls back to their first state.
    void ClearHold(const AveragePageInputs& In);
    // "Hide Main"/"Show Main": the live curve hidden or shown.
    void ToggleMain();

    // The average as a curve (phase zeros).
    CurvePoints AverageCurve() const;

private:
    void Activate();
};

} // namespace kel
