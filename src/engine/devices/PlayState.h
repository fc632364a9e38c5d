#pragma once
// The play side: the play-level window's settings that the output path reads, the compression test's
// step state, and the state of the driver-measurement windows (opto box, photo-sync board test, the
// photo-sync switch).
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it. "Output path" is the wave buffer handler thread (and the window thread for
// the buffers primed at start, while the handler does not run).

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"
#include "engine/MeasMode.h"

#include <atomic>

namespace kel {

// The gain of the play level box's 0 dB: 10^(-3/20).
inline constexpr double PlayLevelGainAtZeroDB = 0.70794578438413791;

struct PlayState {
    // ---- The page ----
    // The measurement page: what the output plays, how the capture is processed and which pass runs.
    // Window thread (published with the capture configuration); every engine thread reads it.
    std::atomic<kel::MeasMode> MeasMode{kel::MeasMode::Spectrum};

    // ---- Play level ----
    // Linear gain applied to the stimulus by the output stream. Window thread; the output path while
    // a compression run or the photo-sync board test's alternating sweeps step the level. It starts as
    // the play level box starts, at 0 dB, which plays 3 dB below full scale (PlayLevelGainOf).
    std::atomic<double> PlayLevelGain{PlayLevelGainAtZeroDB};
    // The 55 Hz test tone replaces the stimulus while the play-level window is visible. Window thread.
    std::atomic<bool> Tone55On{false};
    std::atomic<bool> PlayLevelFormVisible{false};
    // Play is held off (the photo-sync board test), and a first sync of the play switch has happened.
    // Window thread.
    std::atomic<bool> PlayPaused{false};
    std::atomic<bool> PlaySyncDone{false};
    // The polarity switch of the main menu: every played sample changes sign. Window thread.
    std::atomic<bool> InvertPlayLevel{false};
    // The level sweep is full band (no band-limited stimulus). Window thread.
    std::atomic<bool> SweepFullBand{true};

    // ---- Compression test ----
    // 0 idle, 1 waiting for the next level, 2 playing a level, 3 capture may be taken. The window
    // thread starts and stops the run (0, 1); the output path takes 1 -> 2 and the wave buffer handler
    // 2 -> 3, each with a compare-and-swap so that no transition is lost.
    std::atomic<int> ComprState{0};
    // Stimulus position at which a level change is made. Window thread.
    std::atomic<int> ComprStepAt{0};
    // Time stamp (days on the engine clock) of the current level. Output path.
    std::atomic<double> ComprStepStart{1000000.0};
    // Window thread.
    std::atomic<int> ComprStep{0};
    // The level playing (dB). Output path.
    std::atomic<double> ComprLevel{-16.0};
    // Output path counts it up; the window thread sets it at the start of a run.
    std::atomic<int> ComprLevelIndex{0};
    // Window thread.
    std::atomic<double> ComprStepSize{2.0};
    std::atomic<double> ComprStartLevel{-16.0};
    // How long (days on the engine clock) a level plays before a capture counts (window thread), and
    // the level that capture was taken at (wave buffer handler).
    std::atomic<double> ComprStepTime{6.9444e-06};
    std::atomic<double> ComprTakenLevel{0.0};

    // ---- Driver accessories ----
    // Opto box: the output uses PowerSweepGain (10^(-100/20) at start); DriveTrimGain multiplies the
    // gain during a compression run; Use55HzTone plays the 55 Hz tone. Window thread.
    std::atomic<bool> PowerSweepOn{false};
    std::atomic<double> PowerSweepGain{1.0e-5};
    std::atomic<double> DriveTrimGain{1.0};
    std::atomic<bool> Use55HzTone{false};
    std::atomic<bool> OptoBoxVisible{false};

    // Photo-sync board test. Window thread, except PSTHigh: the output path flips it at every sweep
    // while the sweeps alternate.
    std::atomic<bool> PSTFormShown{false};
    std::atomic<int> PSTFunction{0}; // 0 test tone, 1 sweep select, 2 alternate sweeps
    std::atomic<bool> PSTHigh{false};
    std::atomic<double> PSTHighGain{1.0};
    std::atomic<double> PSTLowGain{1.0};
    // The test tone, published whole by the window thread.
    AtomicSharedPtr<const DataArray> PSTToneTable;

    // The photo-sync switch of the main window. Window thread.
    std::atomic<bool> PhotosyncEnabled{false};
};

// The state of the current measurement session.
PlayState& Playback();

} // namespace kel
