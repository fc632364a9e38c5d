#include "engine/session/HeavyLiftingThread.h"

#include "dsp/ErrorReporter.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/PeakSearchFlags.h"
#include "dsp/RateConfig.h"
#include "engine/EngineHost.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/FrequencyResponsePass.h"
#include "engine/analysis/ModeDisplay.h"
#include "engine/analysis/WaterfallLink.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/EngineSettings.h"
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

const char* const SoundPanelAdviceText =
    "Your system sound control panel settings might not be correct for using Kelvora!\r\n"
    "\r\n"
    "Please leave this message on the screen until you have made the proper settings.\r\n"
    "The sound control panel has been opened.  In this panel:\r\n"
    "\r\n"
    "  * Choose the \"Recording\" tab.\r\n"
    "  * Click on \"Kelvora\", then the \"Properties\" button.\r\n"
    "  * Choose the \"Advanced\" tab.\r\n"
    "  * Change the default format to: \"2 channel, 16 bit, 48000 Hz (DVD Quality)\"\r\n"
    "  * Click on the \"Apply\" button, and then the \"OK\" button(s), until the control panel is gone.\r\n"
    "  * Disconnect the Kelvora for a few seconds and then plug it back into the SAME USB connector.\r\n"
    "\r\n"
    "...THEN close this message box!";

namespace {

std::atomic<ViewSink*> gSink{nullptr};
// The idle worker's longest wait: it bounds the delay for a caller that gives the worker input without
// the hand-off (the tests' direct runs); everything in the program posts WorkerWake.
constexpr std::chrono::milliseconds IdleWaitLimit(50);
// Counts hand-offs, so that the worker runs each handed-over input once.
std::atomic<unsigned> gHandOffSerial{0};

std::mutex gModeMutex;
std::array<ModePassFn, 6> gModePasses{nullptr, nullptr, FrequencyResponsePass, nullptr, nullptr, nullptr};

ModePassFn ModePassFor(int mode) {
    if (mode < 0 || mode >= static_cast<int>(gModePasses.size())) return nullptr;
    std::lock_guard lock(gModeMutex);
    return gModePasses[static_cast<std::size_t>(mode)];
}

ServiceTimerLinks& Links() {
    static ServiceTimerLinks links = DefaultServiceTimerLinks();
    return links;
}

bool Read(const std::atomic<bool>* flag) {
    return flag && flag->load();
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
    WorkerIdle.store(true, std::memory_order_release);
    if (IsClosing() || AudioStopped.load()) return false;
    SkipAnalysis.store(paused);
    Analysis().WorkerSmoothOctaves.store(SmoothOctaves.load());
    ResetDeadman();
    if (paused) return false;
    if (PendingWindow.exchange(false)) {
        LiveSnapshot.WindowRight = WorkerSnapshot.WindowRight;
        LiveSnapshot.WindowLeft = WorkerSnapshot.WindowLeft;
        LiveSnapshot.AutoWinValue = WorkerSnapshot.AutoWinValue;
    }
    // The pass's result is the last one published; a result of another mode (the page changed while
    // the pass ran) is not drawn.
    const auto last = EngineResults().Last();
    return last && static_cast<int>(last->Mode) == MeasMode.load();
}

void SetModePass(int Mode, ModePassFn Fn) {
    if (Mode < 0 || Mode >= static_cast<int>(gModePasses.size())) return;
    std::lock_guard lock(gModeMutex);
    gModePasses[static_cast<std::size_t>(Mode)] = Fn;
}

// --- THLThread ----------------------------------------------------------------------------------------

THLThread::THLThread(bool CreateSuspended) {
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
    WorkerWake.Post();
}

bool THLThread::Terminated() const {
    return terminated_.load();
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
            const std::uint32_t epoch = WorkerWake.Epoch();
            if (!WorkerIdle.load(std::memory_order_acquire) &&
                gHandOffSerial.load(std::memory_order_acquire) != lastSerial_)
                break;
            WorkerWake.WaitFor(epoch, IdleWaitLimit);
            if (Terminated()) {
                HLThreadEnded.store(true);
                return;
            }
        }
        if (Terminated()) {
            HLThreadEnded.store(true);
            return;
        }
        lastSerial_ = gHandOffSerial.load(std::memory_order_acquire);
        try {
            AnalysisPass();
        } catch (const std::exception& e) {
            // A pass that fails must not hold the worker: report and release it like an early end.
            ReportMessage(std::string("Analysis error: ") + e.what());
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
    if (!SkipAnalysis.load()) {
        Analysis().WorkerBurstCycles.store(Analysis().BurstCycles.load());
        const int mode = MeasMode.load();
        if (AxisRebuildRequested.exchange(false)) Analysis().PreparedSmoothOctaves.store(-1.0);
        if (ModePassFn fn = ModePassFor(mode)) end = fn(*this);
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
        WorkerBusy.store(false, std::memory_order_release);
        WorkerIdle.store(true, std::memory_order_release);
        ResetDeadman();
        return;
    }
    WorkerBusy.store(false, std::memory_order_release);
    InvokeOnGuiAndWait([] {
        if (ViewSink* s = gSink.load())
            s->passFinished();
        else
            BeginLiveViewUpdate(false);
    });
}

void StartAnalysisThread() {
    if (HLThread) return;
    HLThreadEnded.store(false);
    HLThread = std::make_unique<THLThread>(true);
}

void RequestAnalysisThreadStop() {
    if (HLThread) HLThread->Terminate();
    WorkerIdle.store(true, std::memory_order_release);
}

void StopAnalysisThread() {
    RequestAnalysisThreadStop();
    if (!HLThread) return;
    HLThread->WaitFor();
    HLThread.reset();
}

// --- the service tick ----------------------------------------------------------------------------------

ServiceTimerLinks DefaultServiceTimerLinks() {
    ServiceTimerLinks l;
    l.RestartRequested = &RestartRequested;
    l.StopRequested = &StopRequested;
    l.RestartAudioChain = [] { RestartAudioChain(); };
    return l;
}

void SetServiceTimerLinks(ServiceTimerLinks l) {
    Links() = std::move(l);
}

bool HandOffCaptureSet() {
    if (!Capture().CaptureSetReady.load(std::memory_order_acquire) ||
        !WorkerIdle.load(std::memory_order_acquire))
        return false;
    WorkerBusy.store(true, std::memory_order_release);
    const int length = CurrentRate()->CaptureLength;
    const bool photosync = PhotosyncActive.load();
    const bool second = photosync || Devices().IsCalStationOnUutHF();
    AnalysisData.resize(static_cast<std::size_t>(length));
    if (second) AnalysisData2.resize(static_cast<std::size_t>(length));

    if (Capture().CaptureSet.size() != AnalysisData.size()) {
        // The capture length changed while the set was collected: drop it and collect anew.
        Capture().CollectionRestartRequested.store(true, std::memory_order_release);
        Capture().CaptureSetReady.store(false, std::memory_order_release);
        Capture().CaptureTaken.store(true, std::memory_order_release);
        WorkerBusy.store(false, std::memory_order_release);
        return true;
    }
    std::copy(Capture().CaptureSet.begin(), Capture().CaptureSet.end(), AnalysisData.begin());
    if (second) {
        // A second channel left from another capture length is not copied (it would be read past its
        // end); the pass then finds no usable reference.
        if (Capture().CaptureSet2.size() == AnalysisData2.size())
            std::copy(Capture().CaptureSet2.begin(), Capture().CaptureSet2.end(), AnalysisData2.begin());
        else
            AnalysisData2.clear();
    }
    Capture().CaptureSetReady.store(false, std::memory_order_release);
    Capture().CaptureTaken.store(true, std::memory_order_release);
    Analysis().WorkerSmoothOctaves.store(SmoothOctaves.load());

    if (!Devices().Is96kMic.load() && !Capture().ChannelCheckPending.load() &&
        !Capture().ChannelsDiffer.load() && !SoundPanelAdviceShown.load()) {
        SoundPanelAdviceShown.store(true);
        if (Links().ShowSoundPanelAdvice) Links().ShowSoundPanelAdvice();
    }

    if (HLThread && HLThread->Suspended()) HLThread->Resume();

    WorkerSnapshot = LiveSnapshot;
    // The window mode has one value, which the capture thread reads as well.
    WorkerSnapshot.WindowMode = WindowMode.load();
    WorkerPhotosync.store(photosync);
    PendingWindow.store(false);
    gHandOffSerial.fetch_add(1, std::memory_order_release);
    WorkerIdle.store(false, std::memory_order_release);
    WorkerWake.Post();
    return true;
}

void ServiceTimerTimer() {
    if (ServiceTimerBusy.exchange(true)) return;
    ServiceTimerLinks& l = Links();
    if (Read(l.RestartRequested)) {
        if (WorkerIdle.load(std::memory_order_acquire)) {
            l.RestartRequested->store(false);
            if (l.RestartAudioChain) l.RestartAudioChain();
            if (l.PageControl1Change) l.PageControl1Change();
        }
    } else if (Read(l.StopRequested)) {
        if (l.DisableThreadedTimer) l.DisableThreadedTimer();
        if (AudioStopped.load() && l.DisableServiceTimer) l.DisableServiceTimer();
    } else {
        HandOffCaptureSet();
    }
    ServiceTimerBusy.store(false);
}

} // namespace kel
