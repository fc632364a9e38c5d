#pragma once
// Vertical auto-scaling of the live charts. Each scaled quantity keeps a small hysteresis state, so
// that an axis moves only after several passes in a row asked for a change in the same direction
// (separate counts for growing and shrinking); the move then goes to the first value of that run.
// Window thread only.

#include <functional>

namespace kel {

class ChartAxis;

struct TAutoScaleState {
    double Candidate = 0.0;   // the value first asked for in the current run
    int Count = 0;            // passes of the current run
    int DownLimit = 0;        // passes needed (exceeded) to move to a value not above the current one
    int UpLimit = 0;          // the same for a value above it
    bool IsInputGain = false; // the input gain goes on while the mouse is over a chart
};

// The five states with their limits.
struct TAutoScaleStates {
    TAutoScaleState Scope{0.0, 0, 4, 3};
    TAutoScaleState Spectrum{0.0, 0, 4, 3};
    TAutoScaleState FR{0.0, 0, 4, 3};
    TAutoScaleState Distortion{0.0, 0, 2, 1};
    TAutoScaleState InputGain{0.0, 0, 1, 3, true};
};

inline constexpr double NoLevel = -1e15;
// The impulse response is drawn normalised: -IRScale .. +IRScale.
inline constexpr double IRScale = 1.0;

// The auto-scalers of one set of live views: their hysteresis states, the levels the live view update
// leaves for them and whether the mouse is over a chart. The live views own one (TLiveViews::Scaler).
// Window thread only.
class TAutoScaler {
public:
    TAutoScaleStates AutoScaleStates;
    // The mouse is over a chart: every axis but the input gain keeps still (the chart readout sets it).
    bool ChartHover = false;
    // Levels the auto-scalers read, written by the live view update; below NoLevel: none measured.
    double ScopePeakLevel = -1e20;
    double RTAPeakLevel = -1e20;
    double TracePeakLevel = -1e20;
    double FRPeakLevel = -1e20;
    // Refreshes the source prompt after an axis settled or moved (may be empty).
    std::function<void()> AutoScalePromptHook;

    // True when the axis is to move; NewValue then holds the value to move to.
    bool AutoScaleAxis(TAutoScaleState& State, double& NewValue, double Current);

    // The chart scalers: each reads its level, computes the candidate, asks AutoScaleAxis and moves the
    // axis when it agrees. SweepFound gates the distortion and frequency-response scalers.
    void AutoScaleScope(ChartAxis& Left);
    void AutoScaleRTA(ChartAxis& Left);
    void AutoScaleFFT(ChartAxis& Left);
    // DistortionPeak: the peak level of the weakest distortion trace shown on the left axis (below
    // -1e15: none). The axis keeps at least the top two divisions below that peak on the chart, taking the
    // next 1-2-5 step (up to 10 dB) when the fundamental's placement alone would put the harmonics below it.
    void AutoScaleDistortion(ChartAxis& Left, bool SweepFound, double DistortionPeak = -1e20);
    void AutoScaleFR(ChartAxis& Left, bool SweepFound);
    static void AutoScaleIR(ChartAxis& Left);

private:
    void RefreshPrompt();
    void ScaleDbAxis(ChartAxis& Left, TAutoScaleState& State, double Level);
};

} // namespace kel
