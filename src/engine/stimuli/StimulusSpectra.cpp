/*
 * Prepares the measurement stimuli and the inverse spectra that undo them. LoadStimuli publishes
 * the noise, then the block sweep, follows each with its inverse, and installs the two sweep
 * builders for later calls. The inverses of the long and the short sweep are made by separate
 * calls. Samples from a file or a generator go through a transform into InverseSpectrum, and the
 * finished arrays are stored in the session's StimulusState as shared pointers. When a transform
 * is refused, the spectrum stored before stays in place.
 */
#include "engine/stimuli/StimulusSpectra.h"

#include "dsp/DataMath.h"
#include "dsp/FFT.h"
#include "dsp/FreqAxis.h"
#include "dsp/LogSweep.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"
#include "engine/EngineHost.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/PlayState.h"
#include "io/FrdFile.h"
#include "io/Paths.h"
#include "io/WavFile.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// |X|^2 below this fraction of the strongest bin holds no more than rounding noise of the transform.
constexpr double kEmptyBinRatio = 1e-14;

// The name is appended as it is, so the folder has to end with its separator.
std::string DataFile(const char* name) {
    std::string folder;
    GetProgramDataFolder(folder);
    return folder + name;
}

// The block sweep's inverse corrected by the reference path's response from "IPS.kvr". False when the
// file is missing; a file the reader rejects, or one without points, counts as a flat response.
bool BuildReferenceInverse(const FDomArray& sweepInverse) {
    const RateSnapshot rc = CurrentRate();
    DataArray freq, db, phase;
    std::string h1, h2;
    bool usable = false;
    try {
        usable = LoadFRDFile(freq, db, phase, DataFile(ReferenceCorrectionFile), h1, h2) && !freq.empty();
    } catch (const FileOpenError&) {
        ReportFatalEngineNotice(EngineNotice::ReferenceFileMissing);
        // RefCorrectionLoaded stays false here, so a later call at 96000 Hz tries the file again.
        return false;
    }
    // Starting from a copy leaves bin 0, and for a flat response the whole spectrum, equal to the
    // plain sweep inverse.
    auto spectrum = std::make_shared<FDomArray>(sweepInverse);
    if (usable) {
        SortCurvePoints(freq, db, phase);
        // Interpolating real and imaginary parts avoids a false swing where the phase wraps: 179
        // and -179 degrees are 358 apart as numbers but lie close together as cRe and cIm.
        DataArray cRe(freq.size()), cIm(freq.size());
        for (std::size_t i = 0; i < freq.size(); ++i) {
            const double m = DBToAmplitude(db[i]);
            const double a = phase[i] * RadPerDeg;
            cRe[i] = m * std::cos(a);
            cIm[i] = m * std::sin(a);
        }
        const int n = rc->BlockLength;
        const int rate = rc->SampleRate;
        DataArray axis(n / 2 + 1);
        for (int i = 0; i <= n / 2; ++i) axis[i] = static_cast<double>(i) * rate / n;
        DataArray re, im;
        SplineOnLogAxis(freq, cRe, axis, re);
        SplineOnLogAxis(freq, cIm, axis, im);
        const std::size_t bins = std::min(axis.size(), sweepInverse.Re.size());
        // Bin 0 is left out because 0 Hz has no place on a logarithmic axis. The product is a
        // complex one: levels multiply and phases add.
        for (std::size_t i = 1; i < bins; ++i) {
            const double sRe = sweepInverse.Re[i], sIm = sweepInverse.Im[i];
            spectrum->Re[i] = re[i] * sRe - im[i] * sIm;
            spectrum->Im[i] = re[i] * sIm + im[i] * sRe;
        }
    }
    StimulusState& st = Stimulus();
    // Spectrum first, flag second, so whoever sees the flag set finds the spectrum there. The flag
    // is set for a flat response too, which keeps later rebuilds from reading the file again.
    st.RefInvSpectrum.store(std::move(spectrum));
    st.RefCorrectionLoaded.store(true);
    return true;
}

// Takes the samples over and replaces the slot's pointer; a reader holding the former array keeps
// it alive through its own reference.
SharedStimulus Publish(AtomicSharedPtr<const DataArray>& slot, DataArray samples) {
    auto s = std::make_shared<const DataArray>(std::move(samples));
    slot.store(s);
    return s;
}

} // namespace

// Works in two passes, since the floor depends on the strongest bin. Out must not hold the arrays
// passed as Re and Im, because it is zeroed before they are read.
void InverseSpectrum(const DataArray& Re, const DataArray& Im, double Divisor, FDomArray& Out) {
    // A full spectrum of 8 values gives 5 bins, 0 to 4. Arrays of unequal length or of fewer than
    // 2 values give an empty Out.
    const std::size_t bins = (Re.size() == Im.size() && Re.size() >= 2) ? Re.size() / 2 + 1 : 0;
    Out.Re.assign(bins, 0.0);
    Out.Im.assign(bins, 0.0);
    double strongest = 0.0;
    for (std::size_t i = 1; i < bins; ++i) strongest = std::max(strongest, Re[i] * Re[i] + Im[i] * Im[i]);
    const double floor = strongest * kEmptyBinRatio;
    for (std::size_t i = 1; i < bins; ++i) {
        const double power = Re[i] * Re[i] + Im[i] * Im[i];
        // The negated comparison also skips a NaN power. An all-zero spectrum has floor 0 and
        // keeps its bins at 0.
        if (!(power > floor) || !std::isfinite(power)) continue;
        const double d = power * Divisor;
        // For X = 3 + 4i and Divisor 1 the power is 25 and the result 0.12 - 0.16i, which
        // multiplied by X gives 1.
        Out.Re[i] = SafeDivide(Re[i], d);
        Out.Im[i] = SafeDivide(-Im[i], d);
    }
}

void MakeInverseNoise() {
    StimulusState& st = Stimulus();
    const SharedStimulus noise = st.PinkNoiseSamples.load();
    if (!noise) return;
    // The transform works in the arrays it is given, so it gets a copy; the published noise may be
    // in use by a reader.
    DataArray re = *noise, im;
    if (!FFTShortTable(re, im, *CurrentRate())) return;
    auto spectrum = std::make_shared<FDomArray>();
    InverseSpectrum(re, im, 1.0, *spectrum);
    st.StimSpectrumA.store(std::move(spectrum));
}

bool MakeBlockSweepAndInverse() {
    const RateSnapshot rc = CurrentRate();
    const int n = rc->BlockLength;
    const int rate = rc->SampleRate;
    StimulusState& st = Stimulus();
    DataArray sweep;
    GenerateLogSweep(sweep, n, rate, 9600 * rc->RateFactor);
    // The copy has to be taken before the sweep is moved into its slot.
    DataArray re = sweep, im;
    Publish(st.StimulusBufA, std::move(sweep));
    // False would make LoadStimuli stop, and it is kept for the missing reference file.
    if (!FFTShortTable(re, im, *rc)) return true;
    auto spectrum = std::make_shared<FDomArray>();
    InverseSpectrum(re, im, 1.0, *spectrum);
    // Not moved, because the reference inverse below still reads through this pointer.
    st.StimSpectrumB.store(spectrum);
    if (!st.RefCorrectionLoaded.load() && rate == 96000) return BuildReferenceInverse(*spectrum);
    return true;
}

void MakeInverseSweep() {
    const RateSnapshot rc = CurrentRate();
    const int k = rc->RateFactor;
    StimulusState& st = Stimulus();
    DataArray sweep;
    GenerateLogSweep(sweep, 262144 * k, rc->SampleRate, 19200 * k);
    DataArray re = sweep, im;
    Publish(st.SweepStimulus, std::move(sweep));
    if (!FFTReal(re, im, *rc)) return;
    auto spectrum = std::make_shared<FDomArray>();
    InverseSpectrum(re, im, LongSweepInverseDivisor, *spectrum);
    // Loaded once, so the null test and the call use the same pointer. The correction has to come
    // before the store, as readers may hold the spectrum from then on.
    if (auto correct = st.SweepInverseCorrection.load())
        correct(*spectrum, true);
    else
        ApplyMicCorrection(true, spectrum->Re, spectrum->Im);
    st.InvSweepSpectrum.store(std::move(spectrum));
}

// Stores only the inverse. The generator arguments must stay equal to those in
// BuildShortSweepStimulus, or the inverse would belong to another signal than the one played.
void MakeInverseShortSweep() {
    const RateSnapshot rc = CurrentRate();
    const int k = rc->RateFactor;
    StimulusState& st = Stimulus();
    DataArray re, im;
    GenerateShortLogSweep(re, 131072 * k, rc->SampleRate, 750.0, 2400);
    if (!FFTRealHalf(re, im, *rc)) return;
    auto spectrum = std::make_shared<FDomArray>();
    InverseSpectrum(re, im, 1.0, *spectrum);
    if (auto correct = st.SweepInverseCorrection.load())
        correct(*spectrum, false);
    else
        ApplyMicCorrection(false, spectrum->Re, spectrum->Im);
    st.InvShortSweepSpectrum.store(std::move(spectrum));
}

void BuildSweepStimulus() {
    const RateSnapshot rc = CurrentRate();
    const int k = rc->RateFactor;
    DataArray sweep;
    GenerateLogSweep(sweep, 262144 * k, rc->SampleRate, 19200 * k);
    // Either slot gets the same samples; only the destination depends on the page and the
    // full-band setting.
    const bool alternative = MeasMode.load() == 3 && !Playback().SweepFullBand.load();
    StimulusState& st = Stimulus();
    Publish(alternative ? st.SweepStimulusAlt : st.SweepStimulus, std::move(sweep));
}

void BuildShortSweepStimulus() {
    const RateSnapshot rc = CurrentRate();
    DataArray sweep;
    GenerateShortLogSweep(sweep, 131072 * rc->RateFactor, rc->SampleRate, 750.0, 2400);
    Publish(Stimulus().ShortSweepStimulus, std::move(sweep));
}

bool LoadStimuli() {
    const RateSnapshot rc = CurrentRate();
    const int rate = rc->SampleRate;
    const int n = rc->BlockLength;
    Track track;
    const std::string file = DataFile(rate == 48000 ? PinkNoiseFile48k : PinkNoiseFile96k);
    // The inverse is multiplied bin by bin with a block spectrum, so only a file of exactly one block at
    // the current rate can serve.
    if (!ReadWavFile(file, track, 0.0, 180.0) || track.SampleRate != rate ||
        track.Left.size() != static_cast<std::size_t>(n)) {
        ReportFatalEngineNotice(EngineNotice::NoiseFileMissing);
        return false;
    }
    StimulusState& st = Stimulus();
    Publish(st.PinkNoiseSamples, std::move(track.Left));
    // Reads the noise back from PinkNoiseSamples, so it has to follow the Publish above.
    MakeInverseNoise();
    if (!MakeBlockSweepAndInverse()) return false;

    // One entry fewer than the spectra have, as the bin at half the sample rate is left out. With
    // n = 32768 at 48000 Hz, bin 1024 would be 1500 Hz.
    auto bins = std::make_shared<DataArray>(n / 2);
    for (int i = 0; i < n / 2; ++i) (*bins)[i] = static_cast<double>(i) * rate / n;
    st.BinFreqs.store(std::move(bins));

    // The builders read the current rate and session at each call, so a rate change needs no new
    // installation.
    st.SweepStimulusBuilder.store(&BuildSweepStimulus);
    st.ShortSweepStimulusBuilder.store(&BuildShortSweepStimulus);
    UpdateRate([rate](RateConfig& c) {
        c.SweepSampleRate = rate;
        // 242944 is 262144 - 19200, the long sweep without its silent tail, so this is its
        // sounding time in seconds: about 5.06 for RateFactor 1 at 48000 Hz.
        c.SweepTimeScale[0] = 242944.0 * c.RateFactor / rate;
        c.StimuliLoaded = true;
        SetSweepLength(c);
    });
    return true;
}

} // namespace kel
