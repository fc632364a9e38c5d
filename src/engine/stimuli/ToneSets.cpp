/*
 * Computes multitone signals and loads the built-in tone sets. GenerateMultitone corrects the
 * request, spaces the tones, finds the peak of their sum and hands the scaled set to its caller
 * without publishing it; MultitoneSample then gives single values of such a set. LoadToneSet takes
 * a ready-made table and its frequency list from files instead, and publishes both in the
 * session's ToneSetState.
 */
#include "engine/stimuli/ToneSets.h"

#include "dsp/ErrorReporter.h"
#include "dsp/RateConfig.h"
#include "engine/stimuli/StimulusState.h"
#include "io/Paths.h"
#include "io/ToneList.h"
#include "io/WavFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kel {

// Step is derived from Omega and the period, so this has to run again after a change to either. At
// 1000 Hz and a period of 1/48000 s a tone advances 1/48 of a turn per sample.
void MultitoneSet::SetSamplePeriod(double period) {
    SamplePeriod = period;
    for (MultitoneTone& t : Tones)
        t.Step = TonePhase::Of(static_cast<long double>(t.Omega) / (2.0L * std::numbers::pi_v<long double>),
                               1.0L / static_cast<long double>(period));
}

// The phase comes from the index itself and not from a running sum, so samples can be asked for in
// any order.
double MultitoneSample(const MultitoneSet* set, long long index) {
    if (set == nullptr || set->Tones.empty()) return 0.0;
    double sum = 0.0;
    for (const MultitoneTone& tone : set->Tones)
        sum += tone.Amplitude * std::cos(tone.Step.RadiansAt(index) + tone.Phase);
    return set->Scale * sum;
}

double RandomPhase(std::mt19937& rng) {
    // generate_canonical is in [0, 1); a rounding up to 1 is folded back.
    double u = std::generate_canonical<double, 53>(rng);
    // Folding to 0 makes the result -pi; a u of 1 would give +pi, which is outside the half-open
    // range.
    if (u >= 1.0) u = 0.0;
    return u * 2.0 * std::numbers::pi - std::numbers::pi;
}

// Both lengths last about 0.68 s at their rates, 32768 samples at 48000 Hz and 65536 at 96000 Hz.
int MultitonePeakLength(int sampleRate) {
    return sampleRate == 48000 ? 32768 : 65536;
}

double GenerateMultitone(MultitoneRequest& Request, int SampleRate, std::mt19937& rng, MultitoneSet& Set,
                         DataArray& Freqs) {
    // A tone above what the rate plays would sound as its alias, in the middle of the band left out.
    const double top = ToneFreqLimit(SampleRate);
    // Limiting comes before the comparisons: a band wholly above the limit collapses to two equal
    // ends and so becomes one tone at the limit.
    Request.LowFreq = std::min(Request.LowFreq, top);
    Request.HighFreq = std::min(Request.HighFreq, top);
    if (Request.LowFreq != Request.HighFreq && Request.HighFreq < Request.LowFreq)
        std::swap(Request.LowFreq, Request.HighFreq);
    if (Request.LowFreq == Request.HighFreq || Request.Tones < 1) {
        Request.Tones = 1;
        Request.HighFreq = Request.LowFreq;
    }
    const int n = Request.Tones;
    const double slope = Request.Pink ? -3.01 : 0.0; // dB per octave
    // Only a band of two tones or more has a spacing.
    const double spacing = n > 1 ? std::log2(Request.HighFreq / Request.LowFreq) / (n - 1) : 0.0;
    std::vector<double> f(static_cast<std::size_t>(n)), amp(f.size()), phase(f.size());
    f[0] = Request.LowFreq;
    amp[0] = 1.0;
    phase[0] = 0.0;
    for (std::size_t i = 1; i < f.size(); ++i) {
        f[i] = f[i - 1] * std::exp2(spacing);
        phase[i] = RandomPhase(rng);
        // The slope is applied per octave and not per tone: one octave up at -3.01 dB multiplies
        // the amplitude by about 0.707, however many tones lie between.
        amp[i] = amp[i - 1] * std::pow(10.0, std::log2(f[i] / f[i - 1]) * slope / 20.0);
    }
    MultitoneSet set;
    set.Tones.resize(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        set.Tones[i].Omega = 2.0 * std::numbers::pi * f[i];
        set.Tones[i].Amplitude = amp[i];
        set.Tones[i].Phase = phase[i];
    }
    // Has to follow the loop above, since each Step is computed from Omega.
    set.SetSamplePeriod(1.0 / SampleRate);

    // The peak of the unscaled sum: each tone's phase runs in fixed point, so the search costs one
    // cosine per tone and sample.
    const int length = MultitonePeakLength(SampleRate);
    std::vector<double> sum(static_cast<std::size_t>(length), 0.0);
    for (const MultitoneTone& t : set.Tones) {
        // Each tone starts again at sample 0, so sum[i] is the unscaled sum at index i.
        std::uint64_t acc = 0;
        for (double& s : sum) {
            s += t.Amplitude * std::cos(TonePhase::Radians(acc) + t.Phase);
            acc += t.Step.Step;
        }
    }
    // Starts below the smallest absolute value, so the first sample replaces it. A single tone of
    // amplitude 1 and phase 0 peaks at 1 and gets Scale 0.707.
    double peak = -1.0;
    for (double s : sum) peak = std::max(peak, std::abs(s));
    set.Scale = 0.707 / peak;

    Freqs.resize(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) Freqs[i] = set.Tones[i].Omega / (2.0 * std::numbers::pi);
    // The caller's set is replaced only now, when tones, steps and scale belong together. The
    // returned peak is the one before scaling.
    Set = std::move(set);
    return peak;
}

std::string ToneSetBrokenText(const std::string& File, const std::string& Problem) {
    return "Tone Set file \"" + File + "\" cannot be used, cannot load: " + Problem;
}

// Folder has to end with its separator. Set 30to15k20Pink at 96000 Hz becomes 30to15k20Pink96.wav.
std::string ToneSetWavPath(const std::string& Folder, const std::string& Name, int SampleRate) {
    return Folder + Name + (SampleRate == 96000 ? "96.wav" : ".wav");
}

std::string ToneSetListPath(const std::string& Folder, const std::string& Name) {
    return Folder + Name + ".fli";
}

bool LoadToneSet(const std::string& Name) {
    ToneSetState& ts = Stimulus().toneSets;
    std::string folder;
    GetProgramDataFolder(folder);
    const int rate = CurrentRate()->SampleRate;
    const std::string wav = ToneSetWavPath(folder, Name, rate), list = ToneSetListPath(folder, Name);
    Track track;
    DataArray freqs;
    // A file that is there but cannot be used is named with what is wrong with it.
    std::string file, problem;
    bool ok = false;
    // The checks run in order and stop at the first failure. A missing file is reported here and
    // leaves the name in file empty, which keeps the second message below from appearing as well.
    if (!FileThere(wav) || !FileThere(list)) {
        ReportMessage(ToneSetMissingText);
    } else if (!ReadWavFile(wav, track, 0.0, 180.0, &problem)) {
        file = wav;
    } else if (track.Left.empty()) {
        file = wav;
        problem = "it holds no samples";
    } else if (!LoadToneList(list, freqs, &problem)) {
        file = list;
    } else {
        ok = true;
    }
    if (ok) {
        // Table, frequencies and play flag are stored before ToneSetLoaded, so an output path that
        // sees the flag set finds the new table.
        ts.ToneSetTable.store(std::make_shared<const DataArray>(std::move(track.Left)));
        ts.ToneSetFreqs.store(std::make_shared<const DataArray>(std::move(freqs)));
        ts.ToneSetPlay.store(true);
    } else if (!file.empty()) {
        ReportMessage(ToneSetBrokenText(file, problem));
    }
    // Runs after a failure too, where it clears the flag while the table and frequencies in use
    // remain.
    ts.ToneSetLoaded.store(ok);
    return ok;
}

} // namespace kel
