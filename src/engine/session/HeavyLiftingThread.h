#pragma once
// The hinge between capture, analysis and the views. A 5 ms tick on the window thread
// (EngineFacade::ServiceTimerTimer) hands each complete capture set and a snapshot of the window settings to
// the analysis thread (THLThread), whose loop runs one pass per hand-off (AnalysisPass) and then lets the
// window thread redraw the views (ViewSink::passFinished, run synchronised).
//
// No lock on this road: the hand-off rests on flags, each written by one side at a time.
//  - The capture thread owns CaptureSet while CaptureTaken is set and publishes it with
//    CaptureSetReady; the window thread copies it and gives it back with CaptureTaken.
//  - The window thread owns the worker's input (AnalysisData, AnalysisData2, WorkerSnapshot,
//    WorkerSmoothOctaves) while WorkerIdle is set, and gives it away by clearing WorkerIdle as the last
//    write of a hand-off (release; the worker reads it with acquire).
//  - At the end of a pass the worker clears WorkerBusy and asks for the view update, whose first step
//    (BeginLiveViewUpdate) sets WorkerIdle again. The worker never sets WorkerIdle itself after a
//    completed pass: a tick that came between the two would otherwise hand over a set that the view
//    update then throws away, together with the window edges the pass found.
//  - A pass that ends early (a capture of the wrong length, a short second channel) releases the
//    worker at once without a view update, so that it neither repeats the pass nor keeps WorkerBusy.

#include "dsp/DataArray.h"
#include "engine/analysis/PassContext.h"
#include "engine/streaming/WakeSignal.h"

#include <atomic>
#include <memory>
#include <thread>

namespace kel {

// --- the view update --------------------------------------------------------------------------------
// What the window does after each completed pass. passFinished runs on the window thread through
// EngineHost::invokeAndWait while the worker waits; it must begin with BeginLiveViewUpdate.
// resetDeadman may run on any thread and only sets the no-data watchdog's count to 0.
class ViewSink {
public:
    virtual ~ViewSink() = default;
    virtual void passFinished() = 0;
    virtual void resetDeadman() {}
};
// The installed sink; without one, passFinished does only BeginLiveViewUpdate(false).
void SetViewSink(ViewSink* sink);
ViewSink* GetViewSink();

// The engine's share of the live view update, in order: WorkerIdle := True; when the program is closing
// or the streams are stopped, nothing else (returns False); SkipAnalysis := paused; WorkerSmoothOctaves
// := SmoothOctaves; the watchdog count := 0; when not paused and PendingWindow is set, the worker's
// window edges and AutoWinValue go into LiveSnapshot and PendingWindow clears. Returns True when the
// pass's results are to be drawn: not paused and the pass ran in the current MeasMode.
bool BeginLiveViewUpdate(bool paused);

// --- the analysis thread -----------------------------------------------------------------------------
struct WorkerState;

// The analysis thread of a session: it serves the hand-off of the session that is current when it is
// created, and gives its passes that session's input through PassContext.
class THLThread final : public PassContext {
public:
    // A suspended thread starts at the first Resume.
    explicit THLThread(bool CreateSuspended);
    ~THLThread(); // terminates and joins
    THLThread(const THLThread&) = delete;
    THLThread& operator=(const THLThread&) = delete;

    void Resume();
    bool Suspended() const;
    void Terminate();
    bool Terminated() const override;
    // Joins a started thread (returns at once for one that never started).
    void WaitFor();

    // One pass over AnalysisData for the current MeasMode (public for the tests and the benchmark,
    // which run passes on their own thread).
    PassEnd AnalysisPass();

    bool PrepareDisplay(int mode) override;

    const DataArray& AnalysisData() const override;
    const DataArray& AnalysisData2() const override;
    TAnalysisSnapshot& WorkerSnapshot() override;
    bool WorkerPhotosync() const override;
    bool InvertPolarity() const override;
    bool ShowRefChannel() const override;
    void SetPendingWindow(bool placed) override;

private:
    void Execute();
    void FinishPass(PassEnd end);

    WorkerState& worker_;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> terminated_{false};
    unsigned lastSerial_ = 0;
};

// --- the hand-off -------------------------------------------------------------------------------------
// The hand-off and the analysis worker, a member of the measurement session; each member says which thread
// writes it.
struct WorkerState {
    // Posted after every write that may end the idle worker's wait (the hand-off, the stop request).
    WakeSignal WorkerWake;
    // The worker has no pass to run; its input may be overwritten (see the rules above).
    std::atomic<bool> WorkerIdle{true};
    // A pass is pending or running (the save commands wait for it to clear).
    std::atomic<bool> WorkerBusy{false};
    // Re-entry guard of ServiceTimerTimer (a modal box inside it runs a nested event loop).
    std::atomic<bool> ServiceTimerBusy{false};
    // The next passes compute nothing (measurement paused); copied from IsPaused by the view update.
    std::atomic<bool> SkipAnalysis{false};
    // The pass placed the impulse-response window itself (analysis thread); the view update takes the
    // edges over and clears it (window thread).
    std::atomic<bool> PendingWindow{false};
    // The analysis thread has left its loop (analysis thread).
    std::atomic<bool> HLThreadEnded{false};
    // The sound-panel advice was shown in this run (window thread).
    std::atomic<bool> SoundPanelAdviceShown{false};
    // Rebuild the display axis at the next pass (set by the page change, taken by the pass).
    std::atomic<bool> AxisRebuildRequested{false};

    // Settings of the main window that the passes read (window thread).
    std::atomic<bool> InvertPolarity{false}; // negate the frequency-response input
    std::atomic<bool> ShowRefChannel{false}; // show the reference channel's impulse response

    // The record the window's controls write (window thread only).
    TAnalysisSnapshot LiveSnapshot;
    // The worker's copy: written by the hand-off, then read (and, by the automatic window, written) by
    // the pass; the view update reads it back.
    TAnalysisSnapshot WorkerSnapshot;
    // PhotosyncActive as it was when the hand-off copied the second channel.
    std::atomic<bool> WorkerPhotosync{false};

    // The worker's input: copies of the two capture sets.
    DataArray AnalysisData;
    DataArray AnalysisData2;
    // Counts hand-offs, so that the worker runs each handed-over input once (window thread).
    std::atomic<unsigned> HandOffSerial{0};

    // The session's analysis thread (window thread only).
    std::unique_ptr<THLThread> HLThread;
};

// The state of the current measurement session.
WorkerState& Worker();

// Installs a mode's pass body. Mode 2 (frequency response) is built in; the other pages install theirs.
void SetModePass(int Mode, ModePassFn Fn);
// Installs the five page bodies of ModePasses.h (once at start-up).
void InstallModePasses();

// Creates the thread suspended (the first hand-off starts it).
void StartAnalysisThread();
// Asks the thread to end and releases its idle loop (the close request). A running pass completes
// without touching the flags or the views.
void RequestAnalysisThreadStop();
// RequestAnalysisThreadStop, then joins and frees the thread. The host must already refuse blocking
// calls (the program is closing), or a pass waiting in a synchronised call would never return.
void StopAnalysisThread();

// --- the hand-off ---------------------------------------------------------------------------------------
// The hand-off step of the service tick (EngineFacade::ServiceTimerTimer): when a capture set waits and
// the worker is idle, hands it over (or drops a set of the wrong length). The first set handed over in a
// run of a microphone whose channels agree asks the window to show the sound-panel advice
// (AudioWindowHooks::ShowSoundPanelAdvice). True when a set was taken or dropped. Window thread only.
bool HandOffCaptureSet();

} // namespace kel
