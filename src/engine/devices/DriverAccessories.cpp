/*
 * Holds the calculations behind driver measurements: sensitivity offset, time of flight and the
 * impulse window that follows it, and the levels, tone table and verdict of the PST functions.
 * Most functions are pure and take their inputs as arguments; TrackWindow instead carries its
 * history in the caller's TofTracking. Only the PST settings functions touch files, and an empty
 * path makes them fall back to defaults or report failure.
 */
#include "engine/devices/DriverAccessories.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"
#include "io/DataMathText.h"
#include "io/IniFile.h"
#include "io/Paths.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

std::optional<double> SensitivityOffsetDB(double DistanceM, double DriveVrms) {
    // The negated comparisons also reject NaN. At the reference drive, 2 m gives about +6.02 dB;
    // halving the drive voltage adds another 6.02 dB.
    if (!(DistanceM >= MinMicDistanceM) || !(DriveVrms >= MinDriveVrms)) return std::nullopt;
    return 20.0 * std::log10(DistanceM) + 20.0 * std::log10(SensitivityDriveVrms / DriveVrms);
}

// Both -1 and 3 make PhaseDelayFor return no value. An item index of -1, as for no selection,
// becomes mode 0 while photosync is active and enabled.
int PhaseDelayMode(bool PhotosyncActive, bool PhotosyncEnabled, int ItemIndex) {
    if (!PhotosyncActive) return -1;
    if (!PhotosyncEnabled) return 3;
    return std::clamp(ItemIndex, 0, 3);
}

std::optional<double> PhaseDelayFor(int Mode, double DistanceM, double TimeOfFlightS) {
    switch (Mode) {
    case 0:
        return -(DistanceM / SpeedOfSoundMps);
    case 1:
        return 0.0;
    case 2:
        return -TimeOfFlightS;
    default:
        return std::nullopt;
    }
}

double TimeOfFlightS(double PeakTimeS, double PeakFraction) {
    // MeasuredDelayMs is negative for a positive fraction, so the sum subtracts: a peak at 0.003 s
    // with a fraction of 0.001 gives 3 - 1 = 2 ms, or 0.002 s.
    return (PeakTimeS * 1000.0 + MeasuredDelayMs(PeakFraction)) * 0.001;
}

double MeasuredDelayMs(double PeakFraction) {
    return -1000.0 * PeakFraction;
}

int PhotoBarPosition(double Level, double Reference) {
    if (!(Level > 0.0) || !(Reference > 0.0)) return -1;
    // 500 steps span 30 dB, so a level equal to the reference gives 0 and one 15 dB above it gives
    // 250.
    return static_cast<int>(RoundToInt(AmplitudeToDB(Level / Reference) * 500.0 / 30.0));
}

TofTexts TimeOfFlightTexts(double TimeOfFlightS) {
    TofTexts t;
    FloatToStrTrimmed(3, t.Msec, TimeOfFlightS * 1000.0);
    FloatToStrTrimmed(2, t.Inches, TimeOfFlightS * SpeedOfSoundMps * 39.37);
    FloatToStrTrimmed(2, t.Cm, TimeOfFlightS * SpeedOfSoundMps * 100.0);
    t.Msec += " [msec]";
    t.Inches += " [inches]";
    t.Cm += " [cm]";
    return t;
}

WindowRange TrackWindow(WindowRange W, double TimeOfFlightS, bool PhotosyncActive, bool StartTracks,
                        int IRShift, TofTracking& Tracking) {
    double length = W.Right - W.Left;
    // A window shorter than 0.1 ms, or reversed, is replaced by 3 ms if it is moved.
    if (length < 0.1) length = 3.0;
    if (PhotosyncActive) {
        if (StartTracks) {
            // The first tracking adds the whole flight time, later ones only its change. A left
            // edge of 1 ms goes to 4 at 3 ms of flight, then to 5 at 4 ms.
            const double start = Tracking.Tracked ? W.Left + (TimeOfFlightS - Tracking.LastTOF) * 1000.0
                                                  : TimeOfFlightS * 1000.0 + W.Left;
            W.Left = start;
            W.Right = start + length;
        }
        Tracking.Tracked = true;
    }
    W.Left = std::max(W.Left, -static_cast<double>(IRShift));
    // Updated on each call, even with photosync off, because the next shift is measured from it.
    Tracking.LastTOF = TimeOfFlightS;
    return W;
}

WindowRange WindowAfterPhotosyncOff(WindowRange W, double LastTOFs, int IRShift) {
    const double length = W.Right - W.Left;
    // The length is taken before the limit applies, so a clamped left edge pulls the right one
    // along: 3..6 ms less 4 ms with IRShift 0 becomes 0..3.
    W.Left = std::max(W.Left - LastTOFs * 1000.0, -static_cast<double>(IRShift));
    W.Right = W.Left + length;
    return W;
}

PSTGains PSTGainsOf(double ToneLevel) {
    PSTGains g;
    // 20 units make 1 dB: a ToneLevel of 1000 gives 0 dB and a High gain of 1, while 0 gives -50
    // dB.
    const double db = ToneLevel * 0.05 - 50.0;
    g.High = std::pow(10.0, db / 20.0);
    g.Tone = std::pow(10.0, (db - PSTLowOffsetDB) / 20.0);
    g.Low = g.Tone;
    return g;
}

int PSTColorDelayMs(int PrimedBuffers) {
    // One buffer gives 28.44, rounded to 28 ms. Rounding comes after the multiplication, so four
    // buffers give 114, not 112.
    return static_cast<int>(RoundToInt(PrimedBuffers * 2730000.0 / 96000.0));
}

DataArray PSTToneTable(int SampleRate) {
    // At 48000 Hz this is 240 samples, five whole 1 kHz cycles, so the table can repeat without a
    // jump. A zero or negative rate gives an empty table.
    DataArray t(static_cast<std::size_t>(std::max(0, SampleRate / 200)));
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / SampleRate);
    return t;
}

PSTVerdict PSTIntensity(int Function, double PulseLevel, bool High, int ThresholdDB) {
    PSTVerdict v;
    if (Function == 0) return v;
    v.Shown = true;
    if (!(PulseLevel > 0.0)) return v;
    v.HaveLevel = true;
    const double level = 20.0 * std::log10(PulseLevel) - (High ? PSTLowOffsetDB : 0.0);
    v.LevelDB = RoundToInt(level);
    // The verdict uses the unrounded level: 69.6 against a threshold of 70 shows as 70 but fails,
    // while exactly 70 passes.
    v.Pass = !(level < ThresholdDB);
    return v;
}

namespace {

int WholeOr(const IniDocument& doc, const char* key, int def) {
    const auto raw = doc.Value("Sweep", key);
    if (!raw) return def;
    const auto v = ParseIniInteger(*raw);
    return v ? static_cast<int>(*v) : def;
}

} // namespace

PSTSettings ReadPSTSettings(const std::filesystem::path& Path) {
    PSTSettings s;
    if (Path.empty()) return s;
    const IniDocument doc = IniDocument::Load(Path);
    // A damaged file yields the defaults for both settings; in a readable one each missing or
    // non-integer value falls back separately.
    if (doc.Damaged()) return s;
    s.ToneLevel = WholeOr(doc, "ToneLevel", s.ToneLevel);
    s.ThreshLevel = WholeOr(doc, "ThreshLevel", s.ThreshLevel);
    return s;
}

bool WritePSTToneLevel(const std::filesystem::path& Path, double ToneLevel) {
    // Non-finite levels are refused before rounding, since they have no integer value.
    if (Path.empty() || !std::isfinite(ToneLevel)) return false;
    return IniFile(Path).WriteInteger("Sweep", "ToneLevel", RoundToInt(ToneLevel));
}

bool WritePSTThreshLevel(const std::filesystem::path& Path, int ThreshLevel) {
    if (Path.empty()) return false;
    return IniFile(Path).WriteInteger("Sweep", "ThreshLevel", ThreshLevel);
}

std::filesystem::path PSTFilePath() {
    std::string folder;
    GetPublicDataFolder(folder);
    if (folder.empty()) return {};
    return std::filesystem::path(folder) / PSTFileName;
}

} // namespace kel
