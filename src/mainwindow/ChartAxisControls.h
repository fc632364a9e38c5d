#pragma once
// What the speed buttons on the live charts do to their axes: the number series the limits step
// through, the range each limit is held to, the twelve-division dB axes and their snapping. Pure
// functions on axis values, so every rule is tested without a chart; the buttons apply the result
// to the chart and save the view settings. A step that would leave its range returns nothing and
// the axis stays as it was (every refusal is silent).

#include <optional>
#include <string>

namespace kel {

// One axis as the buttons see it: its limits and the distance between its grid lines (0: the chart
// picks one).
struct AxisLimits {
    double min = 0, max = 0, increment = 0;
};

// --- frequency axes (log) -------------------------------------------------------------------------
// Lowest frequency the low buttons go to.
inline constexpr double kFreqFloor = 5.0;
// A high limit that rounds above kFreqReplaceAbove becomes kFreqReplacement.
inline constexpr double kFreqReplaceAbove = 48000.0, kFreqReplacement = 40000.0;
// The bass charts stop at 600 Hz.
inline constexpr double kBassCeiling = 600.0;

// Minimum to the next lower (up false) or higher frequency step (1, 1.5, 2, 3, 4, 5, 7 per decade);
// applied when at least 5 Hz and below the maximum.
std::optional<double> StepFreqMinimum(double min, double max, bool up);
// Maximum to the next lower or higher frequency step; a value that rounds above 48000 Hz becomes
// 40000 Hz; applied when above the minimum.
std::optional<double> StepFreqMaximum(double min, double max, bool up);
// The distortion chart's maximum: as above, but a higher step that rounds above 12000 x rateFactor Hz
// is refused.
std::optional<double> StepDistMaximum(double min, double max, bool up, int rateFactor);
// The bass-decay chart's limits step through 1, 1.5, 2, 3, 5, 7: the minimum at least 5 Hz and below
// the maximum, the maximum refused above 600 Hz and applied above the minimum.
std::optional<double> StepBassMinimum(double min, double max, bool up);
std::optional<double> StepBassMaximum(double min, double max, bool up);

// --- vertical dB axes of twelve divisions ----------------------------------------------------------
// Who pressed: a button, or the first show re-snapping the restored limits (keeps the span).
enum class AxisSender { Button, Resnap };

// Frequency response: 1-2-3-5-6 dB per division with quarter-dB increments below 1 dB. Expand needs a
// span of at least 6 dB, compress at most 120 dB.
std::optional<AxisLimits> ExpandFResp(const AxisLimits& a, AxisSender sender = AxisSender::Button);
std::optional<AxisLimits> CompressFResp(const AxisLimits& a);
// The trace up (limits lowered) or down by one division at quarter-dB resolution, after snapping the
// maximum to a quarter dB.
AxisLimits ShiftFResp(const AxisLimits& a, bool traceUp);

// Spectrum, distortion and bass response: 1-2-5 dB per division. Expand needs a span of at least
// 12 dB, compress at most 120 dB.
std::optional<AxisLimits> Expand125(const AxisLimits& a, AxisSender sender = AxisSender::Button);
std::optional<AxisLimits> Compress125(const AxisLimits& a);
// Spectrum and distortion: the trace up (limits lowered) or down by round(span / 6) / 2 dB.
AxisLimits ShiftHalfDb(const AxisLimits& a, bool traceUp);
// Bass response: the limits lowered (traceUp) or raised by round(span) / 6.
AxisLimits ShiftBassResponse(const AxisLimits& a, bool traceUp);

// The calibration station's and the first show's helpers: keep the centre and set the span to
// 6 x round(2 x dbPerDiv); keep the span (whole dB, halved with truncation) around round(level);
// both then re-snap. ResnapAxis makes twelve 1-2-5 divisions around a snapped centre (spans below
// 6 dB stay as they are).
AxisLimits SetChartSpan(const AxisLimits& a, double dbPerDiv);
AxisLimits CentreChartAt(const AxisLimits& a, double level);
AxisLimits ResnapAxis(const AxisLimits& a);

// --- oscilloscope ----------------------------------------------------------------------------------
// Amplitude per division (five above and five below zero) to the next lower (expand) or higher 1-2-5
// value, or only snapped onto the series (Resnap); the maximum must stay within 0.0005 .. 10000.
enum class ScopeAmplitude { Expand, Compress, Resnap };
std::optional<AxisLimits> StepScopeAmplitude(const AxisLimits& a, ScopeAmplitude step);
// Time span (bottom maximum, ms) halved or doubled, at most 3000 ms, applied when above 0.1 ms.
std::optional<double> StepScopeSpan(double maxMs, bool longer);
// The capture length that fills a span of maxMs at the sample rate (96 samples before the trigger).
int ScopeCaptureLength(double maxMs, double sampleRate);

// --- reverberation, bass decay and level meter -----------------------------------------------------
// Bottom maximum (ms) -10 / +10: refused above 5000 or when not above the minimum, applied when
// positive; the increment follows the span (eight divisions, at least a whole 1-2-5 step of 1 ms,
// smaller spans keep the unrounded step so the grid never gets a zero increment).
std::optional<AxisLimits> StepRT60Maximum(const AxisLimits& a, bool longer);
// Bottom minimum (ms) of the ETC and LogIR views -10 / +10: refused above 5000 or at or above the
// maximum, held at 0 from below; the increment follows the span as above.
std::optional<AxisLimits> StepEtcMinimum(const AxisLimits& a, bool up);
// The increment of a time axis of the given span: eight 1-2-5 divisions, whole ms from 1 ms on.
double TimeAxisIncrement(double spanMs);
// Bass-decay left maximum: +50 while below 900, -50 while above 200.
std::optional<double> StepBassDecayMaximum(double max, bool up);
// Level meter range +10 / -10, held to 20 .. 160 dB.
int StepSPLRange(int range, bool up);

// Labels of the log frequency axes: only 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 and
// 40000 are labelled (as whole numbers); every other value gets an empty label.
std::string SLScope1XAxisCustomLabel(double value);

} // namespace kel
