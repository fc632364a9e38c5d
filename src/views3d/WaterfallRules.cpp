/*
 * Works out what a button press or mouse click does to the waterfall state passed in. A step
 * function computes a candidate value, tests it and stores it only on success, so false means the
 * stepped value is unchanged; because the tests negate the accepted range, a NaN candidate fails
 * too. PickType raises a flag that a later OnLiveUpdate consumes. SelectAt builds on the two axis
 * hit tests and keeps its progress in the selection between clicks.
 */
#include "views3d/WaterfallRules.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kel {

bool StepFreqMin(WaterfallViewSettings& S, bool Up) {
    const double f = Up ? NextUp152357ByDigit(S.FreqMin) : NextDown152357ByDigit(S.FreqMin);
    if (!(f >= 20.0 && f < S.FreqMax)) return false;
    S.FreqMin = f;
    return true;
}

bool StepFreqMax(WaterfallViewSettings& S, bool Up) {
    double f = Up ? NextUp152357ByDigit(S.FreqMax) : NextDown152357ByDigit(S.FreqMax);
    // From 30000 a step up gives 50000, which becomes 40000; from 40000 it lands on 40000 again
    // and still counts as taken.
    if (RoundHalfEven(f) > 42000.0) f = 40000.0;
    if (!(f > S.FreqMin)) return false;
    S.FreqMax = f;
    return true;
}

bool ShiftLevel(WaterfallViewSettings& S, bool Up) {
    const double v = S.LevelShift + (Up ? S.DBPerDivision : -S.DBPerDivision);
    if (!(v >= -50.0 && v <= 50.0)) return false;
    S.LevelShift = v;
    return true;
}

bool StepDBPerDivision(WaterfallViewSettings& S, bool Up) {
    // The 0.001 moves the value off its present digit, so the snap goes on to the next one: 5
    // becomes 5.001 and then 6.
    const double v =
        Up ? SnapToDigit(true, S.DBPerDivision + 0.001) : SnapToDigit(false, S.DBPerDivision - 0.001);
    if (!(v >= 1.0 && v <= 20.0)) return false;
    S.DBPerDivision = v;
    return true;
}

bool StepDepth(WaterfallViewSettings& S, int Type, bool Deeper, bool Shift) {
    if (Type == kWaterfallCsd) {
        // Runs before the range test, so "auto" stays off even when the step is refused.
        S.AutoTimeSpan = false;
        double t = S.TimeSpan;
        for (int n = 0; n < (Shift ? 2 : 1); ++n) {
            // Chosen afresh on each pass, so the two steps of a Shift click can differ in size.
            const double step = t >= 0.05 ? 0.05 : t >= 0.005 ? 0.005 : 0.0005;
            if (Deeper) {
                t += step;
            } else {
                t -= step;
                // Going down from 0.05 leaves 0, which becomes 0.045; a second pass then uses the
                // 0.005 step and gives 0.04. The factor 0.999 lets a remainder of one full step
                // survive rounding error.
                if (step * 0.999 > t) t = 0.9 * step;
            }
        }
        if (!(t >= 0.0005 && t <= 0.5)) return false;
        S.TimeSpan = t;
        return true;
    }
    const double c = S.Cycles + (Deeper ? 1.0 : -1.0) * (Shift ? 5.0 : 2.0);
    if (!(c > 0.0 && c <= 100.0)) return false;
    S.Cycles = c;
    return true;
}

int BurstCyclesOf(double SpinValue) {
    // Must come before the cast, since converting NaN to int is undefined.
    if (!std::isfinite(SpinValue)) return 5;
    return static_cast<int>(RoundHalfEven(std::clamp(SpinValue, 1.0, 100.0)));
}

bool StepWaveletMaxFreq(WaterfallViewSettings& S, bool Up) {
    const double f = Up ? SnapToDigit(true, S.WFMaxFreq + 0.001) : SnapToDigit(false, S.WFMaxFreq - 0.001);
    if (!(f > S.WaveletMinFreq && f >= 100.0 && f <= 40000.0)) return false;
    S.WFMaxFreq = f;
    return true;
}

bool StepWaveletMinFreq(WaterfallViewSettings& S, bool Up) {
    const double f =
        Up ? SnapToDigit(true, S.WaveletMinFreq + 0.001) : SnapToDigit(false, S.WaveletMinFreq - 0.001);
    if (!(f <= 40000.0 && f >= 10.0)) return false;
    // Tested only going up, so a step down is still possible when the minimum is not below
    // WFMaxFreq.
    if (Up && !(f < S.WFMaxFreq)) return false;
    S.WaveletMinFreq = f;
    return true;
}

bool StepWaveletTime(WaterfallViewSettings& S, bool Up) {
    double t =
        Up ? SnapToDigit(true, S.WaveletTimeSpan + 0.0001) : SnapToDigit(false, S.WaveletTimeSpan - 0.0001);
    t = std::min(t, 0.4);
    if (!(t > 0.0011)) return false;
    S.WaveletTimeSpan = t;
    // The thresholds sit just above the one-digit values, so 0.2 s still gives mode 2 and 0.3 s
    // gives mode 3.
    S.WaveletFFTMode = t > 0.201 ? 3 : t > 0.101 ? 2 : t > 0.051 ? 1 : 0;
    return true;
}

bool StepWaveletDBRange(WaterfallViewSettings& S, bool Up) {
    static constexpr std::array<double, 8> kSteps{5, 10, 15, 25, 30, 35, 40, 50};
    // Exact comparison: a range that is not in the table cannot be stepped either way.
    const auto at = std::find(kSteps.begin(), kSteps.end(), S.WaveletDBRange);
    if (at == kSteps.end()) return false;
    if (Up ? at + 1 == kSteps.end() : at == kSteps.begin()) return false;
    S.WaveletDBRange = Up ? *(at + 1) : *(at - 1);
    return true;
}

double WaveletSmoothingOfItem(int Item) {
    switch (Item) {
    case 0:
        return 1.0 / 6;
    case 1:
        return 1.0 / 4;
    case 2:
        return 1.0 / 2;
    case 4:
        return 2.0;
    default:
        return 1.0;
    }
}

bool WaterfallHandShake::PickType(int Type) {
    if (Type == WaterfallType) return false;
    WaterfallTypeChanged = true;
    WaterfallType = Type;
    return true;
}

WaterfallHandShake::Update WaterfallHandShake::OnLiveUpdate(bool Visible) {
    // Returns before the flag is read, so a pending skip waits until the picture is visible with a
    // type above 0.
    if (!Visible || WaterfallType <= 0) return Update::None;
    if (WaterfallTypeChanged) {
        WaterfallTypeChanged = false;
        return Update::Skip;
    }
    return Update::Draw;
}

bool NearFrequencyAxis(const AxisHitGeometry& G, int X, int Y) {
    // The axis ends may come in either order.
    if (X < std::min(G.FreqX0, G.FreqX1) || X > std::max(G.FreqX0, G.FreqX1)) return false;
    const double line = G.FreqLine.Slope * X + G.FreqLine.Intercept;
    return Y <= line && Y >= line - 30.0;
}

bool NearDepthAxis(const AxisHitGeometry& G, int X, int Y) {
    if (Y < std::min(G.DepthY0, G.DepthY1) || Y > std::max(G.DepthY0, G.DepthY1)) return false;
    // A level line has no single x for a given y, and the inversion below would divide by zero.
    if (G.DepthLine.Slope == 0.0) return false;
    const double line = (Y - G.DepthLine.Intercept) / G.DepthLine.Slope;
    return X >= line && X <= line + 30.0;
}

void SelectAt(WaterfallSelection& Sel, int Type, const AxisHitGeometry& G, const SelectionLookUps& Look,
              int X, int Y) {
    if (Type == kWaterfallEnergyStorage) {
        if (NearFrequencyAxis(G, X, Y)) {
            Sel.SelectedFreqIndex = Look.FrequencyAt(X).Index;
            Sel.FreqSelected = true;
            // Cycles are looked up for one frequency, so a new frequency drops the old choice.
            Sel.CyclesSelected = false;
        } else if (NearDepthAxis(G, X, Y) && Sel.FreqSelected) {
            const AxisLookUp c = Look.CyclesAt(Y, Sel.SelectedFreqIndex);
            // A failed look-up keeps the earlier selection.
            if (c.Index < 0) return;
            Sel.SelectedCyclesIndex = c.Index;
            Sel.CyclesSelected = true;
        } else {
            // Also reached by a click on the depth axis while no frequency is selected.
            Sel.FreqSelected = false;
            Sel.CyclesSelected = false;
        }
        return;
    }
    if (Type != kWaterfallCsd) return;
    // The order is reversed here: the slice comes first, and the frequency axis counts only once a
    // slice is selected.
    if (NearDepthAxis(G, X, Y)) {
        Sel.SelectedSliceIndex = Look.TimeAt(Y).Index;
        Sel.SliceSelected = true;
    } else if (NearFrequencyAxis(G, X, Y) && Sel.SliceSelected) {
        // The index is recorded, so the marks show the frequency picked here.
        const AxisLookUp f = Look.FrequencyAt(X);
        if (f.Index < 1) return;
        Sel.SelectedFreqIndex = f.Index;
        Sel.FreqSelected = true;
    } else {
        Sel.SliceSelected = false;
        Sel.FreqSelected = false;
    }
}

} // namespace kel
