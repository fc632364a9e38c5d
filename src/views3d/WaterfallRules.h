#pragma once
// The waterfall window's rules without widgets: its settings, what each button does to them within its
// limits, the choice of the view type and the hand-shake with the analysis thread's computation, and
// the mouse selection on the picture's axes. No Qt.

#include "views3d/Unit3D.h"

#include <functional>

namespace kel {

// The window's settings (the renderer's ranges among them).
struct WaterfallViewSettings {
    // Decay and energy-storage pictures.
    double FreqMin = 200.0;
    double FreqMax = 15000.0;
    double LevelShift = 0.0;
    double DBPerDivision = 5.0;
    double TimeSpan = 0.005;           // CSD depth, s
    bool AutoTimeSpan = true;          // "auto" (CSD)
    double Cycles = 15.0;              // energy-storage depth, cycles
    int BurstCycles = 5;               // tone burst, 1..100
    bool EQFlat = false;               // "EQ flat" (all three pictures)
    double CSDSmoothingMenu = 1.0 / 6; // "Smoothing", octaves
    // Wavelet spectrogram.
    double WaveletMinFreq = 10.0;
    double WFMaxFreq = 40000.0;
    double WaveletTimeSpan = 0.05;
    int WaveletFFTMode = 2;
    double WaveletDBRange = 30.0;
    double WaveletSmoothing = 1.0;
};

// Each step returns true when the new value was taken (it lay within the button's limits).
// sbLowFRespLt / sbLowFRespRt: FreqMin along 1, 1.5, 2, 3, 5, 7 × 10^k; taken when >= 20 and < FreqMax.
bool StepFreqMin(WaterfallViewSettings& S, bool Up);
// sbHighFRespLt / sbHighFRespRt: FreqMax likewise, a value rounding above 42000 becoming 40000; taken when
// > FreqMin.
bool StepFreqMax(WaterfallViewSettings& S, bool Up);
// sbVUpFResp / sbVDnFResp: LevelShift by one division; taken within -50 .. 50.
bool ShiftLevel(WaterfallViewSettings& S, bool Up);
// sbVComFResp (Up) / sbVExpFResp: DBPerDivision to the next one-digit value; taken within 1 .. 20.
bool StepDBPerDivision(WaterfallViewSettings& S, bool Up);
// sbDepthDecr (Deeper) / sbDepthIncr. CSD (Type 1): "auto" off; the step is 0.05 s from a depth of
// 0.05 s on, 0.005 s from 0.005 s, else 0.0005 s; a shallower depth that would come within 0.1 % of 0 is
// 0.9 of the step instead; twice at once with Shift; taken within 0.0005 .. 0.5 s. Other types: Cycles by
// 2 (5 with Shift), taken within 0 (excluded) .. 100, so the depth never becomes 0.
bool StepDepth(WaterfallViewSettings& S, int Type, bool Deeper, bool Shift);
// seCycles: the burst's cycles, rounded and kept within 1 .. 100.
int BurstCyclesOf(double SpinValue);
// sbWSFMaxup / sbWSFMaxdn: WFMaxFreq to the next one-digit value; taken when > WaveletMinFreq, >= 100
// and <= 40000.
bool StepWaveletMaxFreq(WaterfallViewSettings& S, bool Up);
// sbWSFMinup / sbWSFMinDn: WaveletMinFreq likewise; taken when within 10 .. 40000 and, going up, below
// WFMaxFreq.
bool StepWaveletMinFreq(WaterfallViewSettings& S, bool Up);
// sbWSTimeUp / sbWSTimeDown: WaveletTimeSpan to the next one-digit value, at most 0.4 s, taken above
// 0.0011 s; the transform mode follows (3 above 0.201 s, 2 above 0.101 s, 1 above 0.051 s, else 0).
bool StepWaveletTime(WaterfallViewSettings& S, bool Up);
// sbDBExpand (Up) / sbDBCollapse: WaveletDBRange along 5, 10, 15, 25, 30, 35, 40, 50 dB.
bool StepWaveletDBRange(WaterfallViewSettings& S, bool Up);
// cbSmoothWS item: 1/6, 1/4, 1/2, 1 or 2 octaves (item 3 and any other: 1).
double WaveletSmoothingOfItem(int Item);
// The "Smoothing" menu's items, octaves.
inline constexpr double kCSDSmoothingItems[] = {1.0 / 96, 1.0 / 48, 1.0 / 24, 1.0 / 12, 1.0 / 6, 1.0 / 3};

// The view type and the hand-shake with the computation: the window asks for a new picture after each
// drawing; after a type change the next update draws nothing (the picture of the old type is gone, the
// new one not yet computed).
struct WaterfallHandShake {
    int WaterfallType = 0;      // 0 closed, 1 CSD, 2 energy storage, 3 wavelet
    int SavedWaterfallType = 2; // the type to reopen with
    bool WaterfallTypeChanged = false;

    // The user picks a type: false (nothing changes) when it is the current one.
    bool PickType(int Type);
    // The type is applied (shown): it is the one to reopen with.
    void Applied() {
        if (WaterfallType > 0) SavedWaterfallType = WaterfallType;
    }
    enum class Update { None, Skip, Draw };
    // What a live update does: nothing while hidden or closed; else skip once after a type change, or
    // draw. After Skip and Draw the window asks for a new computation.
    Update OnLiveUpdate(bool Visible);
};

// The mouse on the picture: which axis a point is near, from the renderer's last drawing. Near the
// frequency axis: x between its ends and y from the axis line (15 pixels below the floor's front edge)
// up to 30 pixels above it. Near the depth axis: y between its ends and x from the axis line (15 pixels
// left of the floor's right edge) up to 30 pixels right of it.
struct AxisHitGeometry {
    int FreqX0 = 0, FreqX1 = 0;   // ends of the frequency axis
    T3D::AxisLine FreqLine;       // y = Slope·x + Intercept
    int DepthY0 = 0, DepthY1 = 0; // ends of the depth axis
    T3D::AxisLine DepthLine;
};
bool NearFrequencyAxis(const AxisHitGeometry& G, int X, int Y);
bool NearDepthAxis(const AxisHitGeometry& G, int X, int Y);

// A left click on the picture of Type (1 CSD, 2 energy storage; the wavelet ignores clicks) at (X, Y):
// the selection as the look-ups of the renderer's last drawing give it.
struct SelectionLookUps {
    std::function<AxisLookUp(int PixelY)> TimeAt;
    std::function<AxisLookUp(int PixelY, int FreqIndex)> CyclesAt;
    std::function<AxisLookUp(int PixelX)> FrequencyAt;
};
void SelectAt(WaterfallSelection& Sel, int Type, const AxisHitGeometry& G, const SelectionLookUps& Look,
              int X, int Y);

} // namespace kel
