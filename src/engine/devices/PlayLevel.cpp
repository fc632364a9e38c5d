/*
 * Works out playback gains, sweep limits and drive levels, and carries a compression run from
 * level to level. BeginComprRun sets the first level and empties the result set, ComprLiveStep
 * counts captures and appends each completed level, and HaltComprRun resets the counters and
 * returns to the normal gain. They share PlayState, and the cleared PlayEnabled reaches the mute
 * only through SyncSoundcardPlayState.
 */
#include "engine/devices/PlayLevel.h"

#include "dsp/DataMath.h"
#include "engine/devices/DeviceSelection.h"
#include "engine/devices/DeviceState.h"
#include "platform/mixer/MasterMute.h"

#include <algorithm>
#include <cmath>

namespace kel {

double ClampPlayLevel(double LevelDB) {
    return std::isfinite(LevelDB) ? std::min(LevelDB, 0.0) : 0.0;
}

// 0 dB gives 10^(-3 / 20), about 0.708, while ComprGainOf gives 1.0 for the same level.
double PlayLevelGainOf(double LevelDB) {
    return std::pow(10.0, (ClampPlayLevel(LevelDB) - 3.0) / 20.0);
}

double ComprGainOf(double LevelDB) {
    return std::pow(10.0, LevelDB / 20.0);
}

ComprLevelSteps SnapComprLevels(double Start, double Step) {
    ComprLevelSteps r;
    // A start of -10.1 with step 0.6 becomes step 0.5 and start -10.5, since -10.1 / 0.5 = -20.2
    // rounds down to -21. The 1e-9 keeps an exact multiple from slipping a whole step through
    // rounding error.
    r.Step = std::max(0.25, std::nearbyint(Step * 4.0) / 4.0);
    // Down (more negative) to the next multiple of the step.
    r.Start = std::floor(Start / r.Step + 1e-9) * r.Step;
    r.Moved = r.Start != Start || r.Step != Step;
    return r;
}

SweepBand ClampSweepBand(double Start, double Stop, int RateFactor) {
    const double top = 23000.0 * std::max(1, RateFactor);
    SweepBand b;
    b.StartEdit = std::min(Start, top);
    b.StopEdit = std::min(Stop, top);
    // The edits keep the order given, while the band is sorted: 30000 and 100 at factor 1 give
    // edits 23000 and 100 but a band from 100 to 23000.
    b.Start = std::min(b.StartEdit, b.StopEdit);
    b.Stop = std::max(b.StartEdit, b.StopEdit);
    return b;
}

bool SyncSoundcardPlayState(const PlaySyncView& View, const std::function<void(bool)>& SetMute,
                            const std::function<void()>& RequestRestart) {
    DeviceState& dev = Devices();
    PlayState& play = Playback();
    const bool paused = play.PlayPaused.load();
    const bool wanted = dev.PlayEnabled.load() && !paused;
    const bool changed =
        View.Force || View.PauseButtonDown != paused || View.MenuSaysPlaying != dev.PlayEnabled.load();
    if (!changed && wanted == dev.SoundcardPlaying.load()) return dev.SoundcardPlaying.load();
    if (SetMute)
        SetMute(!wanted);
    else
        SetMasterMute(!wanted);
    dev.SoundcardPlaying.store(wanted);
    if (!play.PlaySyncDone.exchange(true) && RequestRestart) RequestRestart();
    UpdateMainCaption(dev.MicPresent.load(), dev.Is96kMic.load(), !wanted);
    return wanted;
}

std::optional<double> DriveVrms(double Watts, int Ohms) {
    // The negated comparison refuses NaN too, which a plain "less than" would let through.
    if (!(Watts >= MinDrivePowerWatts) || !std::isfinite(Watts) || Ohms <= 0) return std::nullopt;
    return std::sqrt(Watts * Ohms);
}

std::optional<double> PowerSweepLevelDB(double Watts, int Ohms, bool Switch141) {
    if (!(Watts >= MinDrivePowerWatts) || !std::isfinite(Watts)) return std::nullopt;
    // 2 W into 4 ohms with the switch on gives -3.01 - 6.02 - 3.01 = -12.04 dB.
    double level = -10.0 * std::log10(Watts);
    if (Switch141) level -= 6.0206;
    if (Ohms == 4) level -= 3.0103;
    return level;
}

std::string ComprStartRefusal(bool PowerConfigured, const std::string& Folder, const std::string& Base) {
    if (!PowerConfigured) return ComprPowerFirstText;
    if (Folder.empty() || Base.empty()) return ComprNotSelectedText;
    return {};
}

void BeginComprRun(PlayState& Play, CompressionRun& Run) {
    Run.Halted = false;
    Run.Set.assign(1, DataArray{});
    const double start = Play.ComprStartLevel.load();
    Play.PlayLevelGain.store(ComprGainOf(start));
    Play.ComprLevel.store(start);
    Play.ComprLevelIndex.store(0);
    Play.ComprStep.store(0);
    Play.ComprStepStart.store(1000000.0);
}

void HaltComprRun(PlayState& Play, CompressionRun& Run, bool ByButton) {
    if (ByButton) Run.Halted = true;
    Play.ComprState.store(0);
    Play.ComprLevelIndex.store(0);
    Play.ComprStep.store(-1);
    Play.PlayLevelGain.store(PlayLevelGainOf(Play.ComprStartLevel.load()));
    Devices().PlayEnabled.store(false);
}

void AppendCompressionStep(TDAArray& Set, double Level, const DataArray& Freq, const DataArray& Mag,
                           const DataArray& Phase) {
    // Slot 0 is the axis and slot 1 the levels after a leading -1, so level k has its magnitude in
    // slot 2k and its phase in slot 2k + 1.
    if (Set.size() < 2 || Set[0].empty()) {
        Set.assign(2, DataArray{});
        Set[0] = Freq;
        Set[1].assign(1, -1.0);
    }
    const DataArray& axis = Set[0];
    DataArray m(axis.size()), p(axis.size());
    const std::size_t n = std::min({Freq.size(), Mag.size()});
    if (Freq.size() == axis.size() && Freq == axis && Mag.size() == axis.size()) {
        m = Mag;
        p = Phase.size() == axis.size() ? Phase : DataArray(axis.size(), 0.0);
    } else if (n >= 2) {
        // The smoothing changed during the run: the level is put onto the set's axis.
        std::size_t j = 0;
        // j only moves forward, which needs both axes ascending; beyond the measured range the
        // clamp holds the end value.
        for (std::size_t i = 0; i < axis.size(); ++i) {
            while (j + 2 < n && Freq[j + 1] < axis[i]) ++j;
            const double f = std::clamp(axis[i], Freq[j], Freq[j + 1]);
            m[i] = InterpolateLinear(f, Freq[j], Mag[j], Freq[j + 1], Mag[j + 1]);
            p[i] = j + 1 < Phase.size() ? InterpolateLinear(f, Freq[j], Phase[j], Freq[j + 1], Phase[j + 1])
                                        : 0.0;
        }
    }
    Set[1].push_back(Level);
    Set.push_back(std::move(m));
    Set.push_back(std::move(p));
}

ComprHandOff ComprLiveStep(PlayState& Play, CompressionRun& Run, bool ImpulseFound, const DataArray& Freq,
                           const DataArray& Mag, const DataArray& Phase) {
    const int state = Play.ComprState.load();
    if (state == 0 || !(state == 3 || Run.Halted) || !ImpulseFound) return ComprHandOff::None;
    const int step = Play.ComprStep.load() + 1;
    Play.ComprStep.store(step);
    // With three captures per level the first two return Counted and the third is appended; a halt
    // skips the count.
    if (!Run.Halted && step < Run.CapturesPerLevel) return ComprHandOff::Counted;
    Play.ComprStep.store(0);
    Play.ComprState.store(1);
    const double level = Play.ComprTakenLevel.load();
    if (!Run.Halted) AppendCompressionStep(Run.Set, level, Freq, Mag, Phase);
    // A level of -0.25 dB leaves the run in state 1 for another level; at 0 dB it finishes.
    if (level <= -0.1 && !Run.Halted) return ComprHandOff::Appended;
    Play.ComprState.store(0);
    return ComprHandOff::Finished;
}

} // namespace kel
