/*
 * Produces one playback buffer at a time from either a stored array or a formula evaluated per
 * sample. FillOutputBlock first fixes the gain, then serves pending restart requests, then picks
 * the source, and last writes the words, handing each one to the recorder as well while a
 * recording runs. Array sources continue from StimulusPos and wrap at their end; computed sources
 * continue from ToneSampleIndex. The compression step and the high/low alternation are tied to the
 * array position, so they take place only while an array plays.
 */
#include "engine/stimuli/OutputBlock.h"

#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"
#include "engine/Clock.h"
#include "engine/EngineHost.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/stimuli/Stimuli.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/streaming/WaveStreaming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace kel {
namespace {

double NowDays() {
    using Days = std::chrono::duration<double, std::ratio<86400>>;
    return std::chrono::duration_cast<Days>(EngineClock().now().time_since_epoch()).count();
}

// Runs the installed builder and returns the array it published.
SharedStimulus Rebuilt(std::atomic<void (*)()>& builder, AtomicSharedPtr<const DataArray>& array) {
    // The array is loaded again after the build because the builder returns nothing. Without a
    // builder the old array comes back, so a caller that needs a certain length has to test it
    // again.
    if (auto build = builder.load()) build();
    return array.load();
}

// The recorder while this buffer is filled; null while no recording runs.
class RecorderHold {
public:
    // Leave runs only when Enter succeeded, and on each way out of the fill, including the early
    // returns for silence. Copying is deleted because a copy would call Leave a second time.
    explicit RecorderHold(StimulusRecorder& r) : recorder_(r.Enter() ? &r : nullptr) {}
    ~RecorderHold() {
        if (recorder_) recorder_->Leave();
    }
    RecorderHold(const RecorderHold&) = delete;
    RecorderHold& operator=(const RecorderHold&) = delete;
    StimulusRecorder* get() const { return recorder_; }

private:
    StimulusRecorder* recorder_;
};

// Silent words are recorded too, so the recording stays as long as what was played.
void FillSilence(std::uint32_t* buffer, StimulusRecorder* recorder) {
    for (int w = 0; w < OutBufferPairs; ++w) {
        buffer[w] = 0;
        if (recorder) recorder->AppendRecordedPair(0, 0);
    }
}

// Overdrive is held at full scale instead of wrapping into spikes of the opposite sign.
inline std::uint16_t OutputSample(double x) {
    // NaN has to go first: clamp would pass it through, and converting it to an integer is
    // undefined.
    if (!(x == x)) return 0; // NaN
    // Examples: 40000 becomes 32767, and -3.7 becomes -3.
    const double t = std::clamp(std::trunc(x), -32768.0, 32767.0);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(t));
}

// The values 1 and -1 pack to 0xFFFF0001. The cast to an unsigned 16-bit value keeps the sign bits
// of the earlier sample out of the upper half.
inline std::uint32_t PackPair(double x1, double x2) {
    return static_cast<std::uint32_t>(OutputSample(x1)) |
           (static_cast<std::uint32_t>(OutputSample(x2)) << 16);
}

// The recorder is null while no recording runs.
void Emit(std::uint32_t* buffer, int w, double x1, double x2, StimulusRecorder* recorder) {
    // The recorder gets the two halves of the finished word, so it stores the truncated and
    // limited samples rather than the values before them.
    const std::uint32_t word = PackPair(x1, x2);
    buffer[w] = word;
    if (recorder)
        recorder->AppendRecordedPair(static_cast<std::int16_t>(word & 0xFFFFu),
                                     static_cast<std::int16_t>(word >> 16));
}

} // namespace

std::uint32_t PackOutputPair(double x1, double x2) {
    return PackPair(x1, x2);
}

void OutputPosition::RestartStimulus() {
    StimulusPos.store(0, std::memory_order_release);
    StimulusWrapped.store(true, std::memory_order_release);
}

void ComprStepCheck(const OutputPosition& position, PlayState& play) {
    // The test is for equality, so this has to run before every single sample; a position that is
    // stepped over would not trigger until the next pass through the array.
    if (position.StimulusPos.load(std::memory_order_relaxed) != play.ComprStepAt.load()) return;
    if (play.ComprState.load() != 1) return;
    if (play.PlayLevelGain.load() >= 0.9999) return;
    // The start time is stored before the state becomes 2, so a thread that sees state 2 with
    // acquire ordering also sees the time and any new level. This happens for a nonzero ComprStep
    // too, which leaves the level as it is.
    play.ComprStepStart.store(NowDays(), std::memory_order_release);
    if (play.ComprStep.load() == 0) {
        const int index = play.ComprLevelIndex.load();
        // With index 3, step size 2 and start level -20 the level is -14 dB, a gain of about 0.2.
        // Levels above 0 dB are held at 0. FillOutputBlock has already taken its scale, so the new
        // gain is heard from the next buffer.
        const double level = std::min(index * play.ComprStepSize.load() + play.ComprStartLevel.load(), 0.0);
        play.ComprLevel.store(level, std::memory_order_release);
        play.PlayLevelGain.store(std::pow(10.0, level / 20.0), std::memory_order_release);
        PostEngineMessage(EngineEvent::ComprLevel);
        play.ComprLevelIndex.store(index + 1, std::memory_order_release);
    }
    // A halt from the window in the meantime (state 0) is kept.
    int expected = 1;
    play.ComprState.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
}

void FillOutputBlock(std::uint32_t* buffer) {
    StimulusState& st = Stimulus();
    OutputPosition& out = st.output;
    ToneSetState& tones = st.toneSets;
    PlayState& play = Playback();
    const RateSnapshot rc = CurrentRate();
    const int page = static_cast<int>(Playback().MeasMode.load());
    const int k = std::max(1, rc->RateFactor);
    const bool toneMode = (play.Tone55On.load() && play.PlayLevelFormVisible.load()) ||
                          (play.Use55HzTone.load() && play.OptoBoxVisible.load());
    const double omega = 2.0 * std::numbers::pi / static_cast<double>(rc->SampleRate);
    const RecorderHold hold(st.recorder);
    StimulusRecorder* const recorder = hold.get();

    // The gain is taken once: a change made during this call applies from the next buffer.
    double g = play.PowerSweepOn.load() ? play.PowerSweepGain.load() : play.PlayLevelGain.load();
    // The trim applies on page 2 only, and only while the compression test is in a state above 0.
    if (play.ComprState.load() > 0 && page == 2) g *= play.DriveTrimGain.load();
    if (play.InvertPlayLevel.load()) g = -g;
    const double scale = OutputFullScale * g;

    // The exchange reads and clears the request in one step, so a request that arrives later is
    // kept for the next buffer.
    if (out.StimulusRestartRequested.exchange(false, std::memory_order_acq_rel)) out.RestartStimulus();
    if (tones.ToneSampleIndexResetRequested.exchange(false, std::memory_order_acq_rel))
        out.ToneSampleIndex.store(0, std::memory_order_release);

    const bool toneSetPlays = tones.ToneSetActive.load() && tones.ToneSetPlay.load();
    const std::size_t longSweep = 262144u * static_cast<std::size_t>(k);
    // This array stays the source when no branch below picks another.
    SharedStimulus src = st.StimulusBufA.load();
    if (Devices().IsCalStationShown()) {
        src = st.CalStationSweep.load();
        // One rebuild is tried per buffer. If the length is still wrong, the position is left
        // where it was and the next buffer tries again.
        if (StimulusLength(src) != longSweep) src = Rebuilt(st.CalStationSweepBuilder, st.CalStationSweep);
        if (StimulusLength(src) != longSweep) {
            // Its sweep is not built yet: silence rather than a repeat of the buffer's old content.
            FillSilence(buffer, recorder);
            return;
        }
    } else if (page == 3) {
        const bool full = play.SweepFullBand.load();
        auto& chosen = full ? st.SweepStimulus : st.SweepStimulusAlt;
        src = chosen.load();
        // Longer arrays are accepted here, whereas the other sweep pages want the exact length.
        // The result is not tested again: an empty array ends in silence below, and any other
        // length is played as it is.
        if (StimulusLength(src) < longSweep) src = Rebuilt(st.SweepStimulusBuilder, chosen);
    } else if (page == 4) {
        src = st.SweepStimulus.load();
        if (StimulusLength(src) != longSweep) src = Rebuilt(st.SweepStimulusBuilder, st.SweepStimulus);
    } else if (page == 5) {
        src = st.ShortSweepStimulus.load();
        if (StimulusLength(src) != longSweep / 2)
            src = Rebuilt(st.ShortSweepStimulusBuilder, st.ShortSweepStimulus);
    } else if (page == 0 && toneSetPlays) {
        // The table is swapped only when a new set was flagged, and the position goes back to 0
        // with it. Until then the held pointer keeps the old table alive and playing.
        if (tones.ToneSetLoaded.exchange(false, std::memory_order_acq_rel)) {
            out.StimulusPos.store(0, std::memory_order_release);
            out.ToneSetStimulus = tones.ToneSetTable.load();
        }
        src = out.ToneSetStimulus;
    } else if (page == 2 && !play.Tone55On.load()) {
        if (FRStimulusChoice() == 0) {
            src = st.NoiseStimulus.load();
        } else if (play.PSTFormShown.load() && play.PSTFunction.load() == 0) {
            src = play.PSTToneTable.load();
        } else if (!play.SweepFullBand.load()) {
            auto b = st.StimulusBufB.load();
            // A block sweep shorter than BlockLength, or none at all, leaves StimulusBufA in
            // place.
            if (StimulusLength(b) >= static_cast<std::size_t>(rc->BlockLength)) src = std::move(b);
        }
    }

    if ((page != 0 && page != 1 && !toneMode) || toneSetPlays) {
        const int len = static_cast<int>(StimulusLength(src));
        if (len == 0) {
            // Nothing to play (an empty table): silence, never an index into an empty array.
            FillSilence(buffer, recorder);
            return;
        }
        // The reference stays valid for the whole call because src shares ownership, even if a new
        // array is published meanwhile.
        const DataArray& s = *src;
        const bool pstAlternates = play.PSTFormShown.load() && play.PSTFunction.load() == 2;
        // Reads one scaled sample and moves on. With len 4, position 3 is read, then the position
        // returns to 0 and the wrap flag is set.
        auto next = [&] {
            int pos = out.StimulusPos.load(std::memory_order_relaxed);
            const double v = s[pos] * scale;
            if (++pos >= len) {
                out.RestartStimulus();
            } else {
                out.StimulusPos.store(pos, std::memory_order_relaxed);
            }
            return v;
        };
        for (int w = 0; w < OutBufferPairs; ++w) {
            // The position may come from a longer array: 300000 in an array of 262144 restarts
            // here instead of reading past the end.
            if (out.StimulusPos.load(std::memory_order_relaxed) >= len) out.RestartStimulus();
            if (out.StimulusWrapped.load(std::memory_order_relaxed)) {
                // The position is already at the start, or just past it when the wrap fell between
                // the two samples of the last word; it is not rewound, so no sample plays twice.
                if (pstAlternates) {
                    // Each restart flips between the high and low gain, a requested restart
                    // included. As scale is fixed for this call, the other gain is heard from the
                    // next buffer.
                    const bool high = !play.PSTHigh.load();
                    play.PSTHigh.store(high, std::memory_order_release);
                    PostEngineMessage(EngineEvent::PstNextSweep, 0, high ? 1 : 0);
                    play.PlayLevelGain.store(high ? play.PSTHighGain.load() : play.PSTLowGain.load(),
                                             std::memory_order_release);
                }
            }
            out.StimulusWrapped.store(false, std::memory_order_relaxed);
            ComprStepCheck(out, play);
            // The two samples are taken in separate statements because the order in which call
            // arguments are evaluated is unspecified, and next advances the position.
            const double x1 = next();
            ComprStepCheck(out, play);
            const double x2 = next();
            Emit(buffer, w, x1, x2, recorder);
        }
        return;
    }

    const GeneratorPlan gen = MakeGeneratorPlan(st.generator.CurrentSettings(), rc->SampleRate, k);
    const bool toneSet = tones.ToneSetActive.load();
    const auto multitone = toneSet ? tones.Multitone.load() : nullptr;
    // The counter is worked on locally and stored once at the end. A reset requested meanwhile is
    // a separate flag, so that store cannot undo it.
    long long n = out.ToneSampleIndex.load(std::memory_order_relaxed);
    auto computed = [&] {
        double v;
        if (toneMode)
            v = std::sin(omega * 55.0 * static_cast<double>(n));
        else if (toneSet)
            v = MultitoneSample(multitone.get(), n);
        else
            v = GeneratorSample(gen, n);
        ++n;
        return v * scale;
    };
    for (int w = 0; w < OutBufferPairs; ++w) {
        const double x1 = computed();
        const double x2 = computed();
        Emit(buffer, w, x1, x2, recorder);
    }
    out.ToneSampleIndex.store(n, std::memory_order_release);
}

} // namespace kel
