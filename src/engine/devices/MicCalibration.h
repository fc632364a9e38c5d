#pragma once
// The microphone's calibration in force: loading a ".kvm" file (read by io/MicCalFile.h) into the
// session's CalibrationState, and the correction built from it (the minimum-phase correction filter divided
// into the deconvolution spectra, the sensitivity amplitude of the input scale and the compensation curve of
// the live views). CheckDeviceRateChange is the single place where a new file or a change between the 48 kHz
// and 96 kHz rate classes leads to a rebuild of everything that depends on them.
//
// Everything here runs on the window thread and works on the current session's Calibration(). The
// arrays that other threads may read (the correction and the compensation curve) are built aside and
// published whole. The steps of a change that belong to higher subjects (rate set-up, stimuli) run
// through the state's Steps, which the session installs.

#include "dsp/DataArray.h"
#include "engine/devices/CalibrationState.h"
#include "io/MicCalFile.h"

#include <string>

namespace kel {

// The serial shown when no file could be read.
inline constexpr const char* NoMicSerial = "-------";

// Installs the window's hooks in the current session.
void SetCalibrationHooks(CalibrationHooks hooks);

// ---- File --------------------------------------------------------------------------------------
// Reads and checks a ".kvm" file; on success the new points, file name and serial take effect (and
// with applyNow the calibration dialog applies them). A file that breaks the grammar shows the load
// error (with the file's name and the reader's reason as its detail) and changes nothing else; an
// unreadable file is silent. Either way the serial goes on naming the calibration in force; with none in
// force it is emptied (a refused file) or NoMicSerial (an unreadable one). Returns whether the file was
// taken.
bool LoadMicCalFile(const std::string& path, bool applyNow);
// The serial of the calibration in force (from its file's name); NoMicSerial when none is.
std::string SerialInForce();

// A line that names the calibration in force: its file and serial, or that there is none.
std::string CalibrationInForceText();

// The flat calibration that ships with the program.
inline constexpr const char* FlatCalFileName = "flat96k0dB.kvm";

// The calibration of the last session at first show: "Kelvora.ini" [MicPars] "LastMicFileName" in the
// public data folder names it. The first of these that exists and loads is taken: the file of that
// name in the public data folder, the stored path itself, the flat file in programFolder; with no
// stored name only the flat file in the public data folder is tried. Each successful load is followed
// by CheckDeviceRateChange, and with a stored name the input scale is updated. When neither the stored
// file nor its copy is taken, the CalibrationFileMissing notice names both (not found, or refused) and
// the calibration in force (with none loaded, no file name stands for it). Returns whether a file was loaded.
bool LoadStartupMicCalibration(const std::string& programFolder);

// ---- Correction --------------------------------------------------------------------------------
// Rebuilds what depends on the file or the rate class, when either changed since the last call.
void CheckDeviceRateChange();

// Builds the correction from the loaded points and divides it into the pink-noise spectra (the
// DividePinkNoiseSpectra hook, else the DivideStimulusSpectra step), then
// builds the compensation curve and its copy on the view's axis. Nothing without points.
void RebuildCalibrationData();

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

} // namespace kel
