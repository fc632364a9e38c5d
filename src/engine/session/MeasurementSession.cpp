#include "engine/session/MeasurementSession.h"

#include "engine/session/CalibrationSteps.h"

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
