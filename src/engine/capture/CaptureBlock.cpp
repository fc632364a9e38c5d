/*
 * Turns each filled input buffer into scaled samples, levels and finished capture sets.
 * ProcessCaptureBlock takes new filters and pending requests, lines the capture up with the last
 * sweep start, then loops over the buffer, because one buffer can end a set and begin the next. In
 * the loop mode 0 goes through RunLevelPath and mode 1 through RunTrigger, and a full set is
 * copied out only if the previous one was taken. Fill and peak are worked on as locals and stored
 * back at the end, so the helpers called on the way change them by reference.
 */
#include "engine/capture/CaptureState.h"

#include "dsp/RateConfig.h"
#include "dsp/Rounding.h"
#include "engine/EngineHost.h"
#include "engine/capture/LevelFilters.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/PlayState.h"
#include "engine/streaming/WaveStreaming.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace kel {
namespace {

// Samples of history the scope keeps before a trigger.
constexpr int PreTrigger = 96;

// Keeps the `third` samples that end at `fill` at the front and cuts the array to them.
void KeepLast(DataArray& a, int fill, int third) {
    fill = std::min<int>(fill, static_cast<int>(a.size()));
    // With fill 1000 and third 400 the samples 600..999 move to 0..399. With fewer than third
    // samples start is 0 and all of them stay.
    const int start = std::max(0, fill - third);
    std::move(a.begin() + start, a.begin() + fill, a.begin());
    a.resize(static_cast<std::size_t>(fill - start));
}

// RotateArray guarded against shifts it does not accept (never throws on the audio thread).
void RotateSafe(DataArray& a, int n) {
    const int len = static_cast<int>(a.size());
    // A shift outside -len < n <= len leaves the array as it is without telling the caller, which
    // still cuts it afterwards.
    if (len == 0 || n <= -len || n > len) return;
    RotateArray(a, n);
}

// Proposes a lower absolute record gain in whole dB, aiming at a peak 12 dB below full scale. A
// peak of 16384 leaves 6.02 dB, so d is -5.98, d / 4 rounds to -1 and the gain falls by 4 dB.
void AutomaticGainStep(int blockPeak, bool plus20) {
    const double headroom = -20.0 * std::log10(blockPeak / 32768.0 + 1e-8);
    if (headroom >= 10.0 && headroom <= 14.0) return;
    double d = headroom - 12.0;
    if (d > 0.0) return; // this step only lowers the gain
    // Only a headroom below 10 dB gets here, so after this limit d lies between -12 and -2 and the
    // rounding gives -4, -8 or -12, never zero.
    if (d < -12.0) d = -12.0;
    d = RoundHalfEven(d / 4.0) * 4.0;
    double g = RecLevelToDB(Devices().RecLevelPos.load());
    if (plus20) g += 20.0;
    const int p = std::clamp(static_cast<int>(RoundHalfEven(g + d)), 0, 44);
    Devices().GainStepRequest.store(p, std::memory_order_release);
}

} // namespace

// Compares pointers, not contents, so a new object restarts the filter histories even with equal
// coefficients. LoadedFilters_ keeps the taken set alive; otherwise a later set could get the same
// address and be missed. A null set leaves the working filters alone.
void CaptureState::TakePublishedFilters() {
    auto published = LevelFilterSet.load();
    if (published && published != LoadedFilters_) {
        Filters_ = *published;
        LoadedFilters_ = std::move(published);
    }
}

// Each request is taken with exchange, so one raised while a buffer is processed waits for the
// next and none is applied twice. LevelReset is not taken here but in RunLevelPath, so it stays
// raised until mode 0 runs.
void CaptureState::ApplyRequests(int& fill, int& peak) {
    if (CollectionRestartRequested.exchange(false, std::memory_order_acq_rel)) {
        fill = 0;
        CaptureBuffer.clear();
        CaptureBuffer2.clear();
        // A waiting shift counts samples of the collection just dropped, so it must go with it.
        ShiftPending_ = false;
        PendingShift_ = 0;
    }
    if (PeakSampleClearRequested.exchange(false, std::memory_order_acq_rel)) peak = 0;
    if (MinMaxResetRequested.exchange(false, std::memory_order_acq_rel)) {
        const double avg = LevelAverage.load(std::memory_order_relaxed);
        LevelMax.store(avg, std::memory_order_release);
        LevelMin.store(avg, std::memory_order_release);
        SPLPeak.store(0.0, std::memory_order_release);
    }
    if (SPLIntegralResetRequested.exchange(false, std::memory_order_acq_rel))
        SPLIntegral.store(0.0, std::memory_order_release);
}

// The SPL page's level path over the new samples first..last of CaptureBuffer; dcFilter runs the DC
// high-pass over the copy the level is measured on.
void CaptureState::RunLevelPath(const CaptureSettings& s, bool dcFilter, int first, int last) {
    const RateSnapshot rc = CurrentRate();
    const int weighting = s.WeightingIndex;
    TFirstOrderFilter* set = weighting == 1   ? Filters_.A
                             : weighting == 2 ? Filters_.B
                             : weighting == 3 ? Filters_.C
                                              : nullptr;
    if (set != nullptr) {
        // The three filters run in series and in place, so the set handed over later is the
        // weighted signal. Only first..last is passed, since a second run over older samples would
        // weight them twice.
        for (int k = 0; k < 3; ++k) RunIIRFilter(CaptureBuffer, set[k], 1, last, first);
        const double gain = Filters_.WeightingGain[weighting - 1];
        for (int i = first; i <= last; ++i) CaptureBuffer[i] *= gain;
    }

    // Only the new samples are needed: the DC filters run over first..last of the copy.
    DataArray& wb = WeightedBlock_;
    // The copy starts at index 0 so that its indexes match CaptureBuffer. The DC filters touch
    // this copy alone, and the set handed over keeps its DC part.
    wb.assign(CaptureBuffer.begin(), CaptureBuffer.begin() + last + 1);
    if (dcFilter) {
        RunIIRFilter(wb, Filters_.DCHighPass, 2, last, first);
        if (rc->SampleRate == 96000) RunIIRFilter(wb, Filters_.HighPass96k, 2, last, first);
    }
    for (int i = first; i <= last; ++i) wb[i] *= wb[i];

    // Sums square times sample period, so a constant square of 4 adds 4 per second at any sample
    // rate. The sum runs on across buffers until it is reset.
    if (weighting == 1 && s.IntegrateIndex == 0) {
        const double period = rc->SamplePeriod;
        double integral = SPLIntegral.load(std::memory_order_relaxed);
        for (int i = first; i <= last; ++i) integral += wb[i] * period;
        SPLIntegral.store(integral, std::memory_order_release);
    }

    const double a = s.DampCoefA;
    const double b = s.DampCoefB;
    double avg = LevelAverage.load(std::memory_order_relaxed);
    double peak = SPLPeak.load(std::memory_order_relaxed);
    const bool reset = LevelReset.exchange(false, std::memory_order_acq_rel);
    // The impulse setting rises with one pair and falls with a slower one. With the default values
    // at 48000 Hz, a is about 1/6000 (0.125 s) and keep about 1/72000 (1.5 s). Each of these pairs
    // sums to 1, so a steady input settles at its own square.
    if (s.DampingIndex == 3) {
        const double keep = s.DampKeep;
        const double gain = s.DampGain;
        for (int i = first; i <= last; ++i) {
            const double sq = wb[i];
            peak = std::max(peak, sq);
            avg = sq > avg ? a * sq + b * avg : keep * sq + gain * avg;
        }
    } else {
        if (reset) {
            // Restart from the mean square of this buffer, not from the sum of its squares, so that
            // the maximum taken below is a level and not a level plus 10 log10(buffer length).
            double sum = 0.0;
            for (int i = first; i <= last; ++i) sum += wb[i];
            avg = sum / static_cast<double>(last - first + 1);
        }
        for (int i = first; i <= last; ++i) {
            const double sq = wb[i];
            avg = a * sq + b * avg;
            peak = std::max(peak, sq);
        }
    }
    LevelAverage.store(avg, std::memory_order_release);
    SPLPeak.store(peak, std::memory_order_release);
    // The extremes follow the average as it stands at the end of each call, not at each sample.
    if (reset) {
        LevelMax.store(avg, std::memory_order_release);
        LevelMin.store(avg, std::memory_order_release);
    } else {
        LevelMin.store(std::min(avg, LevelMin.load(std::memory_order_relaxed)), std::memory_order_release);
        LevelMax.store(std::max(avg, LevelMax.load(std::memory_order_relaxed)), std::memory_order_release);
    }
}

// The scope trigger search over first..last. Returns true when the capture was rearranged (fill and
// the buffer changed); false when a rejected hit at the last new sample ended the search.
bool CaptureState::RunTrigger(const CaptureSettings& s, int first, int last, int& fill) {
    // The count is taken whole and only raises ScopeRetrigger; the search below still runs on this
    // buffer.
    if (SkipCaptures.exchange(0, std::memory_order_acq_rel) > 0)
        ScopeRetrigger.store(true, std::memory_order_release);
    const bool rising = s.TriggerMode > 0;
    const double level = s.TriggerLevel;
    int hit = -1;
    for (int i = first; i <= last; ++i) {
        const double v = CaptureBuffer[i];
        // The previous sample must lie strictly beyond the level, the new one may equal it: rising
        // at 0.5, the pair 0.4, 0.5 is a hit and 0.5, 0.6 is not. TriggerPrev_ outlives the call,
        // so a crossing between two buffers is found too.
        const bool crosses =
            rising ? (level > TriggerPrev_ && v >= level) : (level < TriggerPrev_ && v <= level);
        if (!crosses) {
            TriggerPrev_ = v;
            continue;
        }
        if (i < PreTrigger) {
            // Not enough history before it yet.
            Triggered.store(false, std::memory_order_release);
            TriggerPrev_ = v;
            // Here last is below PreTrigger, so the whole capture is short enough to stay as
            // history and nothing has to move.
            if (i == last) return false;
            continue;
        }
        hit = i;
        break;
    }
    int from;
    if (hit >= 0) {
        // A hit at 500 gives from 404, which puts the trigger at index 96 of the set.
        from = hit - PreTrigger;
        Triggered.store(true, std::memory_order_release);
    } else {
        // Without a hit only the newest history stays: with last 999, from is 904 and fill becomes
        // 96. The next sample then has index 96 and can already be a trigger.
        from = last + 1 - std::min(last + 1, PreTrigger);
    }
    fill = last + 1 - from;
    std::move(CaptureBuffer.begin() + from, CaptureBuffer.begin() + last + 1, CaptureBuffer.begin());
    CaptureBuffer.resize(static_cast<std::size_t>(fill));
    return true;
}

// Runs for each processed buffer before the layout is chosen, since the result decides whether the
// second channel is kept and which limits the realignment uses.
void CaptureState::UpdatePhotosyncActive(const CaptureSettings& s) {
    if (IsClosing()) return;
    const bool active = Devices().Is96kMic.load() && s.Page.MeasMode == 2 && s.FRStimulus == 1 &&
                        Playback().PhotosyncEnabled.load() && s.WaterfallType == 0 && !s.FRNoise &&
                        s.WindowMode != 0;
    PhotosyncActive.store(active);
}

// Loads and stores CaptureFill itself, so it must not run during ProcessCaptureBlock, which holds
// the fill in a local and overwrites the atomic at its end. At least BlockThird samples must have
// been collected for the stored fill to match the array.
void CaptureState::KeepLastSamples(DataArray& Samples) {
    const RateSnapshot rc = CurrentRate();
    KeepLast(Samples, CaptureFill.load(std::memory_order_relaxed), rc->BlockThird);
    CaptureFill.store(rc->BlockThird, std::memory_order_release);
    PeakSample.store(0, std::memory_order_release);
}

// Looks two full rounds of buffers ahead. With 4 buffers of 1000 frames and 50000 frames captured,
// the answer would be 58000.
std::int64_t CaptureState::FreshCaptureFrom() const {
    constexpr std::int64_t inFlight = 2 * static_cast<std::int64_t>(WaveBufferCount) * InBufferFrames;
    return FramesCaptured.load() + inFlight;
}

// FramesCaptured, LastOverdriveEnd and ModeFreshFrom are left alone, because the start frames of
// sets are compared with them. The published settings and SkipCaptures stay as well.
void CaptureState::ResetCaptureProcessing() {
    CaptureBuffer.clear();
    CaptureBuffer2.clear();
    CaptureSet.clear();
    CaptureSet2.clear();
    CaptureFill = 0;
    // A full set is copied out only while this flag is set; left false, it would make the next
    // sets be dropped.
    CaptureTaken = true;
    CaptureSetReady = false;
    BlockPeak = 0;
    PeakSample = 0;
    MaxBlockPeak = 0.0;
    LevelAverage = LevelMax = LevelMin = SPLPeak = SPLIntegral = 0.0;
    Triggered = false;
    ScopeRetrigger = false;
    SyncPos = -1;
    for (auto* f : {&CollectionRestartRequested, &PeakSampleClearRequested, &LevelReset,
                    &MinMaxResetRequested, &SPLIntegralResetRequested})
        f->store(false);
    // -1 lies outside the 0..44 that AutomaticGainStep stores, so an old proposal is withdrawn.
    Devices().GainStepRequest = -1;
    LevelMsgCounter_ = 0;
    TriggerPrev_ = 0.0;
    PendingShift_ = 0;
    ShiftPending_ = false;
    LoadedFilters_.reset();
    Filters_ = TLevelFilterSet{};
    WeightedBlock_.clear();
}

void CaptureState::ProcessCaptureBlock(const std::int16_t* samples, const CaptureSettings& settings) {
    const RateSnapshot rc = CurrentRate();
    // Level ticks for the main window run even while the streams are stopped.
    if (++LevelMsgCounter_ > 18 / std::max(1, rc->RateFactor)) {
        LevelMsgCounter_ = 0;
        PostEngineMessage(EngineEvent::LevelTick);
    }
    // Returns before any request is taken or frame counted, so requests raised meanwhile wait
    // until the streams run.
    if (Streams().AudioStopped.load()) return;

    const CaptureConfig& cfg = settings.Page;
    // With a length of 0 the loop below could find a full set at every turn without reading a
    // frame, and never end.
    const int captureLength = std::max(1, cfg.CaptureLength);
    const int rate = rc->RateFactor;
    const int third = rc->BlockThird;
    int fill = CaptureFill.load(std::memory_order_relaxed);
    int peak = PeakSample.load(std::memory_order_relaxed);

    TakePublishedFilters();

    // Photo-sync window and channel layout for this buffer.
    UpdatePhotosyncActive(settings);
    const bool photosync = PhotosyncActive.load();
    // Fixed for the whole buffer, so that both channels keep the same length while the loop runs.
    const bool keep2 = photosync || Devices().IsCalStationOnUutHF();
    ApplyRequests(fill, peak);
    // A sweep start within lo..hi is left where it is. With Samples100ms 4800 that is 2400..7200.
    int lo = cfg.Samples100ms / 2;
    int hi = 3 * cfg.Samples100ms / 2;
    if (cfg.PhotoSyncAlign && photosync) {
        lo = 300 * rate;
        hi = 1200 * rate;
    }
    // Must come before plus20 is read, because plus20 picks the main channel below.
    if (Devices().Is96kMic.load() && !Devices().Plus20Range.load())
        Devices().Plus20Range.store(true, std::memory_order_release);
    const bool plus20 = Devices().Plus20Range.load();
    const double inScale = Devices().InScale.load();
    const double inScale2 = Devices().InScale2.load();
    const bool debug = settings.DebugMode;
    const double mainScale = InvertCapture.load(std::memory_order_relaxed) ? -inScale : inScale;
    const bool dcFilter = !settings.NoDCFilter && !HighPassDisabled.load(std::memory_order_relaxed);

    // Realignment on the sweep start of the last analysis, in both channels.
    if (cfg.PhotoSyncAlign) {
        const int sp = SyncPos.exchange(-1, std::memory_order_acq_rel);
        if (sp >= 0 && (sp < lo || sp > hi)) {
            // keep is the number of collected samples past the new start, which lies Samples100ms
            // before the sweep. With sp 10000, Samples100ms 4800 and fill 8000, keep is 2800 and
            // 5200 samples go. With fill 2000 it is -3200: the new start is still to come.
            int keep = fill - (sp - cfg.Samples100ms);
            // A sweep start below Samples100ms puts the new start before the set, so the same
            // place one set length later is used. With sp 1000, fill 8000 and length 32768, keep
            // becomes 11800 - 32768 = -20968.
            if (keep > fill) keep -= captureLength;
            if (keep > 0) {
                for (DataArray* buf : {&CaptureBuffer, &CaptureBuffer2}) {
                    if (buf == &CaptureBuffer2 && !keep2) continue;
                    const int len = static_cast<int>(buf->size());
                    RotateSafe(*buf, fill - keep);
                    buf->resize(static_cast<std::size_t>(std::max(0, len - fill + keep)));
                }
                fill = keep;
            } else {
                // The negative count grows by one with each collected sample and reaches 0 at the
                // new start.
                PendingShift_ = keep;
                ShiftPending_ = true;
                fill = 0;
            }
        }
    }

    if (fill == 0) {
        peak = 0;
        CaptureBuffer.clear();
        if (keep2) CaptureBuffer2.clear();
    }
    if (fill < captureLength) {
        CaptureBuffer.resize(CaptureBuffer.size() + InBufferFrames);
        if (keep2) CaptureBuffer2.resize(CaptureBuffer.size());
    }
    int blockPeak = 0;

    int first = fill;
    // The channels are interleaved: with plus20 the main one has the even indexes and the other
    // follows it, else the main one has the odd indexes and the other precedes it.
    int pos = plus20 ? 0 : 1;
    const int firstPos = pos;
    const std::int64_t blockBase = FramesCaptured.load(std::memory_order_relaxed);
    const int otherOffset = plus20 ? 1 : -1;
    bool check = ChannelCheckPending.load() && Devices().MicPresent.load();
    int otherPeak = 0;
    const int mode = cfg.MeasMode;

    for (;;) {
        // Collect the main channel (and the other one when kept) until the set is full.
        const int framesLeft = (CaptureLastIndex - pos + 2) / 2;
        // Frames are two indexes apart. With CaptureLastIndex 9, both pos 0 and pos 1 give 5
        // frames left, as the division drops the half.
        const std::size_t need = static_cast<std::size_t>(fill) + std::min(framesLeft, captureLength - fill);
        if (fill < captureLength && CaptureBuffer.size() < need) CaptureBuffer.resize(need);
        if (keep2 && CaptureBuffer2.size() < CaptureBuffer.size())
            CaptureBuffer2.resize(CaptureBuffer.size());
        while (fill < captureLength && pos <= CaptureLastIndex) {
            const int other = samples[pos + otherOffset];
            const int v = debug ? other : samples[pos];
            CaptureBuffer[fill] = v * mainScale;
            if (keep2) CaptureBuffer2[fill] = other * inScale2;
            blockPeak = std::max(blockPeak, std::abs(v));
            // In debug mode both peaks would come from the same channel, so the comparison is put
            // off; ChannelCheckPending stays set for a later buffer.
            if (debug) check = false;
            if (check) otherPeak = std::max(otherPeak, std::abs(other));
            pos += 2;
            ++fill;
            // Counts even when no shift waits; the value is used only while ShiftPending_ is set.
            ++PendingShift_;
        }
        const int last = fill - 1;

        if (check) {
            check = false; // one comparison per buffer
            // A peak near full scale or very weak settles nothing, so the check stays pending and
            // a later buffer tries again. Otherwise peaks of 1000 and 1001 count as equal, 1000
            // and 1002 as different.
            if (blockPeak > 32765 || blockPeak < 31) {
                ChannelsDiffer.store(false, std::memory_order_release);
            } else {
                ChannelsDiffer.store(std::abs(blockPeak - otherPeak) > 1, std::memory_order_release);
                ChannelCheckPending.store(false, std::memory_order_release);
                ChannelCheckArmed.store(false, std::memory_order_release);
            }
        }

        if (mode == 0 && last >= first) RunLevelPath(settings, dcFilter, first, last);

        if (mode == 1 && last >= first) {
            if (settings.UseHP10) RunIIRFilter(CaptureBuffer, Filters_.ScopeHighPass10, 1, last, first);
            if (settings.TriggerMode != 0 && !Triggered.load() && RunTrigger(settings, first, last, fill)) {
                const int unread = (CaptureLastIndex - pos + 2) / 2;
                CaptureBuffer.resize(static_cast<std::size_t>(fill + unread));
                if (keep2) CaptureBuffer2.resize(CaptureBuffer.size());
                // The samples kept are already filtered, so the next pass must start behind them.
                first = fill;
                if (unread > 0 && fill < captureLength) continue;
            }
        }

        if (fill < captureLength) {
            // Not full yet: a realignment waiting for enough samples is applied now.
            if (ShiftPending_ && PendingShift_ >= 0) {
                // PendingShift samples lie past the new start; with 0 the start is the next
                // sample, so everything collected so far goes.
                ShiftPending_ = false;
                // If the count began at -3200 and 4096 samples came in, PendingShift_ is now 896:
                // 3200 samples go and 896 stay.
                for (DataArray* buf : {&CaptureBuffer, &CaptureBuffer2}) {
                    if (buf == &CaptureBuffer2 && !keep2) continue;
                    if (PendingShift_ > 0) RotateSafe(*buf, fill - PendingShift_);
                    buf->resize(std::min(buf->size(), static_cast<std::size_t>(PendingShift_)));
                }
                fill = PendingShift_;
            }
            break;
        }

        // The set is full.
        ShiftPending_ = false;
        PendingShift_ = 0;
        // If the window has not taken the last set, this one is dropped and collecting goes on.
        // For the start frame, blockBase 40000, 500 frames read and length 32768 give 7732.
        if (CaptureTaken.load()) {
            // Sized only here, while the window does not hold the set.
            CaptureSet.assign(CaptureBuffer.begin(), CaptureBuffer.begin() + captureLength);
            // The set holds the last captureLength frames up to the one just read.
            CaptureSetStart = blockBase + (pos - firstPos) / 2 - captureLength;
            if (keep2)
                CaptureSet2.assign(CaptureBuffer2.begin(), CaptureBuffer2.begin() + captureLength);
            else
                CaptureSet2.clear();
            // Cleared before CaptureSetReady is raised. In the other order the window could take
            // the set and raise CaptureTaken first, and this store would wipe that out.
            CaptureTaken.store(false, std::memory_order_release);
            CaptureSetReady.store(true, std::memory_order_release);
        }
        const int unread = (CaptureLastIndex - pos + 2) / 2;
        if (cfg.KeepOverlap && mode != 0 && mode != 1) {
            if (static_cast<int>(CaptureBuffer.size()) > third) {
                // Both channels are cut with the old fill, so fill may change only afterwards.
                if (keep2) KeepLast(CaptureBuffer2, fill, third);
                KeepLast(CaptureBuffer, fill, third);
                fill = third;
                peak = 0;
            } else {
                fill = 0;
                CaptureBuffer.clear();
                CaptureBuffer2.clear();
            }
            CaptureBuffer.resize(CaptureBuffer.size() + unread + 6);
            if (keep2) CaptureBuffer2.resize(CaptureBuffer.size());
            first = fill;
            if (unread > 0 && fill < captureLength) continue;
            break;
        }
        // Without overlap the next set starts empty, beginning with the frames of this buffer that
        // are still unread.
        fill = 0;
        first = 0;
        if (unread > 0) {
            CaptureBuffer.resize(static_cast<std::size_t>(unread));
            if (keep2) CaptureBuffer2.resize(static_cast<std::size_t>(unread));
            continue;
        }
        CaptureBuffer.clear();
        CaptureBuffer2.clear();
        break;
    }

    CaptureFill.store(fill, std::memory_order_release);
    // The whole buffer is counted even where samples were dropped, so frame numbers stay tied to
    // the input.
    FramesCaptured.store(blockBase + InBufferFrames, std::memory_order_release);
    BlockPeak.store(blockPeak, std::memory_order_release);
    // The end of the buffer is stored, so OverdrivenSince also reports a set that begins inside
    // it: an overdriven buffer from 4096 to 8192 counts for a start at 5000.
    if (blockPeak > Devices().OverloadLevel.load())
        LastOverdriveEnd.store(blockBase + InBufferFrames, std::memory_order_release);
    peak = std::max(peak, blockPeak);
    PeakSample.store(peak, std::memory_order_release);
    if (blockPeak > MaxBlockPeak.load(std::memory_order_relaxed))
        MaxBlockPeak.store(static_cast<double>(blockPeak), std::memory_order_release);

    // The step uses the peak of this buffer alone, not the held one, so an old loud moment cannot
    // lower the gain again.
    if (Devices().MicPresent.load() && Devices().AutoGain.load() && !Devices().Is96kMic.load() &&
        blockPeak >= 1)
        AutomaticGainStep(blockPeak, plus20);
    // Posted last: the window takes the gain step proposed for this block with its message, so the
    // message must not reach the window before the proposal is stored.
    PostEngineMessage(EngineEvent::SplReadout, peak);
}

} // namespace kel
