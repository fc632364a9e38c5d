#include "mainwindow/AutoScale.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"
#include "widgets/ChartAxis.h"

#include <algorithm>

namespace kel {

void TAutoScaler::RefreshPrompt() {
    if (AutoScalePromptHook) AutoScalePromptHook();
}

// Twelve divisions of the current step from a new minimum that puts Level just under the top.
void TAutoScaler::ScaleDbAxis(ChartAxis& Left, TAutoScaleState& State, double Level) {
    if (Level < NoLevel) return;
    const double step = (Left.Maximum() - Left.Minimum()) / 12.0;
    if (!(step > 0.0)) return; // a collapsed axis has no step to keep
    double newMin = step * (Trunc((Level - 10.8 * step) / step) + 1.0);
    if (AutoScaleAxis(State, newMin, Left.Minimum())) Left.SetMinMax(newMin, newMin + 12.0 * step);
}

bool TAutoScaler::AutoScaleAxis(TAutoScaleState& State, double& NewValue, double Current) {
    if (ChartHover && !State.IsInputGain) return false;
    if (NewValue == Current) {
        State.Count = std::max(0, State.Count - 1);
        RefreshPrompt();
        return false;
    }
    const bool up = NewValue > Current;
    if (State.Count <= 0 || (State.Candidate > Current) != up) {
        State.Count = 1;
        State.Candidate = NewValue;
        return false;
    }
    State.Count += 1;
    const int limit = up ? State.UpLimit : State.DownLimit;
    if (State.Count > limit) {
        NewValue = State.Candidate;
        State.Count = 0;
        RefreshPrompt();
        return true;
    }
    return false;
}

void TAutoScaler::AutoScaleScope(ChartAxis& Left) {
    const double level = ScopePeakLevel;
    if (level < NoLevel) return;
    double v = SnapTo125(true, level / 5.0);
    v = RoundTo125(std::clamp(v, 0.0005, 10000.0));
    const double current = RoundTo125(Left.Maximum() / 5.0);
    if (AutoScaleAxis(AutoScaleStates.Scope, v, current)) {
        Left.SetMinMax(-v * 5.0, v * 5.0);
        Left.SetIncrement(v); // one division
    }
}

void TAutoScaler::AutoScaleRTA(ChartAxis& Left) {
    ScaleDbAxis(Left, AutoScaleStates.Spectrum, RTAPeakLevel);
}

void TAutoScaler::AutoScaleFFT(ChartAxis& Left) {
    ScaleDbAxis(Left, AutoScaleStates.Spectrum, TracePeakLevel);
}

void TAutoScaler::AutoScaleDistortion(ChartAxis& Left, bool SweepFound, double DistortionPeak) {
    if (!SweepFound) return;
    const double level = TracePeakLevel;
    if (level < NoLevel) return;
    double step = (Left.Maximum() - Left.Minimum()) / 12.0;
    if (!(step > 0.0)) return;
    auto minimumFor = [level](double s) { return s * (Trunc((level - 10.8 * s) / s) + 1.0); };
    double newMin = minimumFor(step);
    // Placed by the fundamental alone, a short span leaves the harmonics (some 40 dB lower) under
    // the chart: the page would show nothing of what it measures. The step then grows until the
    // given distortion peak (the weakest trace shown) keeps its top two divisions on the chart.
    bool widened = false;
    if (DistortionPeak >= NoLevel) {
        for (double s : {1.0, 2.0, 5.0, 10.0}) {
            if (newMin <= DistortionPeak - 2.0 * step) break;
            if (s <= step) continue;
            step = s;
            newMin = minimumFor(step);
            widened = true;
        }
    }
    const double newMax = newMin + 12.0 * step;
    // A wider span from the same bottom: the hysteresis watches the top instead.
    if (widened && newMin == Left.Minimum()) {
        double top = newMax;
        if (AutoScaleAxis(AutoScaleStates.Distortion, top, Left.Maximum())) {
            Left.SetMinMax(newMin, newMax);
            Left.SetIncrement(step);
        }
        return;
    }
    if (AutoScaleAxis(AutoScaleStates.Distortion, newMin, Left.Minimum())) {
        // newMin is the run's first candidate; its span is the one computed with it.
        const double span = widened ? 12.0 * step : Left.Maximum() - Left.Minimum();
        Left.SetMinMax(newMin, newMin + span);
        if (widened) Left.SetIncrement(step);
    }
}

void TAutoScaler::AutoScaleFR(ChartAxis& Left, bool SweepFound) {
    if (!SweepFound || FRPeakLevel < NoLevel) return;
    // Re-snapped on every call: quarter decibels and a 1-2-3-5-6 increment.
    const double span = Left.Maximum() - Left.Minimum();
    const double max = RoundHalfEven(Left.Maximum() * 4.0) / 4.0;
    const double min = max - span;
    double step = RoundHalfEven((max - min) / 3.0) / 4.0;
    double digit = 0.0, decade = 0.0;
    SplitTo12356(step, digit, decade);
    step = RoundHalfEven(digit * decade * 4.0) / 4.0;
    if (!(step > 0.0)) return; // a span under 6 dB: no step to snap to
    Left.SetMinMax(min, max);
    Left.SetIncrement(step);
    double newMin = step * (Trunc((FRPeakLevel - 9.0 * step) / step) - 1.0);
    if (AutoScaleAxis(AutoScaleStates.FR, newMin, Left.Minimum()))
        Left.SetMinMax(newMin, newMin + 12.0 * step);
}

void TAutoScaler::AutoScaleIR(ChartAxis& Left) {
    Left.SetMinMax(-IRScale, IRScale);
}

} // namespace kel
