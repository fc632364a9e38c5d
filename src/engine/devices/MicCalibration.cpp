#include "engine/devices/MicCalibration.h"

#include "dsp/DataMath.h"
#include "dsp/ErrorReporter.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "dsp/Spline.h"
#include "engine/EngineHost.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "io/DataMathText.h"
#include "io/IniFile.h"
#include "io/Paths.h"
#include "io/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace kel {

namespace {

CalibrationHooks& Hooks() {
    static CalibrationHooks hooks;
    return hooks;
}

// The sensitivity as the header gave it, before the -18 dB rule. The rule depends on the rate, which
// device detection may change after the file was loaded, so it is applied again on every rate-class
// change instead of being frozen at load time.
struct SensHeader {
    double value = 0.0;      // the header's number, 0 without a header
    bool read = false;       // a number was read (the rule applies)
    bool nameOffset = false; // the file name asks for the rule
};
SensHeader CurrentSens;

void ApplySensFactorRule() {
    double v = CurrentSens.value;
    if (CurrentSens.read && (CurrentSens.nameOffset || CurrentRate()->SampleRate == 96000)) v -= 18.0;
    SensFactor.store(v);
}

// Calibration files are a few hundred short lines; anything far larger is not one.
constexpr std::uintmax_t MaxKvmFileSize = 1u << 20;

void ShowMessage(const std::string& text) {
    if (EngineHost* host = GetEngineHost())
        host->message(text);
    else
        ReportMessage(text);
}

std::string UpperTrimmed(const std::string& line) {
    std::string s = line;
    // Lines of files written elsewhere may end in a carriage return.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    std::string r;
    TrimBlanks(s, r);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The header's number: it ends at the last digit before the first "DB". nullopt (fail) when "DB"
// stands with no digit before it; `found` tells whether "DB" was there at all.
std::optional<double> HeaderNumber(const std::string& header, bool& found) {
    const auto db = header.find("DB");
    found = db != std::string::npos;
    if (!found) return 0.0;
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(db) - 1;
    while (j >= 0 && !IsDigit(header[static_cast<std::size_t>(j)])) --j;
    if (j < 0) return std::nullopt;
    const std::size_t end = static_cast<std::size_t>(j) + 1;
    while (j >= 0) {
        const char c = header[static_cast<std::size_t>(j)];
        if (!IsDigit(c) && c != '-' && c != '.') break;
        --j;
    }
    const std::size_t begin = static_cast<std::size_t>(j + 1);
    // A malformed number ("1.2.3", "3-2") converts as far as it reads as one; nothing readable gives 0.
    double v = 0.0;
    const char* first = header.data() + begin;
    const char* last = header.data() + end;
    auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || !std::isfinite(v)) {
        // "--3" and the like: the digits after the last sign.
        const auto sign = std::string_view(first, static_cast<std::size_t>(last - first)).find_last_of('-');
        v = 0.0;
        if (sign != std::string_view::npos) {
            r = std::from_chars(first + sign, last, v);
            if (r.ec != std::errc() || !std::isfinite(v)) v = 0.0;
        }
    }
    return v;
}

enum class LoadResult { Ok, Unreadable, Malformed };

struct ParsedKvm {
    MicCalPoints points;
    bool hasHeader = false;
    bool headerHasNumber = false;
    double headerValue = 0.0;
};

LoadResult ParseKvm(const std::string& path, ParsedKvm& out) {
    // Only regular files: opening a pipe or a device could block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return LoadResult::Unreadable;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return LoadResult::Unreadable;
    if (size > MaxKvmFileSize) return LoadResult::Malformed;
    std::ifstream in(path, std::ios::binary);
    if (!in) return LoadResult::Unreadable;

    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // A byte-order mark written by some editors is not part of the first line.
        if (lines.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        lines.push_back(UpperTrimmed(line));
    }
    if (in.bad()) return LoadResult::Unreadable;
    if (lines.size() < 2) return LoadResult::Malformed;

    std::size_t first = 0;
    if (!lines[0].empty() && lines[0][0] == '"') {
        out.hasHeader = true;
        bool found = false;
        const auto number = HeaderNumber(lines[0], found);
        if (!number) return LoadResult::Malformed;
        out.headerHasNumber = found;
        out.headerValue = *number;
        first = 1;
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        if (s.empty() || !(IsDigit(s[0]) || s[0] == '.')) continue;
        if (s.size() > 60) return LoadResult::Malformed;
        float f = 0.0f, d = 0.0f;
        if (!ParseTwoFloats(s, f, d)) return LoadResult::Malformed;
        // Infinite or undefined values would poison every spectrum the correction touches.
        if (!std::isfinite(f) || !std::isfinite(d)) return LoadResult::Malformed;
        const double prev = out.points.Freqs.empty() ? 0.0 : out.points.Freqs.back();
        if (!(f > prev)) return LoadResult::Malformed;
        out.points.Freqs.push_back(static_cast<double>(f));
        out.points.DB.push_back(static_cast<double>(d));
    }
    if (out.points.Freqs.empty() || !(out.points.Freqs[0] > 0.0)) return LoadResult::Malformed;
    return LoadResult::Ok;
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
    if (!MakeFreqAxis(corr.AxisFreqs, 20000.0 * rc->RateFactor, 5.0, 1.0 / 24.0)) return false;
    const DataArray f = BinAxis(binRe.size(), bw);
    SplineOnLogAxis(f, binRe, corr.AxisFreqs, corr.Re);
    SplineOnLogAxis(f, binIm, corr.AxisFreqs, corr.Im);
    return true;
}

void Divide(const MicCorrection& corr, DataArray& X, DataArray& Y, double binWidth) {
    if (corr.AxisFreqs.empty()) return;
    const std::size_t n = std::min(X.size(), Y.size());
    const DataArray f = BinAxis(n, binWidth);
    DataArray c, d;
    SplineOnLogAxis(corr.AxisFreqs, corr.Re, f, c);
    SplineOnLogAxis(corr.AxisFreqs, corr.Im, f, d);
    for (std::size_t i = 0; i < n; ++i) {
        const double den = std::max(c[i] * c[i] + d[i] * d[i], 1e-15);
        const double x = X[i];
        const double y = Y[i];
        X[i] = (x * c[i] + y * d[i]) / den;
        Y[i] = (y * c[i] - x * d[i]) / den;
    }
}

} // namespace

void SetCalibrationHooks(CalibrationHooks hooks) {
    Hooks() = std::move(hooks);
}

bool IsCalFileOffset18(const std::string& path) {
    std::string name;
    NameFromPath(path, name);
    return name.empty() || (name[0] >= '4' && name[0] <= '9');
}

std::string MicSerialFromFileName(const std::string& path) {
    std::string name;
    ExtractFileNameNoExt(path, name);
    if (!name.empty() && name.back() == '_') name = name.substr(0, name.find('_'));
    return name;
}

bool LoadMicCalFile(const std::string& path, bool applyNow) {
    ParsedKvm parsed;
    switch (ParseKvm(path, parsed)) {
    case LoadResult::Unreadable:
        MicSerial = NoMicSerial;
        return false;
    case LoadResult::Malformed:
        // Nothing of the file is taken: the previous points and sensitivity stay in force.
        ShowMessage(KvmLoadErrorText);
        SernoFieldText.clear();
        MicSerial.clear();
        return false;
    case LoadResult::Ok:
        break;
    }

    if (!parsed.hasHeader)
        CurrentSens = SensHeader{};
    else if (parsed.headerHasNumber)
        CurrentSens = SensHeader{parsed.headerValue, true, IsCalFileOffset18(path)};
    // A header without "DB" keeps the sensitivity as it was.
    ApplySensFactorRule();
    StationSensFactor.store(SensFactor.load());

    MicCalData.store(std::make_shared<const MicCalPoints>(std::move(parsed.points)));
    CalFileNameBoxText = path;
    MicCalFileName = path;
    AppliedCalFileName.clear();
    MicSerial = MicSerialFromFileName(path);
    SernoFieldText = MicSerial;
    if (applyNow && Hooks().ApplyCalibration) Hooks().ApplyCalibration();
    return true;
}

bool LoadStartupMicCalibration(const std::string& programFolder) {
    std::string folder;
    GetPublicDataFolder(folder);
    if (folder.empty()) return false;
    std::string stored;
    ConvertStoredPath(IniFile(folder + "Kelvora.ini").ReadString("MicPars", "LastMicFileName", ""), stored);
    MicCalFileName = stored;

    std::vector<std::string> candidates;
    if (stored.empty()) {
        candidates.push_back(folder + FlatCalFileName);
    } else {
        std::string name;
        NameFromPath(stored, name);
        candidates = {folder + name, stored, programFolder + FlatCalFileName};
    }
    bool loaded = false;
    for (const std::string& path : candidates) {
        if (!FileThere(path) || !LoadMicCalFile(path, false)) continue;
        CheckDeviceRateChange();
        loaded = true;
        break;
    }
    if (!stored.empty()) UpdateInputScale();
    return loaded;
}

int CorrectionNormBin() {
    const RateSnapshot rc = CurrentRate();
    const double k = rc->RateFactor;
    return static_cast<int>(RoundHalfEven(1000.0 * k / rc->SampleRate * rc->BlockLength));
}

void BuildMicCorrectionBins(const MicCalPoints& points, DataArray& Re, DataArray& Im) {
    const RateSnapshot rc = CurrentRate();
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
    const double s = (L[i5] - L[i5 + 1]) / std::log2(f[i5 + 1] / f[i5]);
    for (std::size_t i = 1; i < i5; ++i) L[i] = L[i5] + std::log2(f[i5] / f[i]) * s;
    L[0] = L[1] - 60.0;

    // 4-5: amplitudes, extended to 4N + 1 bins with a gentle roll-off above 23000 x k Hz.
    DataArray amp(4 * static_cast<std::size_t>(N) + 1, 0.0);
    for (std::size_t i = 0; i <= half; ++i) amp[i] = DBToAmplitude(L[i]);
    const std::size_t iH = static_cast<std::size_t>(RoundHalfEven(23000.0 * k / bw));
    const double A = amp[iH];
    const std::size_t last = amp.size() - 1;
    const std::size_t flatEnd = std::min(iH + 2000 * static_cast<std::size_t>(k), last);
    for (std::size_t i = iH + 1; i <= flatEnd; ++i) amp[i] = A;
    const std::size_t J = iH + 1000 * static_cast<std::size_t>(k);
    const double aJ = amp[J];
    const std::size_t slopeEnd = std::min(iH + 6000 * static_cast<std::size_t>(k), last);
    for (std::size_t i = flatEnd + 1; i <= slopeEnd; ++i)
        amp[i] = static_cast<double>(J) * aJ / static_cast<double>(i);
    const std::size_t M = iH + 3000 * static_cast<std::size_t>(k);
    const double aM = amp[M];
    for (std::size_t i = slopeEnd + 1; i <= last; ++i) {
        const double r = static_cast<double>(M) / static_cast<double>(i);
        amp[i] = r * r * aM;
    }

    // 6: minimum phase of the extended magnitude.
    DataArray phase;
    if (!MinimumPhaseFromMagnitude(amp, phase)) return;

    // 7: the complex correction on N / 2 + 1 bins; the Nyquist bin is 0.
    Re.assign(half + 1, 0.0);
    Im.assign(half + 1, 0.0);
    Re[0] = std::exp(amp[0]);
    for (std::size_t i = 1; i < half; ++i) {
        const double m = ExpSafe(amp[i]);
        Re[i] = m * std::cos(phase[i]);
        Im[i] = m * std::sin(phase[i]);
    }

    // 8: magnitude 1 at the normalisation bin.
    const std::size_t n1 = static_cast<std::size_t>(CorrectionNormBin());
    const double mag = std::hypot(Re[n1], Im[n1]);
    if (mag > 0.0 && std::isfinite(mag)) {
        const double g = 1.0 / mag;
        for (std::size_t i = 0; i <= half; ++i) {
            Re[i] *= g;
            Im[i] *= g;
        }
    }
}

void DivideByMicCorrection(DataArray& X, DataArray& Y, double binWidth) {
    if (const auto corr = MicCorr.load()) Divide(*corr, X, Y, binWidth);
}

void ApplyMicCorrection(bool longSweep, DataArray& Re, DataArray& Im) {
    const RateSnapshot rc = CurrentRate();
    const auto points = MicCalData.load();
    if (!points || points->Freqs.empty()) return;
    // Built locally: the inverse sweeps may be made away from the window thread, which alone publishes
    // the correction and the sensitivity (RebuildCalibrationData, from the same points).
    DataArray binRe, binIm;
    MicCorrection corr;
    if (!BuildCorrection(*points, binRe, binIm, corr)) return;
    const double length = (longSweep ? 262144.0 : 131072.0) * rc->RateFactor;
    Divide(corr, Re, Im, rc->SampleRate / length);
}

void DividePinkNoiseSpectraByCorrection() {
    const RateSnapshot rc = CurrentRate();
    const double bw = rc->SampleRate / static_cast<double>(rc->BlockLength);
    for (auto* target : {&Stimulus().StimSpectrumA, &Stimulus().StimSpectrumB}) {
        const auto current = target->load();
        if (!current) continue;
        auto divided = std::make_shared<FDomArray>(*current);
        DivideByMicCorrection(divided->Re, divided->Im, bw);
        target->store(std::move(divided));
    }
}

void RebuildCalibrationData() {
    const RateSnapshot rc = CurrentRate();
    const auto points = MicCalData.load();
    if (!points || points->Freqs.empty()) return;
    DataArray binRe, binIm;
    auto corr = std::make_shared<MicCorrection>();
    if (!BuildCorrection(*points, binRe, binIm, *corr)) return;
    SensAmplitude.store(DBToAmplitude(SensFactor.load()));
    MicCorr.store(std::move(corr));
    if (Hooks().DividePinkNoiseSpectra)
        Hooks().DividePinkNoiseSpectra();
    else
        DividePinkNoiseSpectraByCorrection();

    // 11: the compensation curve, the negative of the normalised response, on a 1/96-octave axis.
    const double bw = rc->SampleRate / static_cast<double>(rc->BlockLength);
    const DataArray f = BinAxis(binRe.size(), bw);
    DataArray levels(binRe.size());
    for (std::size_t i = 0; i < binRe.size(); ++i)
        levels[i] = -PowerToDB(binRe[i] * binRe[i] + binIm[i] * binIm[i]);
    auto resp = std::make_shared<CalCurve>();
    if (!MakeFreqAxis(resp->Freqs, 20000.0 * rc->RateFactor, 5.0, 1.0 / 96.0)) return;
    SplineOnLogAxis(f, levels, resp->Freqs, resp->DB);
    CalAxisCurve.store(std::make_shared<const CalCurve>(*resp));
    MicResp.store(std::move(resp));
    CalCurveToAxis(SmoothOctaves.load() / 8.0);
}

void CalCurveToAxis(double octaveFraction) {
    const auto resp = MicResp.load();
    if (!resp || resp->Freqs.empty()) return;
    auto curve = std::make_shared<CalCurve>();
    const bool rta = MeasMode.load() == 0 && Hooks().RtaDisplaySelected && Hooks().RtaDisplaySelected();
    if (rta) {
        if (const auto bands = RTABandFreqs.load()) curve->Freqs = *bands;
    } else if (octaveFraction < 1.1) {
        MakeFreqAxis(curve->Freqs, 20000.0 * CurrentRate()->RateFactor, 5.0, octaveFraction);
    } else if (const auto erb = LogFreqs800.load()) {
        curve->Freqs = *erb;
        OctaveFreqs.store(std::make_shared<const DataArray>(*erb));
        GridOctaveFraction.store(1.0);
    }
    if (!curve->Freqs.empty()) SplineOnLogAxis(resp->Freqs, resp->DB, curve->Freqs, curve->DB);
    CalAxisCurve.store(std::move(curve));
    if (Hooks().ReloadMainCurveReferences) Hooks().ReloadMainCurveReferences();
}

void CheckDeviceRateChange() {
    // Exact comparison: on this system two names that differ in case are two files.
    const bool fileChanged = AppliedCalFileName != MicCalFileName;
    const int rateClass = CurrentRate()->SampleRate != 48000 ? 1 : 0;
    const bool rateChanged = rateClass != RateIndex.load();
    if (rateChanged) {
        ResetLiveTracesAndRates(false);
        if (Hooks().RateClassChanged) Hooks().RateClassChanged();
        MakeERBAxis();
        RateIndex.store(rateClass);
        ApplySensFactorRule();
    }
    if (!fileChanged && !rateChanged) return;
    if (Hooks().ReloadPinkNoise)
        Hooks().ReloadPinkNoise();
    else
        LoadStimuli();
    RebuildCalibrationData();
    if (fileChanged) AppliedCalFileName = MicCalFileName;
    // The sensitivity and the sample scale both enter the input scale.
    UpdateInputScale();
}

void SetMicTrim(double dB) {
    MicTrim.store(dB);
    TrimAmplitude.store(DBToAmplitude(dB));
    UpdateInputScale();
}

void SetDefaultMicCurve() {
    const double k = CurrentRate()->RateFactor;
    auto points = std::make_shared<MicCalPoints>();
    points->Freqs = {1.0, 1.1, 25000.0 * k, 25001.0 * k};
    points->DB = {0.0, 0.0, 0.0, 0.0};
    MicCalData.store(std::move(points));
}

void ResetMicCalibration() {
    MicCalFileName.clear();
    MicSerial.clear();
    AppliedCalFileName.clear();
    SernoFieldText.clear();
    CalFileNameBoxText.clear();
    CurrentSens = SensHeader{};
    SensFactor.store(0.0);
    StationSensFactor.store(0.0);
    SensAmplitude.store(1.0);
    MicTrim.store(0.0);
    TrimAmplitude.store(1.0);
    RateIndex.store(-1);
    MicCalData.store(nullptr);
    MicCorr.store(nullptr);
    MicResp.store(nullptr);
    CalAxisCurve.store(nullptr);
}

} // namespace kel
