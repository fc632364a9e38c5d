#pragma once
// The capture processor: processing of every filled capture buffer on the wave buffer handler thread.
// The main channel is scaled and appended to the running capture; the SPL page weights it and keeps
// the level statistics; the oscilloscope page filters it and waits for a trigger; the capture is
// realigned on the sweep start that the analysis found; every complete set is handed to the analysis
// side; the input peak goes to the main window and may step the record gain down.
//
// Owned by the measurement session (engine/session/MeasurementSession.h); Capture() answers for the
// current one.
//
// Threads: each member says which thread writes it. The capture thread is the only writer of the
// buffers, the levels and the statistics. The window thread asks for resets through the request
// flags (it only raises them, the capture thread takes them with exchange at the start of its next
// buffer). The set hand-over follows two flags: the capture thread copies the set while CaptureTaken
// is set and then raises CaptureSetReady (release); the window copies the set after seeing
// CaptureSetReady (acquire) and only then sets CaptureTaken again.

#include "dsp/AtomicSharedPtr.h"
#include "dsp/DataArray.h"
#include "engine/capture/CaptureConfig.h"
#include "engine/capture/LevelFilters.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kel {

class CaptureState {
public:
    // --- the capture ---------------------------------------------------------------------------------
    // The running capture of the main channel (scaled by InScale) and of the other channel (scaled by
    // InScale2; kept only while photo-sync is active or the calibration station measures its UUT HF
    // page). Capture thread only.
    DataArray CaptureBuffer;
    DataArray CaptureBuffer2;
    // The published sets, CaptureLength long; see the hand-over above. Written by the capture thread
    // while CaptureTaken is set, read by the window thread after CaptureSetReady. CaptureSet2 is empty
    // when the other channel is not kept.
    DataArray CaptureSet;
    DataArray CaptureSet2;

    // Where CaptureSet begins: the count of FramesCaptured at its first sample. Written with the set.
    std::int64_t CaptureSetStart = -1;
    // Frames of the main channel processed since the program started (capture thread). Never reset,
    // so that the window can tell a set that began after a moment (a page opened, the sound switched
    // on) from one that began before it.
    std::atomic<std::int64_t> FramesCaptured{0};

    std::atomic<int> CaptureFill{0};          // capture thread: samples collected towards the set
    std::atomic<bool> CaptureTaken{true};     // capture thread clears it, window thread sets it
    std::atomic<bool> CaptureSetReady{false}; // capture thread raises it, window thread clears it

    // --- levels (capture thread) ---------------------------------------------------------------------
    std::atomic<int> BlockPeak{0};         // largest |main sample| of the current buffer
    std::atomic<int> PeakSample{0};        // largest BlockPeak since the last clear
    std::atomic<double> MaxBlockPeak{0.0}; // largest BlockPeak ever seen
    // FramesCaptured at the end of the last buffer whose peak passed the overload level
    // (DeviceState::OverloadLevel, the "INPUT OVERDRIVE!" rule); -1 before any. Never reset, like
    // FramesCaptured.
    std::atomic<std::int64_t> LastOverdriveEnd{-1};
    // True when the input was overdriven at or after the frame `start` (a capture that began there
    // holds clipped samples, or a later one does).
    bool OverdrivenSince(std::int64_t start) const { return LastOverdriveEnd.load() > start; }
    // The first frame a capture may begin at to hold only what is played from now on: the buffers
    // already queued for the output and those captured but not yet read still carry the time before.
    std::int64_t FreshCaptureFrom() const;
    // FreshCaptureFrom() at the last change of the measuring mode (a page change), -1 before any: a set
    // that began earlier holds, in part, what the page before played, and is analysed for no page.
    // Written by the window thread with the mode, read by the analysis thread.
    std::atomic<std::int64_t> ModeFreshFrom{-1};
    // Whether a set that began at frame `start` began before the mode in force came into force (a set
    // of unknown start, -1, is not judged).
    bool BeganUnderAnotherMode(std::int64_t start) const {
        return start >= 0 && start < ModeFreshFrom.load(std::memory_order_acquire);
    }

    // The one-shot comparison of the two channels' peaks: the window thread arms it (sets
    // ChannelCheckPending), the capture thread clears both flags once the peaks were compared and is
    // the only writer of ChannelsDiffer.
    std::atomic<bool> ChannelCheckPending{false};
    std::atomic<bool> ChannelCheckArmed{false};
    std::atomic<bool> ChannelsDiffer{true};

    // Level statistics of the SPL page (squared analysis units); capture thread.
    std::atomic<double> LevelAverage{0.0};
    std::atomic<double> LevelMax{0.0};
    std::atomic<double> LevelMin{0.0};
    std::atomic<double> SPLPeak{0.0};
    std::atomic<double> SPLIntegral{0.0}; // seconds x squared units of the A-weighted signal

    // Oscilloscope trigger: the capture thread sets Triggered when it found a trigger (the live view
    // clears it) and raises ScopeRetrigger when it dropped captures on request.
    std::atomic<bool> Triggered{false};
    std::atomic<bool> ScopeRetrigger{false};

    // Sample index of the sweep start found by the last analysis pass, -1 when none: written by the
    // analysis thread, taken by the capture thread with exchange(-1).
    std::atomic<int> SyncPos{-1};
    // Set while the photo-sync reference pulses are present in the capture (UpdatePhotosyncActive,
    // capture thread); the hand-off copies it for the pass, the window reads it.
    std::atomic<bool> PhotosyncActive{false};

    // --- requests of the window thread, applied at the start of the next buffer ----------------------
    // The window thread only raises them; the capture thread takes them with exchange.
    std::atomic<bool> CollectionRestartRequested{false}; // start a new set (page change, dropped set)
    std::atomic<bool> PeakSampleClearRequested{false};   // PeakSample := 0
    std::atomic<bool> LevelReset{false};                 // restart the level average
    std::atomic<bool> MinMaxResetRequested{false};       // LevelMax, LevelMin := LevelAverage; SPLPeak := 0
    std::atomic<bool> SPLIntegralResetRequested{false};  // SPLIntegral := 0
    // Captures the scope drops before it looks for a trigger again: the window thread sets the count
    // (and counts it down as the live view draws); the capture thread takes it with exchange(0) and
    // raises ScopeRetrigger.
    std::atomic<int> SkipCaptures{0};

    // --- switches of the window thread, taken once per buffer ------------------------------------------
    // The captured signal of the main channel changes sign (the menu's capture polarity).
    std::atomic<bool> InvertCapture{false};
    // The DC high-pass of the level path is bypassed (a factory test switch).
    std::atomic<bool> HighPassDisabled{false};

    // --- level filters ---------------------------------------------------------------------------------
    // The set loaded by the last InitLevelFilters (null before the first): published whole by the
    // window thread; the capture thread copies a newly published set into its working records at the
    // start of its next buffer, so their history then starts from zero.
    AtomicSharedPtr<const TLevelFilterSet> LevelFilterSet;
    // Set by the window thread once the calibration path's record has been loaded.
    std::atomic<bool> CalPathFilterReady{false};

    // --- the window's settings, published whole -------------------------------------------------------
    // Both groups are one published object. The window thread is its one writer: it replaces the whole
    // object, never a part of it. The capture thread takes both groups once per buffer
    // (CurrentCaptureSettings), a pass takes the pass settings once per pass.

    // Publishes the page's group; also stores MeasMode, CaptureLength and Samples100ms for the other
    // readers. With restartCollection the capture thread starts a new set at its next buffer (a page
    // change).
    void PublishCaptureConfig(const CaptureConfig& config, bool restartCollection);
    // The last published group, or the module values when none was published yet.
    CaptureConfig CurrentCaptureConfig() const;
    // Republishes the group with CaptureLength and Samples100ms as the rate set-up left them.
    void RepublishCaptureLengths();

    // Replaces the window's settings whole.
    void PublishPassSettings(const PassSettings& settings);
    // Publishes a copy of the current settings changed by edit (window thread: as the one writer it
    // loses no other change).
    template <class Edit> void UpdatePassSettings(Edit&& edit) {
        PassSettings next = CurrentPassSettings();
        edit(next);
        PublishPassSettings(next);
    }
    // The last published settings, or the start values when none were published yet.
    PassSettings CurrentPassSettings() const;

    // Both groups, as the capture thread processes its next buffer with.
    CaptureSettings CurrentCaptureSettings() const;

    // --- the processing --------------------------------------------------------------------------------
    // Processes one capture buffer of 2 x InBufferFrames interleaved 16-bit values with the window's
    // settings taken for it (capture thread).
    void ProcessCaptureBlock(const std::int16_t* samples, const CaptureSettings& settings);

    // Recomputes PhotosyncActive from the model, page, stimulus, photo-sync switch, waterfall view,
    // noise choice and window mode; left unchanged while the program is closing.
    void UpdatePhotosyncActive(const CaptureSettings& settings);

    // Moves the last BlockThird collected samples (those ending at CaptureFill) to the front of
    // Samples, cuts it to BlockThird values, sets CaptureFill := BlockThird and PeakSample := 0.
    void KeepLastSamples(DataArray& Samples);

    // Returns the whole capture state to its start (empty capture, set taken, statistics and history
    // cleared, filters reloaded at the next buffer). Only while the capture thread is not processing.
    void ResetCaptureProcessing();

private:
    struct Published {
        CaptureSettings Settings;
        bool PagePublished = false; // else Settings.Page is unused: the module values stand for it
    };
    AtomicSharedPtr<const Published> Published_; // null: the start values
    // The published object as an editable copy (window thread).
    Published EditCopy() const;

    void TakePublishedFilters();
    void ApplyRequests(int& fill, int& peak);
    void RunLevelPath(const CaptureSettings& s, bool dcFilter, int first, int last);
    bool RunTrigger(const CaptureSettings& s, int first, int last, int& fill);

    // State only the capture thread reads or writes.
    int LevelMsgCounter_ = 0;
    double TriggerPrev_ = 0.0;
    int PendingShift_ = 0;
    bool ShiftPending_ = false;
    std::shared_ptr<const TLevelFilterSet> LoadedFilters_; // the published set the records came from
    TLevelFilterSet Filters_{};
    DataArray WeightedBlock_; // the new samples of the SPL page, DC-filtered for the level computation
};

// The state of the current measurement session.
CaptureState& Capture();

} // namespace kel
