#include "engine/session/MeasurementSession.h"

#include "engine/session/CalibrationSteps.h"
#include "engine/session/StreamControl.h"

#include <atomic>

namespace kel {

namespace {
// The current session. Sessions change only while no engine thread runs, so a plain load suffices for
// the threads; the atomic keeps a session opened on a test's thread visible to threads it starts.
std::atomic<MeasurementSession*> current{nullptr};
} // namespace

MeasurementSession::MeasurementSession() : previous_(current.load()) {
    InstallCalibrationSteps(calibration);
    current.store(this);
}

MeasurementSession::~MeasurementSession() {
    // Closing stops what runs in the session: the streams first (no done callback afterwards), then
    // the handler thread and the analysis thread. The closing session is the current one (sessions
    // close innermost first). A pass waiting in a synchronised call returns once the host refuses them.
    if (current.load() == this) {
        if (streams.OutputOpen.load() || streams.InputOpen.load()) CloseAudioStreams();
        if (chain.MMEHandlerThread) {
            chain.MMEHandlerThread->Terminate();
            chain.MMEHandlerThread->WaitFor();
            chain.MMEHandlerThread.reset();
        }
        StopAnalysisThread();
    }
    current.store(previous_);
}

MeasurementSession& MeasurementSession::Current() {
    MeasurementSession* s = current.load(std::memory_order_acquire);
    if (s) return *s;
    // The program's own session lives until the process ends: threads that outlive main's locals
    // (a detached backend callback) must never find it destroyed.
    static MeasurementSession* const programSession = new MeasurementSession();
    return *programSession;
}

StreamState& Streams() {
    return MeasurementSession::Current().streams;
}
AudioChainState& Chain() {
    return MeasurementSession::Current().chain;
}
WorkerState& Worker() {
    return MeasurementSession::Current().worker;
}
DeviceState& Devices() {
    return MeasurementSession::Current().devices;
}
CalibrationState& Calibration() {
    return MeasurementSession::Current().calibration;
}
PlayState& Playback() {
    return MeasurementSession::Current().playback;
}
StimulusState& Stimulus() {
    return MeasurementSession::Current().stimulus;
}
CaptureState& Capture() {
    return MeasurementSession::Current().capture;
}
AnalysisState& Analysis() {
    return MeasurementSession::Current().analysis;
}

} // namespace kel
