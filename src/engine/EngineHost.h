#pragma once
// What the measurement engine needs of the window layer. The main window implements it; tests use a
// headless host that runs the window side inside the test. The engine never includes Qt.

#include <functional>
#include <memory>
#include <string>

namespace kel {

// Messages the engine posts to windows. The values are the offsets above the application message base,
// kept so that logs and tests read the same numbers as the window handlers.
enum class EngineEvent : int {
    SplReadout = 0x6F,       // after every capture buffer; wParam = PeakSample
    LevelTick = 0x7A,        // every 19th buffer at 48 kHz, every 10th at 96 kHz
    MessageBoard = 0x73,     // message board update
    ComprLevel = 0x74,       // play-level window: current compression level
    PstNextSweep = 0x7B,     // photo-sync board test: lParam 1 high, 0 low
    WavRecordingDone = 0x7C, // stimulus recording finished
    RecordGainUnset = 0x7D,  // the capture card's gain cannot be set; wParam = MixerStatus
};

// What the engine has to tell the user in a box. The engine reports the code, with a detail where the
// words need one; the window words it.
enum class EngineNotice : int {
    CalibrationFileRejected, // a microphone calibration file that is none
    CalibrationFileMissing,  // the calibration last used was not taken; detail: its files, the one in force
    CaptureListFailed,       // the capture device list could not be read
    PlayListFailed,          // the playback device list could not be read
    AnalysisFailed,          // a pass failed; detail: what it said
    ReferenceFileMissing,    // the reference path's response file (the program ends)
    NoiseFileMissing,        // the pink noise stimulus file (the program ends)
    BufferMemoryFailed,      // the wave buffers could not be allocated (the program ends)
};

// The notice's fixed name, for hosts without words (tests, tools) and logs.
const char* EngineNoticeName(EngineNotice notice);

struct EngineMessage {
    EngineEvent event;
    long long wParam = 0;
    long long lParam = 0;
};

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // Queue a message for the window thread; callable from any thread, never blocks, never allocates
    // on the audio path beyond what the implementation documents.
    virtual void post(const EngineMessage& msg) = 0;

    // Run fn on the window thread and wait until it has run. Once the program is closing this returns
    // at once without running fn (so a worker can never deadlock against a closing window).
    virtual void invokeAndWait(const std::function<void()>& fn) = 0;

    // An OK-only message box ("Kelvora Message") with the notice's words; callable from any thread,
    // does not wait.
    virtual void message(EngineNotice notice, const std::string& detail) = 0;

    // A message after which the program ends.
    virtual void fatal(EngineNotice notice) = 0;
};

// The process-wide host (installed by the main window or a test); nullptr when none is installed,
// in which case posts are dropped and invokeAndWait runs the function on the calling thread.
void SetEngineHost(EngineHost* host);
EngineHost* GetEngineHost();

// Helpers that route through the installed host.
void PostEngineMessage(EngineEvent event, long long wParam = 0, long long lParam = 0);
void InvokeOnGuiAndWait(const std::function<void()>& fn);
// The notice through the installed host; without one, its name (and detail) goes to the error reporter.
void ReportEngineNotice(EngineNotice notice, const std::string& detail = {});
// The fatal notice through the installed host; without one, "FATAL: " and its name go to the error
// reporter (the caller goes on as after a failure).
void ReportFatalEngineNotice(EngineNotice notice);

} // namespace kel
