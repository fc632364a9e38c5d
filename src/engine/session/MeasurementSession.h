#pragma once
// One measurement session: the owner of the engine's state (streams, capture processing, hand-off and
// threads, device state, calibration, stimuli, pass settings and the passes' own state). The code of
// each subject reaches its part through the subject's accessor (Devices(), Capture(), ...), which
// answers for the current session.
//
// The program runs one session for its whole life. A session opened later (a test that measures at
// another rate in the same process) becomes the current one until it is closed; sessions are opened
// and closed on one thread, only while no stream or worker thread of another session runs.

#include "engine/analysis/AnalysisState.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/CalibrationState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/StreamState.h"

namespace kel {

class MeasurementSession {
public:
    // Opens a session with the state of the program's start; it becomes the current one.
    MeasurementSession();
    // Closes it: its streams are closed and both its threads stopped and joined; the session that was
    // current before it is current again.
    ~MeasurementSession();
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;

    // The current session: the innermost open one, else the program's own (made on first use).
    static MeasurementSession& Current();

    // Declared first, so destroyed last: the threads below use them.
    StreamState streams;
    DeviceState devices;
    CalibrationState calibration;
    PlayState playback;
    StimulusState stimulus;
    CaptureState capture;
    AnalysisState analysis;
    // The audio chain with the wave buffer handler thread.
    AudioChainState chain;
    // The hand-off with the analysis thread.
    WorkerState worker;

private:
    MeasurementSession* previous_ = nullptr;
};

} // namespace kel
