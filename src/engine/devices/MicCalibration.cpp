/*
 * Turns microphone calibration points into a complex minimum-phase correction and a compensation
 * curve, and keeps both in step with the loaded file and the sample rate. A load only records
 * points, file name and sensitivity; CheckDeviceRateChange then notices the new name or rate
 * class, reloads the stimuli and starts the rebuild. The rebuild publishes the correction, has the
 * stimulus spectra divided by it, and derives the compensation curve from the same bins. The
 * results meet in the shared Calibration() state, where pointers are replaced whole.
 */
#include "engine/devices/MicCalibration.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/Spline.h"
#include "engine/EngineHost.h"
#include "engine/devices/PlayState.h"
#include "engine/devices/RecordGain.h"
#include "io/IniFile.h"
#include "io/Paths.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kel {

namespace {

// The -18 dB rule on the header's sensitivity of the file in force, at the rate now published.
void ApplySensFactorRule(CalibrationState& cal) {
    // Starts from the header's own value each time, not from the stored factor, so applying the
    // rule again after a rate change cannot subtract 18 twice. A value read as -12 gives -30 at
    // 96000 Hz, and stays -12 at 48000 Hz unless nameOffset is set.
    const SensHeader& h = cal.CurrentSens;
    double v = h.value;
    if (h.read && (h.nameOffset || CurrentRate()->SampleRate == 96000)) v -= 18.0;
    cal.SensFactor.store(v);
}

DataArray BinAxis(std::size_t count, double binWidth) {
    DataArray f(count);
    for (std::size_t i = 0; i < count; ++i) f[i] = static_cast<double>(i) * binWidth;
    return f;
}

// Steps 1 to 9 of the build: the correction on the bin axis and on its 1/24-octave axis.
bool BuildCorrection(const MicCalPoints& points, DataArray& binRe, DataArray& binIm, MicCorrection& corr) {
    const RateSnapshot rc = CurrentRate();
    BuildMicCorrectionBins(points, binRe, binIm);
    if (binRe.empty()) return false;
    const double bw = rc->SampleRate / static_cast<double>(rc->BlockLength);
    if (!MakeFreqAxis(corr.AxisFreqs, 20000.0 * rc->RateFactor, 5.0, 1.0 / 24.0, *rc)) return false;
    const DataArray f = BinAxis(binRe.size(), bw);
    SplineOnLogAxis(f, binRe, corr.AxisFreqs, corr.Re);
    SplineOnLogAxis(f, binIm, corr.AxisFreqs, corr.Im);
    return true;
}

// Complex division (x + iy) / (c + id) by way of the conjugate, after the correction is
// interpolated onto the spectrum's own bins. With c = 0 and d = 1, X becomes y and Y becomes -x.
// Bins beyond the shorter array stay as they were.
void Divide(const MicCorrection& corr, DataArray& X, DataArray& Y, double binWidth) {
    if (corr.AxisFreqs.empty()) return;
    const std::size_t n = std::min(X.size(), Y.size());
    const DataArray f = BinAxis(n, binWidth);
    DataArray c, d;
    SplineOnLogAxis(corr.AxisFreqs, corr.Re, f, c);
    SplineOnLogAxis(corr.AxisFreqs, corr.Im, f, d);
    for (std::size_t i = 0; i < n; ++i) {
        // The floor keeps the quotient finite where the correction is zero, as at its Nyquist bin.
        const double den = std::max(c[i] * c[i] + d[i] * d[i], 1e-15);
        const double x = X[i];
        const double y = Y[i];
        X[i] = (x * c[i] + y * d[i]) / den;
        Y[i] = (y * c[i] - x * d[i]) / den;
    }
}

} // namespace

void SetCalibrationHooks(CalibrationHooks hooks) {
    Calibration().Hooks = std::move(hooks);
}

// Points alone do not count: SetDefaultMicCurve stores points without a file name, and that flat
// curve is reported as NoMicSerial.
std::string SerialInForce() {
    const CalibrationState& cal = Calibration();
    const auto points = cal.MicCalData.load();
    if (!points || points->Freqs.empty() || cal.MicCalFileName.empty()) return NoMicSerial;
    return MicSerialFromFileName(cal.MicCalFileName);
}

bool LoadMicCalFile(const std::string& path, bool applyNow) {
    CalibrationState& cal = Calibration();
    MicCalFile parsed;
    // The caption names the calibration in force, which a file that is not taken leaves as it was.
    const bool inForce = SerialInForce() != NoMicSerial;
    switch (ReadMicCalFile(path, parsed)) {
    case MicCalFileStatus::Unreadable:
        cal.MicSerial = inForce ? SerialInForce() : std::string(NoMicSerial);
        return false;
    case MicCalFileStatus::Malformed:
        // Nothing of the file is taken: the previous points and sensitivity stay in force.
        ReportEngineNotice(EngineNotice::CalibrationFileRejected, path + ": " + parsed.Why);
        cal.SernoFieldText.clear();
        cal.MicSerial = inForce ? SerialInForce() : std::string();
        return false;
    case MicCalFileStatus::Ok:
        break;
    }

    // A file without a header resets the sensitivity, so that the previous file's value does not
    // carry over to the new points.
    if (!parsed.HasHeader)
        cal.CurrentSens = SensHeader{};
    else if (parsed.HeaderHasNumber)
        cal.CurrentSens = SensHeader{parsed.HeaderValue, true, IsCalFileOffset18(path)};
    // A header without "DB" keeps the sensitivity as it was.
    ApplySensFactorRule(cal);
    cal.StationSensFactor.store(cal.SensFactor.load());

    cal.MicCalData.store(std::make_shared<const MicCalPoints>(std::move(parsed.Points)));
    cal.CalFileNameBoxText = path;
    cal.MicCalFileName = path;
    // Emptied so that CheckDeviceRateChange sees a changed file even when the same path is loaded
    // again.
    cal.AppliedCalFileName.clear();
    cal.MicSerial = MicSerialFromFileName(path);
    cal.SernoFieldText = cal.MicSerial;
    if (applyNow && cal.Hooks.ApplyCalibration) cal.Hooks.ApplyCalibration();
    return true;
}

std::string CalibrationInForceText() {
    if (SerialInForce() == NoMicSerial)
        return "Calibration in force: none (levels are not corrected for the microphone)";
    return "Calibration in force: " + Calibration().MicCalFileName + " (S/N: " + SerialInForce() + ")";
}

bool LoadStartupMicCalibration(const std::string& programFolder) {
    std::string folder;
    GetPublicDataFolder(folder);
    if (folder.empty()) return false;
    std::string stored;
    ConvertStoredPath(IniFile(folder + "Kelvora.ini").ReadString("MicPars", "LastMicFileName", ""), stored);
    Calibration().MicCalFileName = stored;

    std::vector<std::string> candidates;
    if (stored.empty()) {
        candidates.push_back(folder + FlatCalFileName);
    } else {
        // The order matters below: 0 is the copy in the public folder, 1 the stored path, 2 the
        // flat file. An index of 2 or more means the remembered calibration was not taken, whether
        // the flat file loaded (2) or nothing did (3).
        std::string name;
        NameFromPath(stored, name);
        candidates = {folder + name, stored, programFolder + FlatCalFileName};
    }
    std::size_t taken = candidates.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!FileThere(candidates[i]) || !LoadMicCalFile(candidates[i], false)) continue;
        CheckDeviceRateChange();
        taken = i;
        break;
    }
    // With nothing loaded no file's name stands for the calibration in force.
    if (taken == candidates.size()) Calibration().MicCalFileName.clear();
    if (!stored.empty()) UpdateInputScale();
    // Neither the remembered calibration nor its copy was taken: the operator is told which files and
    // what measures instead, rather than measuring with another correction unknowingly.
    if (!stored.empty() && taken >= 2) {
        std::string detail;
        for (std::size_t i = 0; i < 2; ++i) {
            // A stored path that already lies in the public folder makes both candidates equal,
            // and is listed once.
            if (i == 1 && candidates[1] == candidates[0]) break;
            detail += candidates[i] + (FileThere(candidates[i]) ? ": refused" : ": not found") + "\n";
        }
        ReportEngineNotice(EngineNotice::CalibrationFileMissing, detail + "\n" + CalibrationInForceText());
    }
    return taken < candidates.size();
}

int CorrectionNormBin() {
    const RateSnapshot rc = CurrentRate();
    const double k = rc->RateFactor;
    // Scaling 1000 Hz by RateFactor keeps the bin at the same fraction of the block: 1000 / 48000
    // and, with factor 2, 2000 / 96000 both give BlockLength / 48.
    return static_cast<int>(RoundHalfEven(1000.0 * k / rc->SampleRate * rc->BlockLength));
}

void BuildMicCorrectionBins(const MicCalPoints& points, DataArray& Re, DataArray& Im) {
    const RateSnapshot rc = CurrentRate();
    // Cleared first, so that each early return leaves both empty, which BuildCorrection takes as
    // failure.
    Re.clear();
    Im.clear();
    if (points.Freqs.empty()) return;
    const int N = rc->BlockLength;
    const int k = rc->RateFactor;
    const double bw = rc->SampleRate / static_cast<double>(N);
    const std::size_t half = static_cast<std::size_t>(N / 2);

    // 1-2: levels on the bin axis.
    const DataArray f = BinAxis(half + 1, bw);
    DataArray L;
    SplineOnLogAxis(points.Freqs, points.DB, f, L);

    // 3: the straight line in dB over log frequency continued below 5 Hz.
    const std::size_t i5 = static_cast<std::size_t>(std::trunc(5.0 / bw)) + 1;
    // The change in decibels per octave going down. If the level drops by 3 dB per octave towards
    // low frequencies, s is -3 and a bin at half of f[i5] gets L[i5] - 3.
    const double s = (L[i5] - L[i5 + 1]) / std::log2(f[i5 + 1] / f[i5]);
    for (std::size_t i = 1; i < i5; ++i) L[i] = L[i5] + std::log2(f[i5] / f[i]) * s;
    // Bin 0 has no logarithm to extend the line to, so it is put 60 dB under bin 1, which must be
    // final by now.
    L[0] = L[1] - 60.0;

    // 4-5: amplitudes, extended to 4N + 1 bins with a gentle roll-off above 23000 x k Hz.
    DataArray amp(4 * static_cast<std::size_t>(N) + 1, 0.0);
    for (std::size_t i = 0; i <= half; ++i) amp[i] = DBToAmplitude(L[i]);
    const std::size_t iH = static_cast<std::size_t>(RoundHalfEven(23000.0 * k / bw));
    const double A = amp[iH];
    const std::size_t last = amp.size() - 1;
    const std::size_t flatEnd = std::min(iH + 2000 * static_cast<std::size_t>(k), last);
    for (std::size_t i = iH + 1; i <= flatEnd; ++i) amp[i] = A;
    // J lies inside the flat stretch, so aJ equals A, and the next loop falls as 1 / i: twice the
    // bin number means half the amplitude. The offsets are in bins, not hertz.
    const std::size_t J = iH + 1000 * static_cast<std::size_t>(k);
    const double aJ = amp[J];
    const std::size_t slopeEnd = std::min(iH + 6000 * static_cast<std::size_t>(k), last);
    for (std::size_t i = flatEnd + 1; i <= slopeEnd; ++i)
        amp[i] = static_cast<double>(J) * aJ / static_cast<double>(i);
    // M lies in the 1 / i stretch, so aM can be read only after that loop. Past slopeEnd the fall
    // is 1 / i squared: a quarter of aM at bin 2M.
    const std::size_t M = iH + 3000 * static_cast<std::size_t>(k);
    const double aM = amp[M];
    for (std::size_t i = slopeEnd + 1; i <= last; ++i) {
        const double r = static_cast<double>(M) / static_cast<double>(i);
        amp[i] = r * r * aM;
    }

    // 6: minimum phase of the extended magnitude.
    DataArray phase;
    // From here on amp is read as the natural logarithm of the magnitude, which is why exp is
    // applied to it below. On failure Re and Im are still empty.
    if (!MinimumPhaseFromMagnitude(amp, phase, *rc)) return;

    // 7: the complex correction on N / 2 + 1 bins; the Nyquist bin is 0.
    Re.assign(half + 1, 0.0);
    Im.assign(half + 1, 0.0);
    Re[0] = std::exp(amp[0]);
    // Stops short of both ends: bin 0 is real and the Nyquist bin keeps its zero. The extended
    // bins above half served the phase only.
    for (std::size_t i = 1; i < half; ++i) {
        const double m = ExpSafe(amp[i]);
        Re[i] = m * std::cos(phase[i]);
        Im[i] = m * std::sin(phase[i]);
    }

    // 8: magnitude 1 at the normalisation bin.
    const std::size_t n1 = static_cast<std::size_t>(CorrectionNormBin());
    const double mag = std::hypot(Re[n1], Im[n1]);
    // A zero or non-finite magnitude leaves the correction unscaled. Otherwise a magnitude of 2 at
    // this bin halves all bins and leaves their phase alone; the absolute level is carried by
    // SensAmplitude.
    if (mag > 0.0 && std::isfinite(mag)) {
        const double g = 1.0 / mag;
        for (std::size_t i = 0; i <= half; ++i) {
            Re[i] *= g;
            Im[i] *= g;
        }
    }
}

void DivideByMicCorrection(DataArray& X, DataArray& Y, double binWidth) {
    if (const auto corr = Calibration().MicCorr.load()) Divide(*corr, X, Y, binWidth);
}

void ApplyMicCorrection(bool longSweep, DataArray& Re, DataArray& Im) {
    const RateSnapshot rc = CurrentRate();
    const auto points = Calibration().MicCalData.load();
    if (!points || points->Freqs.empty()) return;
    // Built locally: the inverse sweeps may be made away from the window thread, which alone publishes
    // the correction and the sensitivity (RebuildCalibrationData, from the same points).
    DataArray binRe, binIm;
    MicCorrection corr;
    if (!BuildCorrection(*points, binRe, binIm, corr)) return;
    // At 48000 Hz and factor 1 the long sweep's bins are 48000 / 262144 = 0.183 Hz apart, the
    // short sweep's 0.366 Hz.
    const double length = (longSweep ? 262144.0 : 131072.0) * rc->RateFactor;
    Divide(corr, Re, Im, rc->SampleRate / length);
}

void RebuildCalibrationData() {
    CalibrationState& cal = Calibration();
    const RateSnapshot rc = CurrentRate();
    const auto points = cal.MicCalData.load();
    if (!points || points->Freqs.empty()) return;
    DataArray binRe, binIm;
    auto corr = std::make_shared<MicCorrection>();
    if (!BuildCorrection(*points, binRe, binIm, *corr)) return;
    // Both values are stored before the hook or step below runs, because DivideByMicCorrection
    // works with the published correction. A failed build returns above and leaves the previous
    // ones in force.
    cal.SensAmplitude.store(DBToAmplitude(cal.SensFactor.load()));
    cal.MicCorr.store(std::move(corr));
    if (cal.Hooks.DividePinkNoiseSpectra)
        cal.Hooks.DividePinkNoiseSpectra();
    else if (cal.Steps.DivideStimulusSpectra)
        cal.Steps.DivideStimulusSpectra();

    // 11: the compensation curve, the negative of the normalised response, on a 1/96-octave axis.
    const double bw = rc->SampleRate / static_cast<double>(rc->BlockLength);
    const DataArray f = BinAxis(binRe.size(), bw);
    DataArray levels(binRe.size());
    // The sign is turned so that adding the curve cancels the microphone's response: a magnitude
    // of 2 has power 4, about 6.02 dB, and gives -6.02.
    for (std::size_t i = 0; i < binRe.size(); ++i)
        levels[i] = -PowerToDB(binRe[i] * binRe[i] + binIm[i] * binIm[i]);
    auto resp = std::make_shared<CalCurve>();
    if (!MakeFreqAxis(resp->Freqs, 20000.0 * rc->RateFactor, 5.0, 1.0 / 96.0, *rc)) return;
    SplineOnLogAxis(f, levels, resp->Freqs, resp->DB);
    cal.CalAxisCurve.store(std::make_shared<const CalCurve>(*resp));
    cal.MicResp.store(std::move(resp));
    // Outside the RTA view, SmoothOctaves of 1 gives 0.125, a 1/8-octave axis; above 8.8 the
    // fraction passes 1.1 and LogFreqs800 is used instead.
    CalCurveToAxis(CurrentGrid()->SmoothOctaves / 8.0);
}

void CalCurveToAxis(double octaveFraction) {
    CalibrationState& cal = Calibration();
    const auto resp = cal.MicResp.load();
    if (!resp || resp->Freqs.empty()) return;
    auto curve = std::make_shared<CalCurve>();
    const bool rta = Playback().MeasMode.load() == MeasMode::Spectrum && cal.Hooks.RtaDisplaySelected &&
                     cal.Hooks.RtaDisplaySelected();
    if (rta) {
        if (const auto bands = cal.Steps.RtaBands ? cal.Steps.RtaBands() : nullptr) curve->Freqs = *bands;
    } else if (octaveFraction < 1.1) {
        const RateSnapshot rc = CurrentRate();
        MakeFreqAxis(curve->Freqs, 20000.0 * rc->RateFactor, 5.0, octaveFraction, *rc);
    } else if (const auto erb = CurrentGrid()->LogFreqs800) {
        curve->Freqs = *erb;
        UpdateGrid([&erb](DisplayGrid& g) {
            g.OctaveFreqs = std::make_shared<const DataArray>(*erb);
            g.GridOctaveFraction = 1.0;
        });
    }
    if (!curve->Freqs.empty()) SplineOnLogAxis(resp->Freqs, resp->DB, curve->Freqs, curve->DB);
    cal.CalAxisCurve.store(std::move(curve));
    if (cal.Hooks.ReloadMainCurveReferences) cal.Hooks.ReloadMainCurveReferences();
}

void CheckDeviceRateChange() {
    CalibrationState& cal = Calibration();
    // Exact comparison: on this system two names that differ in case are two files.
    const bool fileChanged = cal.AppliedCalFileName != cal.MicCalFileName;
    const int rateClass = CurrentRate()->SampleRate != 48000 ? 1 : 0;
    const bool rateChanged = rateClass != Calibration().RateIndex.load();
    if (rateChanged) {
        // The reset comes first because CurrentRate() is read again for the axis. The sensitivity
        // rule has to run before RebuildCalibrationData turns SensFactor into an amplitude.
        if (cal.Steps.ResetRates) cal.Steps.ResetRates();
        if (cal.Hooks.RateClassChanged) cal.Hooks.RateClassChanged();
        MakeERBAxis(*CurrentRate());
        cal.RateIndex.store(rateClass);
        ApplySensFactorRule(cal);
    }
    if (!fileChanged && !rateChanged) return;
    // Loaded before the rebuild, which has the stimulus spectra divided by the correction; in the
    // other order the newly loaded ones would stay undivided.
    if (cal.Hooks.ReloadPinkNoise)
        cal.Hooks.ReloadPinkNoise();
    else if (cal.Steps.LoadStimuli)
        cal.Steps.LoadStimuli();
    RebuildCalibrationData();
    if (fileChanged) cal.AppliedCalFileName = cal.MicCalFileName;
    // The sensitivity and the sample scale both enter the input scale.
    UpdateInputScale();
}

void SetMicTrim(double dB) {
    CalibrationState& cal = Calibration();
    cal.MicTrim.store(dB);
    cal.TrimAmplitude.store(DBToAmplitude(dB));
    UpdateInputScale();
}

// Only stores the points: the correction and the compensation curve follow when
// RebuildCalibrationData next runs. The file name is left alone.
void SetDefaultMicCurve() {
    const double k = CurrentRate()->RateFactor;
    auto points = std::make_shared<MicCalPoints>();
    points->Freqs = {1.0, 1.1, 25000.0 * k, 25001.0 * k};
    points->DB = {0.0, 0.0, 0.0, 0.0};
    Calibration().MicCalData.store(std::move(points));
}

} // namespace kel
