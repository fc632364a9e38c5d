#pragma once
// The microphone's calibration: the ".kvm" file, the module state it fills, and the correction built
// from it (the minimum-phase correction filter divided into the deconvolution spectra, the sensitivity
// amplitude of the input scale and the compensation curve of the live views). CheckDeviceRateChange
// is the single place where a new file or a change between the 48 kHz and 96 kHz rate classes leads
// to a rebuild of everything that depends on them.
//
// Everything here runs on the window thread. The arrays that other threads may read (the correction
// and the compensation curve) are built aside and published whole.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"
#include "engine/devices/CalibrationState.h" // RateIndex: the rate class the calibration was set up for

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kel {

// The text of the load-error box.
inline constexpr const char* KvmLoadErrorText = "kvm file load error! MUST LOAD A CORRECT KVM FILE";
// The serial shown when no file could be read.
inline constexpr const char* NoMicSerial = "-------";

// The calibration points of the loaded file (frequencies strictly increasing, the first above 0).
struct MicCalPoints {
    DataArray Freqs; // Hz
    DataArray DB;
};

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

// ---- Module state ------------------------------------------------------------------------------
// Window thread only.
inline std::string MicCalFileName;     // path of the loaded file, empty when none
inline std::string MicSerial;          // from the file name; NoMicSerial when no file could be read
inline std::string AppliedCalFileName; // the file the derived data was last built for
// The serial entry dialog's serial field and the calibration dialog's file name box, as the loader
// leaves them (the dialogs read them when shown).
inline std::string SernoFieldText;
inline std::string CalFileNameBoxText;

inline std::atomic<double> SensFactor{0.0};        // dB, with the -18 dB rule applied
inline std::atomic<double> StationSensFactor{0.0}; // dB, refreshed by every load that read the file
inline std::atomic<double> SensAmplitude{1.0};     // 10^(SensFactor/20), set at every rebuild
inline std::atomic<double> MicTrim{0.0};           // dB, the user's trim
inline std::atomic<double> TrimAmplitude{1.0};     // 10^(MicTrim/20)

inline AtomicSharedPtr<const MicCalPoints> MicCalData; // MicCalFreqs, MicCalDB
inline AtomicSharedPtr<const MicCorrection> MicCorr;   // CorrAxisFreqs, CorrAxisRe, CorrAxisIm
inline AtomicSharedPtr<const CalCurve> MicResp;        // MicRespFreqs, MicRespLevels
inline AtomicSharedPtr<const CalCurve> CalAxisCurve;   // CalAxisFreqs, CalAxisDB

// What other modules and the window do when the calibration or the rate class changes. Empty
// functions are skipped.
struct CalibrationHooks {
    // The window's part of a rate-class change (it rebuilds its live traces); runs after the engine's
    // ResetLiveTracesAndRates.
    std::function<void()> RateClassChanged;
    // Loads the pink-noise stimulus again; while unset, LoadStimuli runs.
    std::function<void()> ReloadPinkNoise;
    // Divides the pink-noise deconvolution spectra by the new correction; while unset,
    // DividePinkNoiseSpectraByCorrection runs.
    std::function<void()> DividePinkNoiseSpectra;
    // The live spectrum shows RTA bands (the main window's FFT/RTA choice).
    std::function<bool()> RtaDisplaySelected;
    // The window reloads the main curve's references after CalAxisCurve changed.
    std::function<void()> ReloadMainCurveReferences;
    // The file name box was filled by a load that asked to apply at once: the dialog enables the box
    // and runs its Apply.
    std::function<void()> ApplyCalibration;
};
void SetCalibrationHooks(CalibrationHooks hooks);

// ---- File --------------------------------------------------------------------------------------
// True when the file name (without folder) is empty or begins with a digit from 4 to 9: the header's
// sensitivity is then 18 dB lower.
bool IsCalFileOffset18(const std::string& path);

// The serial number from a file name: the name without folder and extension; when that ends with
// "_", the part before its first "_".
std::string MicSerialFromFileName(const std::string& path);

// Reads and checks a ".kvm" file; on success the new points, file name and serial take effect (and
// with applyNow the calibration dialog applies them). A file that breaks the grammar shows the load
// error, empties the serial and changes nothing else; an unreadable file is silent and sets the serial
// to NoMicSerial. Returns whether the file was taken.
bool LoadMicCalFile(const std::string& path, bool applyNow);

// The flat calibration that ships with the program.
inline constexpr const char* FlatCalFileName = "flat96k0dB.kvm";

// The calibration of the last session at first show: "Kelvora.ini" [MicPars] "LastMicFileName" in the
// public data folder names it. The first of these that exists and loads is taken: the file of that
// name in the public data folder, the stored path itself, the flat file in programFolder; with no
// stored name only the flat file in the public data folder is tried. Each successful load is followed
// by CheckDeviceRateChange, and with a stored name the input scale is updated. Returns whether a file
// was loaded.
bool LoadStartupMicCalibration(const std::string& programFolder);

// ---- Correction --------------------------------------------------------------------------------
// Rebuilds what depends on the file or the rate class, when either changed since the last call.
void CheckDeviceRateChange();

// Builds the correction from the loaded points and divides it into the pink-noise spectra, then
// builds the compensation curve and its copy on the view's axis. Nothing without points.
void RebuildCalibrationData();

// Divides the two pseudo-noise/block-sweep deconvolution spectra (StimSpectrumA, StimSpectrumB) by the
// published correction at bin width SampleRate / BlockLength and publishes them again. What
// RebuildCalibrationData does when no DividePinkNoiseSpectra hook is installed.
void DividePinkNoiseSpectraByCorrection();

// Builds the correction and divides it into an inverse sweep spectrum (Re, Im): the long sweep's bins
// are SampleRate / (262144 x RateFactor) apart, the short sweep's SampleRate / (131072 x RateFactor).
// Nothing without points.
void ApplyMicCorrection(bool longSweep, DataArray& Re, DataArray& Im);

// Divides the spectrum (X, Y), bins binWidth apart, by the published correction. Nothing when no
// correction was built.
void DivideByMicCorrection(DataArray& X, DataArray& Y, double binWidth);

// Resamples the compensation curve onto the axis of the current view (RTA bands, a 1/n-octave axis
// for fractions below 1.1, else LogFreqs800) and lets the window reload its references. Nothing while
// no compensation curve was built.
void CalCurveToAxis(double octaveFraction);

// The complex correction on the bin axis i x SampleRate / BlockLength (BlockLength / 2 + 1 bins),
// normalised to magnitude 1 at the 1000 x RateFactor Hz bin. Empty without points. For tests and the
// calibration station.
void BuildMicCorrectionBins(const MicCalPoints& points, DataArray& Re, DataArray& Im);

// The bin the correction is normalised at.
int CorrectionNormBin();

// The curve held until a calibration file loads: 0 dB at 1.0, 1.1, 25000 x RateFactor and
// 25001 x RateFactor Hz, so that the correction and the compensation curve exist and are flat.
void SetDefaultMicCurve();

// Sets the trim (dB) and updates the input scale.
void SetMicTrim(double dB);

// Empties what the program's end empties (and what tests reset between cases).
void ResetMicCalibration();

} // namespace kel
