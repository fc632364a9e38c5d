#pragma once
// The rules of the driver-measurement window and of the photo-sync board test, kept apart from their
// windows: the sensitivity offset (dBSPL at 2.83 V and 1 m), the phase-delay policy and the
// time-of-flight tracking that the live update applies while photo-sync runs, and the board test's gains,
// timer interval, intensity verdict and its settings file "PST.txt".
//
// Window thread only (plain functions on values; the file functions touch only "PST.txt").

#include "dsp/DataArray.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kel {

// ---- Driver window ----
inline constexpr double SpeedOfSoundMps = 343.2;
// The drive voltage the sensitivity is given for (2.83 V).
inline constexpr double SensitivityDriveVrms = 2.828;
// The smallest distance and drive the editors take: zero or less would give an infinite offset.
inline constexpr double MinMicDistanceM = 0.01;
inline constexpr double MinDriveVrms = 0.01;
// The photo-sync reference level the bar is measured against.
inline constexpr double PhotoReferenceLevel = 570.0;

// 20 log10(distance / 1 m) + 20 log10(2.828 / drive); none when either is below its minimum.
std::optional<double> SensitivityOffsetDB(double DistanceM, double DriveVrms);

// "   Auto Adjust phase Delay to: " items.
enum class PhaseDelayItem { MicDistance = 0, Zero = 1, MeasuredTOF = 2, Manual = 3 };
inline constexpr const char* PhaseDelayCaptions[4] = {"Microphone to ref point Distance", "Zero delay",
                                                      "Measured time-of-flight", "No change (manual)"};

// The item chosen while photo-sync is active and switched on, 3 while active but off, -1 when not
// active.
int PhaseDelayMode(bool PhotosyncActive, bool PhotosyncEnabled, int ItemIndex);
// The main curve's phase delay (seconds) a mode sets: 0 the distance's travel time, 1 none, 2 the time
// of flight (both as negative delays); none for 3 and -1 (the entry keeps what it holds).
std::optional<double> PhaseDelayFor(int Mode, double DistanceM, double TimeOfFlightS);

// The time of flight (s) of a photo-sync pass: the measured impulse's delay behind the reference pulse,
// less the reference pulse's sub-sample offset.
double TimeOfFlightS(double PeakTimeS, double PeakFraction);
// The measured delay (ms) the impulse view shifts its points by: the sub-sample offset of the peak.
double MeasuredDelayMs(double PeakFraction);
// The photo-sync bar: round(dB(level / reference) x 500 / 30) for a positive level, else -1.
int PhotoBarPosition(double Level, double Reference = PhotoReferenceLevel);

// The time-of-flight labels: "<ms> [msec]", "<inches> [inches]", "<cm> [cm]".
struct TofTexts {
    std::string Msec, Inches, Cm;
};
TofTexts TimeOfFlightTexts(double TimeOfFlightS);

// Window tracking of the impulse-response window (ms, relative to the reference pulse with photo-sync).
struct TofTracking {
    bool Tracked = false; // tracking has begun
    double LastTOF = 0.0; // s
};
struct WindowRange {
    double Left = -1.0, Right = 4.0;
};
// One live update's step: with photo-sync and the box "IR window edges track time-of-flight" the window
// moves by the change of the time of flight (the first time to it); its length stays (3 ms when below
// 0.1 ms). The start never lies before -IRShift ms.
WindowRange TrackWindow(WindowRange W, double TimeOfFlightS, bool PhotosyncActive, bool StartTracks,
                        int IRShift, TofTracking& Tracking);
// Photo-sync switched off: the window moves back by the last time of flight, so that it covers the same
// part of the response relative to its peak; its length stays.
WindowRange WindowAfterPhotosyncOff(WindowRange W, double LastTOFs, int IRShift);

// ---- Photo-sync board test ----
inline constexpr double PSTLowOffsetDB = 0.25;
struct PSTGains {
    double Tone = 1.0, High = 1.0, Low = 1.0;
};
// Tone level v: gain dB = v x 0.05 - 50; the tone and the low sweep 0.25 dB lower.
PSTGains PSTGainsOf(double ToneLevel);
// The delay between a sweep's start message and the panels' change: the primed playback buffers'
// duration, computed with 96000 whatever the rate (the board test runs on the 96 kHz model; at 48 kHz it
// is half the real latency, kept as it is).
int PSTColorDelayMs(int PrimedBuffers);
// The 1 kHz test tone: SampleRate / 200 samples of sin(2 pi 1000 i / fs).
DataArray PSTToneTable(int SampleRate);

struct PSTVerdict {
    bool Shown = false; // false: function 0, the panel reads "--"
    bool Pass = false;
    bool HaveLevel = false;
    long long LevelDB = 0; // "last intensity = "
};
inline constexpr const char* IntensityPassText = "Intensity PASS";
inline constexpr const char* IntensityFailText = "Intensity *fail*";
PSTVerdict PSTIntensity(int Function, double PulseLevel, bool High, int ThresholdDB);

// "PST.txt" in the public data folder: [Sweep] ToneLevel (700) and ThreshLevel (60).
inline constexpr const char* PSTFileName = "PST.txt";
inline constexpr const char* PSTIniErrorText = "ERROR: Cannot open INI file!";
struct PSTSettings {
    int ToneLevel = 700;
    int ThreshLevel = 60;
};
// A missing or damaged file gives both defaults; a value that is no whole number gives its default.
PSTSettings ReadPSTSettings(const std::filesystem::path& Path);
bool WritePSTToneLevel(const std::filesystem::path& Path, double ToneLevel);
bool WritePSTThreshLevel(const std::filesystem::path& Path, int ThreshLevel);
// "PST.txt" in the public data folder; empty when the folder is unknown.
std::filesystem::path PSTFilePath();

} // namespace kel
