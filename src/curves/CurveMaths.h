#pragma once
// Curve maths: reference curves that normalise (divide by a measured response), filter (multiply by a
// response) or vector-sum (add as complex values) a curve. The overlays get theirs through
// AddedCurveStore::RecalcAddedCurves; the live main curve gets prepared correction arrays on the
// calibration axis, which the live view update adds to every new measurement. Window thread only.

#include "curves/AddedCurveStore.h"
#include "curves/CurvePoints.h"
#include "dsp/DataArray.h"

#include <cmath>
#include <string>

namespace kel {

// The grid on which the overlay references are prepared: 1/768 octave from 5 Hz to 40000 Hz.
const DataArray& AddedReferenceGrid();

// Menu caption of a switched-on reference: "Norm @1kHz: name", "Filter @...", "Sum with name".
std::string ReferenceCaption(const std::string& Prefix, double Freq, const std::string& Path);

// Title of the frequency-response chart's frequency axis for the main-curve operations that are on.
std::string FrequencyResponseAxisTitle(bool Flip, bool Normalize, bool Filter, bool Sum);

// Hint of the main curve's phase delay spin: the delay in ms, inches and cm (sound at 344.0 m/s for the
// inches and 343.2 m/s for the centimetres, as users have always read them).
std::string MainDelayHint(double DelaySec);

// Pen width of overlay traces, their IEC 263 copies and the average curve.
inline constexpr int ThickTraceWidth = 3;
inline int AddedTraceWidth(bool ThickTraces) {
    return ThickTraces ? ThickTraceWidth : 1;
}

// The live curve's references and what they prepare.
struct MainCurveMaths {
    TCurveReference Normalize1{false, {}, "Normalize (OFF)"};
    TCurveReference Filter1{false, {}, "Filter (OFF)"};
    TCurveReference Sum1{false, {}, "Sum (OFF)"};
    bool MainFlip = false;
    double NormFreq = 1000.0; // where normalising, filtering and flipping keep the level
    std::string EvalLowFile, EvalHighFile;
    // dB added to the live curve: the user's offset plus the sensitivity offset of the driver window.
    double MainOffset = 0.0;
    std::string OffsetCaption = "Offset [0dB]";

    // The offset dialog shows and sets the user's part; the sensitivity part stays as it is.
    double UserOffset(double SensitivityOffset) const { return MainOffset - SensitivityOffset; }
    void SetUserOffset(double UserDB, double SensitivityOffset);

    // Prepared on the calibration axis: corrections to add to the live magnitude (dB) and phase
    // (degrees), the sum reference as real and imaginary parts, and the two limit curves (dB).
    DataArray MainNormMag, MainNormPhase, MainSumRe, MainSumIm, EvalLowCurve, EvalHighCurve;
    // The frequencies where the references in use have data: the live curve is corrected, and shown,
    // only there (all frequencies while none is in use).
    double MainRefLow = 0.0, MainRefHigh = HUGE_VAL;
    std::string AxisTitle = "Frequency Response -freq [Hz]";
    bool AdjDelay1Visible = false;

    // Rebuilds the prepared arrays and the axis title. Nothing happens without an axis. Off the
    // frequency-response page the corrections and limit curves are emptied. A reference whose file is
    // gone or does not load is switched off (caption "(OFF)"). The limit curves are overlay slots 0 and 1
    // of Store; with fewer than two overlays, or without both limit names, "Evaluate within" goes off.
    void ReloadMainCurveReferences(const DataArray& CalAxisFreqs, bool OnFrequencyResponsePage,
                                   AddedCurveStore& Store, const CurveLoader& Loader);
};

} // namespace kel
