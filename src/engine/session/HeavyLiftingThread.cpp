#include "engine/session/HeavyLiftingThread.h"

#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"
#include "engine/AudioWindowHooks.h"
#include "engine/EngineHost.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/FrequencyResponsePass.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/ModePasses.h"
#include "engine/analysis/WaterfallLink.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/RateSetup.h"
#include "engine/streaming/WaveStreaming.h"

#include <array>
#include <chrono>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <string>
#include <utility>

namespace kel {

namespace {

std::atomic<ViewSink*> gSink{nullptr};
// The idle worker's longest wait: it bounds the delay for a caller that gives the worker input without
// the hand-off (the tests' direct runs); everything in the program posts WorkerWake.
constexpr std::chrono::milliseconds IdleWaitLimit(50);

std::mutex gModeMutex;
std::array<ModePassFn, 6> gModePasses{nullptr, nullptr, FrequencyResponsePass, nullptr, nullptr, nullptr};

ModePassFn ModePassFor(int mode) {
    if (mode < 0 || mode >= static_cast<int>(gModePasses.size())) return nullptr;
    std::lock_guard lock(gModeMutex);
    return gModePasses[static_cast<std::size_t>(mode)];
}

void ResetDeadman() {
    if (ViewSink* s = gSink.load()) s->resetDeadman();
}

} // namespace

void SetViewSink(ViewSink* sink) {
    gSink.store(sink);
}

ViewSink* GetViewSink() {
    return gSink.load();
}

bool BeginLiveViewUpdate(bool paused) {
    WorkerState& w = Worker();
    w.WorkerIdle.store(true, std::memory_order_release);
    if (IsClosing() || Streams().AudioStopped.load()) return false;
    w.SkipAnalysis.store(paused);
    Analysis().WorkerSmoothOctaves.store(CurrentGrid()->SmoothOctaves);
    ResetDeadman();
    if (paused) return false;
    if (w.PendingWindow.exchange(false)) {
        w.LiveSnapshot.WindowRight = w.WorkerSnapshot.WindowRight;
        w.LiveSnapshot.WindowLeft = w.WorkerSnapshot.WindowLeft;
        w.LiveSnapshot.AutoWinValue = w.WorkerSnapshot.AutoWinValue;
    }
    // The pass's result is the last one published; a result of another mode (the page changed while
    // the pass ran) is not drawn.
    const auto last = EngineResults().Last();
    return last && last->Mode == Playback().MeasMode.load();
}

void SetModePass(int Mode, ModePassFn Fn) {
    if (Mode < 0 || Mode >= static_cast<int>(gModePasses.size())) return;
    std::lock_guard lock(gModeMutex);
    gModePasses[static_cast<std::size_t>(Mode)] = Fn;
}

void InstallModePasses() {
    SetModePass(0, SpectrumModePass);
    SetModePass(1, ScopeModePass);
    SetModePass(3, DistortionModePass);
    SetModePass(4, EnergyTimeModePass);
    SetModePass(5, BassDecayModePass);
}

// --- THLThread ----------------------------------------------------------------------------------------

THLThread::THLThread(bool CreateSuspended) : worker_(Worker()) {
    if (!CreateSuspended) Resume();
}

THLThread::~THLThread() {
    Terminate();
    WaitFor();
}

void THLThread::Resume() {
    if (started_.exchange(true)) return;
    thread_ = std::thread([this] { Execute(); });
}

bool THLThread::Suspended() const {
    return !started_.load();
}

void THLThread::Terminate() {
    terminated_.store(true);
    worker_.WorkerWake.Post();
}

bool THLThread::Terminated() const {
    return terminated_.load();
}

const DataArray& THLThread::AnalysisData() const {
    return worker_.AnalysisData;
}

const DataArray& THLThread::AnalysisData2() const {
    return worker_.AnalysisData2;
}

TAnalysisSnapshot& THLThread::WorkerSnapshot() {
    return worker_.WorkerSnapshot;
}

bool THLThread::WorkerPhotosync() const {
    return worker_.WorkerPhotosync.load();
}

bool THLThread::InvertPolarity() const {
    return worker_.InvertPolarity.load();
}

bool THLThread::ShowRefChannel() const {
    return worker_.ShowRefChannel.load();
}

void THLThread::SetPendingWindow(bool placed) {
    worker_.PendingWindow.store(placed);
}

void THLThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void THLThread::Execute() {
    pthread_setname_np(pthread_self(), "kel-analysis"); // names the thread in top, perf and /proc
    for (;;) {
        // Idle: WorkerIdle set, or the input handed over last was already analysed (a pass whose view
        // update did not run because the program is closing). The hand-off and the stop request post
        // WorkerWake after their last write, so the thread sleeps until then.
        for (;;) {
            const std::uint32_t epoch = worker_.WorkerWake.Epoch();
            if (!worker_.WorkerIdle.load(std::memory_order_acquire) &&
                worker_.HandOffSerial.load(std::memory_order_acquire) != lastSerial_)
                break;
            worker_.WorkerWake.WaitFor(epoch, IdleWaitLimit);
            if (Terminated()) {
                worker_.HLThreadEnded.store(true);
                return;
            }
        }
        if (Terminated()) {
            worker_.HLThreadEnded.store(true);
            return;
        }
        lastSerial_ = worker_.HandOffSerial.load(std::memory_order_acquire);
        try {
            AnalysisPass();
        } catch (const std::exception& e) {
            // A pass that fails must not hold the worker: report and release it like an early end.
            ReportEngineNotice(EngineNotice::AnalysisFailed, e.what());
            FinishPass(PassEnd::EndedEarly);
        }
    }
}

bool THLThread::PrepareDisplay(int mode) {
    if (Terminated()) return false;
    Analysis().PrepMode.store(mode);
    bool ran = false;
    InvokeOnGuiAndWait([&ran] {
        PrepareModeDisplay();
        ran = true;
    });
    return ran && !Terminated();
}

PassEnd THLThread::AnalysisPass() {
    PassEnd end = PassEnd::Completed;
    if (!worker_.SkipAnalysis.load()) {
        const int mode = static_cast<int>(Playback().MeasMode.load());
        if (worker_.AxisRebuildRequested.exchange(false)) Analysis().PreparedSmoothOctaves.store(-1.0);
        // A set begun before the page changed holds the other page's stimulus: a page that measures
        // the response to its own stimulus skips it rather than analyse it as its own. The spectrum
        // and the scope show whatever is heard, live, as the level meter does.
        const bool ownStimulus = mode >= 2;
        if (ownStimulus && Capture().BeganUnderAnotherMode(Analysis().WorkerCaptureStart.load()))
            end = PassEnd::EndedEarly;
        else if (ModePassFn fn = ModePassFor(mode))
            end = fn(*this);
    }
    FinishPass(end);
    return end;
}

void THLThread::FinishPass(PassEnd end) {
    UpdateRate([](RateConfig& c) { c.SampleRateF = static_cast<double>(c.SampleRate); });
    if (end == PassEnd::Abandoned || Terminated()) {
        ResetDeadman();
        return;
    }
    if (end == PassEnd::EndedEarly) {
        // The watchdog is told first: whoever sees the worker idle sees the whole pass finished.
        ResetDeadman();
        worker_.WorkerBusy.store(false, std::memory_order_release);
        worker_.WorkerIdle.store(true, std::memory_order_release);
        return;
    }
    worker_.WorkerBusy.store(false, std::memory_order_release);
    InvokeOnGuiAndWait([] {
        if (ViewSink* s = gSink.load())
            s->passFinished();
        else
            BeginLiveViewUpdate(false);
    });
}

void StartAnalysisThread() {
    WorkerState& w = Worker();
    if (w.HLThread) return;
    w.HLThreadEnded.store(false);
    w.HLThread = std::make_unique<THLThread>(true);
}

void RequestAnalysisThreadStop() {
    WorkerState& w = Worker();
    if (w.HLThread) w.HLThread->Terminate();
    w.WorkerIdle.store(true, std::memory_order_release);
}

void StopAnalysisThread() {
    RequestAnalysisThreadStop();
    WorkerState& w = Worker();
    if (!w.HLThread) return;
    w.HLThread->WaitFor();
    w.HLThread.reset();
}

// --- the hand-off ---------------------------------------------------------------------------------------

bool HandOffCaptureSet() {
    WorkerState& w = Worker();
    if (!Capture().CaptureSetReady.load(std::memory_order_acquire) ||
        !w.WorkerIdle.load(std::memory_order_acquire))
        return false;
    w.WorkerBusy.store(true, std::memory_order_release);
    const int length = CurrentRate()->CaptureLength;
    const bool photosync = Capture().PhotosyncActive.load();
    const bool second = photosync || Devices().IsCalStationOnUutHF();
    w.AnalysisData.resize(static_cast<std::size_t>(length));
    if (second) w.AnalysisData2.resize(static_cast<std::size_t>(length));

    if (Capture().CaptureSet.size() != w.AnalysisData.size()) {
        // The capture length changed while the set was collected: drop it and collect anew.
        Capture().CollectionRestartRequested.store(true, std::memory_order_release);
        Capture().CaptureSetReady.store(false, std::memory_order_release);
        Capture().CaptureTaken.store(true, std::memory_order_release);
        w.WorkerBusy.store(false, std::memory_order_release);
        return true;
    }
    std::copy(Capture().CaptureSet.begin(), Capture().CaptureSet.end(), w.AnalysisData.begin());
    if (second) {
        // A second channel left from another capture length is not copied (it would be read past its
        // end); the pass then finds no usable reference.
        if (Capture().CaptureSet2.size() == w.AnalysisData2.size())
            std::copy(Capture().CaptureSet2.begin(), Capture().CaptureSet2.end(), w.AnalysisData2.begin());
        else
            w.AnalysisData2.clear();
    }
    // Read with the set, before it is given back: the capture thread writes the next set's start then.
    Analysis().WorkerCaptureStart.store(Capture().CaptureSetStart);
    Capture().CaptureSetReady.store(false, std::memory_order_release);
    Capture().CaptureTaken.store(true, std::memory_order_release);
    Analysis().WorkerSmoothOctaves.store(CurrentGrid()->SmoothOctaves);

    if (!Devices().Is96kMic.load() && !Capture().ChannelCheckPending.load() &&
        !Capture().ChannelsDiffer.load() && !w.SoundPanelAdviceShown.load()) {
        w.SoundPanelAdviceShown.store(true);
        if (const auto& advise = AudioWindow().ShowSoundPanelAdvice) advise();
    }

    if (w.HLThread && w.HLThread->Suspended()) w.HLThread->Resume();

    w.WorkerSnapshot = w.LiveSnapshot;
    // The window mode has one value, which the capture thread reads as well.
    w.WorkerSnapshot.WindowMode = Capture().CurrentPassSettings().WindowMode;
    w.WorkerPhotosync.store(photosync);
    w.PendingWindow.store(false);
    w.HandOffSerial.fetch_add(1, std::memory_order_release);
    w.WorkerIdle.store(false, std::memory_order_release);
    w.WorkerWake.Post();
    return true;
}

} // namespace kel
