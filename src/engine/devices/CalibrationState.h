#pragma once
// Microphone calibration in force and its trim.
// The members are owned by the measurement session (engine/session/MeasurementSession.h); each says
// which thread writes it. The arrays that other threads may read (the correction and the
// compensation curve) are built aside and published whole.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"
#include "io/MicCalFile.h" // MicCalPoints

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kel {

// The correction filter on its 1/24-octave axis (5 Hz to 20000 x RateFactor Hz).
struct MicCorrection {
    DataArray AxisFreqs; // CorrAxisFreqs
    DataArray Re;        // CorrAxisRe
    DataArray Im;        // CorrAxisIm
};

// A frequency list with levels in dB (the compensation curve and its copy on the view's axis).
struct CalCurve {
    DataArray Freqs;
    DataArray DB;
};

// The sensitivity as the header gave it, before the -18 dB rule. The rule depends on the rate, which
// device detection may change after the file was loaded, so it is applied again on every rate-class
// change instead of being frozen at load time.
struct SensHeader {
    double value = 0.0;      // the header's number, 0 without a header
    bool read = false;       // a number was read (the rule applies)
    bool nameOffset = false; // the file name asks for the rule
};

// What the window does when the calibration or the rate class changes. Empty functions are skipped.
struct CalibrationHooks {
    // The window's part of a rate-class change (it rebuilds its live traces); runs after the engine's
    // rate reset.
    std::function<void()> RateClassChanged;
    // Loads the pink-noise stimulus again; while unset, the engine's LoadStimuli step runs.
    std::function<void()> ReloadPinkNoise;
    // Divides the pink-noise deconvolution spectra by the new correction; while unset, the engine's
    // DivideStimulusSpectra step runs.
    std::function<void()> DividePinkNoiseSpectra;
    // The live spectrum shows RTA bands (the main window's FFT/RTA choice).
    std::function<bool()> RtaDisplaySelected;
    // The window reloads the main curve's references after CalAxisCurve changed.
    std::function<void()> ReloadMainCurveReferences;
    // The file name box was filled by a load that asked to apply at once: the dialog enables the box
    // and runs its Apply.
    std::function<void()> ApplyCalibration;
};

// The engine's own steps of a calibration or rate-class change that belong to higher subjects (the
// rate set-up, the stimuli); the session installs them (engine/session/CalibrationSteps.h). Empty
// functions are skipped.
struct CalibrationSteps {
    // Rebuilds everything that depends on the rate (sizes, tables, the live band lists).
    std::function<void()> ResetRates;
    // Makes the stimuli again for the rate and the new correction.
    std::function<void()> LoadStimuli;
    // Divides the stimuli's deconvolution spectra by the published correction.
    std::function<void()> DivideStimulusSpectra;
    // The live spectrum's band frequencies (null before the rate set-up made them).
    std::function<std::shared_ptr<const DataArray>()> RtaBands;
};

struct CalibrationState {
    // ---- The file (window thread) ----
    std::string MicCalFileName;     // path of the loaded file, empty when none
    std::string MicSerial;          // from the file name; NoMicSerial when no file could be read
    std::string AppliedCalFileName; // the file the derived data was last built for
    // The serial entry dialog's serial field and the calibration dialog's file name box, as the loader
    // leaves them (the dialogs read them when shown).
    std::string SernoFieldText;
    std::string CalFileNameBoxText;
    // The header's sensitivity of the file in force.
    SensHeader CurrentSens;

    // ---- Sensitivity and trim (window thread; the capture path reads the amplitudes) ----
    std::atomic<double> SensFactor{0.0};        // dB, with the -18 dB rule applied
    std::atomic<double> StationSensFactor{0.0}; // dB, refreshed by every load that read the file
    std::atomic<double> SensAmplitude{1.0};     // 10^(SensFactor/20), set at every rebuild
    std::atomic<double> MicTrim{0.0};           // dB, the user's trim
    std::atomic<double> TrimAmplitude{1.0};     // 10^(MicTrim/20)

    // ---- Published whole by the window thread; any thread reads ----
    AtomicSharedPtr<const MicCalPoints> MicCalData; // MicCalFreqs, MicCalDB
    AtomicSharedPtr<const MicCorrection> MicCorr;   // CorrAxisFreqs, CorrAxisRe, CorrAxisIm
    AtomicSharedPtr<const CalCurve> MicResp;        // MicRespFreqs, MicRespLevels
    AtomicSharedPtr<const CalCurve> CalAxisCurve;   // CalAxisFreqs, CalAxisDB

    // ---- Set while no engine thread runs: by the window (Hooks), by the session (Steps) ----
    CalibrationHooks Hooks;
    CalibrationSteps Steps;

    // Rate class the calibration and the rate-derived tables were last set up for: 0 = 48000 Hz, 1 = any
    // other rate, -1 = set up again at the next check. Written by the rate-change check and the device
    // selection (GUI thread), cleared when the program forgets the rate class.
    std::atomic<int> RateIndex{-1};
};

// The state of the current measurement session.
CalibrationState& Calibration();

} // namespace kel
