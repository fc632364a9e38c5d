#pragma once
// What an analysis pass receives from the thread that runs it: the handed-over capture sets, the
// window settings taken at the hand-off, the main window's settings that the passes read, the way to
// prepare the page's display and to learn that the thread is stopping. The session's analysis thread
// (THLThread) implements it; a pass knows nothing else of the session.

#include "dsp/DataArray.h"

namespace kel {

// How a pass ended.
enum class PassEnd {
    Completed,  // results written (or kept); the view update follows
    EndedEarly, // the input did not fit the mode: released at once, no view update
    Abandoned,  // the thread is stopping or the window no longer answers: flags and views untouched
};

// The window and auto-window settings a pass uses.
struct TAnalysisSnapshot {
    double WindowRight = 4.0;    // ms after the 1 ms point of the rotated response
    double WindowLeft = -1.0;    // ms, same origin
    int WindowMode = 1;          // the pass's copy of PassSettings::WindowMode, taken at the hand-off
    double AutoWinValue = 400.0; // Hz: 3000 / window length in ms
    double MinLength = 0.003;    // s: shortest automatic window
    double HeightRatio = 0.1;    // fraction of the peak at which a later sample is a reflection
    double BeforePeak = 0.001;   // s: part of the window before the peak
    bool AutoWindowEnable = false;
    int IRShift = 1; // ms: where the frequency-response pass places the impulse peak
    // Periods of the split frequency that fill the frequency-dependent window, and how fast its low
    // part's smoothing widens (the experimental menu stores 5 x the multiplier it shows).
    double FMSplitFactor = 5.0;
    double FMLowpassFactor = 5.0;
};

class PassContext {
public:
    // The worker's input: copies of the two capture sets (the second only with photo-sync or the
    // calibration station).
    virtual const DataArray& AnalysisData() const = 0;
    virtual const DataArray& AnalysisData2() const = 0;
    // The worker's copy of the window settings; the automatic window writes its edges into it.
    virtual TAnalysisSnapshot& WorkerSnapshot() = 0;
    // PhotosyncActive as it was when the hand-off copied the second channel.
    virtual bool WorkerPhotosync() const = 0;
    // Negate the frequency-response input; show the reference channel's impulse response.
    virtual bool InvertPolarity() const = 0;
    virtual bool ShowRefChannel() const = 0;
    // The pass placed the impulse-response window itself (the view update takes the edges over).
    virtual void SetPendingWindow(bool placed) = 0;

    // The thread was asked to stop.
    virtual bool Terminated() const = 0;
    // Runs PrepareModeDisplay for mode on the window thread and waits; False when the thread was asked
    // to stop or the preparation did not run (the program is closing).
    virtual bool PrepareDisplay(int mode) = 0;

protected:
    ~PassContext() = default;
};

// A mode's pass body.
using ModePassFn = PassEnd (*)(PassContext& Thread);

} // namespace kel
