#pragma once
// The rules of the play level window, the amplifier power set-up and the speaker compression test, kept
// apart from their windows: the play switch that every window routes through (SyncSoundcardPlayState),
// the play level and the test's level steps, the drive voltage and the safe sweep level for a chosen
// power, and the run itself (start, the live update's hand-off of finished levels, halt).
//
// Window thread only; the output path and the wave buffer handler read the PlayState members the run
// writes.

#include "dsp/DataArray.h"
#include "engine/devices/PlayState.h"

#include <functional>
#include <optional>
#include <string>

namespace kel {

// ---- Play level ----

// The play level never goes above 0 dB; the output plays it 3 dB lower: 10^((L - 3)/20).
double ClampPlayLevel(double LevelDB);
double PlayLevelGainOf(double LevelDB);
// A compression level plays without the 3 dB offset: 10^(L/20).
double ComprGainOf(double LevelDB);

// The two level editors of the test step by 0.25 dB: the step is rounded to a multiple of 0.25 dB (at
// least 0.25) and the start level moved down to the next multiple of the step.
struct ComprLevelSteps {
    double Start = -16.0;
    double Step = 2.0;
    bool Moved = false; // an editor has to be rewritten
};
ComprLevelSteps SnapComprLevels(double Start, double Step);

// The band of the band-limited sweep: both edges at most 23000 x RateFactor Hz (the editors show the
// clamped value); the settings take them in rising order.
struct SweepBand {
    double StartEdit = 50.0, StopEdit = 3000.0; // what the editors show
    double Start = 50.0, Stop = 3000.0;         // what the settings take
};
SweepBand ClampSweepBand(double Start, double Stop, int RateFactor);

// ---- The play switch ----

// What SyncSoundcardPlayState reads of the windows: the main window's pause button and the caption of
// the main menu's play entry.
struct PlaySyncView {
    bool Force = false;
    bool PauseButtonDown = false;
    bool MenuSaysPlaying = false; // the entry reads "Mute the Soundcard"
};
// The program agrees with PlayEnabled and PlayPaused: the output is muted or not (SetMute, true to
// mute; the master mute when empty) unless nothing changed, and the caption follows. The first sync
// that acts asks for a restart of the audio chain (RequestRestart). Returns SoundcardPlaying. The
// windows set their boxes, the menu entry and the run/pause state themselves.
bool SyncSoundcardPlayState(const PlaySyncView& View, const std::function<void(bool)>& SetMute = {},
                            const std::function<void()>& RequestRestart = {});

// ---- Amplifier power ----

// The lowest power the set-up takes: smaller or negative entries would give an infinite gain.
inline constexpr double MinDrivePowerWatts = 0.001;
// sqrt(watts x ohms); none below MinDrivePowerWatts.
std::optional<double> DriveVrms(double Watts, int Ohms);
// The sweep level that makes the amplifier deliver Watts into Ohms when its volume is set to the
// drive switch's voltage at 0 dB: -10 log10(watts), less 6.0206 dB at the 1.41 V position and less
// 3.0103 dB at 4 ohms. None below MinDrivePowerWatts.
std::optional<double> PowerSweepLevelDB(double Watts, int Ohms, bool Switch141);

// ---- The compression run ----

inline constexpr const char* ComprPowerFirstText =
    "You must configure the power related to the output volume first.";
inline constexpr const char* ComprNotSelectedText = "Folder or file name base not selected";

// The run's window-thread state beside PlayState.
struct CompressionRun {
    bool Halted = false;
    // Captures per level; the last one of a level goes into the set.
    int CapturesPerLevel = 2;
    double DriveVrms = -1.0; // Vrms at the configured maximum power; -1: none
    double StartFreq = 50.0, StopFreq = 3000.0;
    bool FullBand = false;
    std::string Folder, BaseName;
    // The set being collected (layout of io/CompressionFileSet.h); one empty entry at the start.
    TDAArray Set{DataArray{}};
};

// The start's first checks, in order; the message to show, empty when the run may start.
std::string ComprStartRefusal(bool PowerConfigured, const std::string& Folder, const std::string& Base);

// Start: the first level, an empty set, no level ended before the first is set. The run begins when
// ComprState becomes 1 (the un-mute timer of the power set-up).
void BeginComprRun(PlayState& Play, CompressionRun& Run);
// Halt: idle, back at the start level, play off (the caller syncs). The gain is the one the play level
// box gives that level, as the box shows it from now on. ByButton marks a halt the user asked for.
void HaltComprRun(PlayState& Play, CompressionRun& Run, bool ByButton);

enum class ComprHandOff {
    None,     // no capture of the run was due
    Counted,  // a capture of this level counted, more follow
    Appended, // the level is done and in the set; the next follows
    Finished, // the level was the last one (or the run was halted): write the set and halt
};
// The live update's hand-off after a frequency-response pass: Freq, Mag and Phase are the live curve.
ComprHandOff ComprLiveStep(PlayState& Play, CompressionRun& Run, bool ImpulseFound, const DataArray& Freq,
                           const DataArray& Mag, const DataArray& Phase);
// Adds a finished level to the set; a curve on another axis than the first is put onto its axis.
void AppendCompressionStep(TDAArray& Set, double Level, const DataArray& Freq, const DataArray& Mag,
                           const DataArray& Phase);

} // namespace kel
