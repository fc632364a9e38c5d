#pragma once
// Processing of every filled capture buffer on the wave buffer handler thread: the main channel is
// scaled and appended to the running capture; the SPL page weights it and keeps the level statistics;
// the oscilloscope page filters it and waits for a trigger; the capture is realigned on the sweep
// start that the analysis found; every complete set is handed to the analysis side; the input peak
// goes to the main window and may step the record gain down.
//
// Threads: the capture thread is the only writer of every value here. The window thread asks for
// resets through the request flags, which the capture thread applies at the start of its next buffer.
// The set hand-over follows the two flags: the capture thread copies the set while CaptureTaken is set
// and then raises CaptureSetReady (release); the window copies the set after seeing CaptureSetReady
// (acquire) and only then sets CaptureTaken again.

#include "dsp/DataArray.h"
#include "dsp/PeakSearchFlags.h"

#include <atomic>
#include <cstdint>

namespace kel {

// The running capture of the main channel (scaled by InScale) and of the other channel (scaled by
// InScale2; kept only while photo-sync is active or the calibration station measures its UUT HF page).
// Capture thread only.
inline DataArray CaptureBuffer;
inline DataArray CaptureBuffer2;
// The published sets, CaptureLength long; see the hand-over above. CaptureSet2 is empty when the
// other channel is not kept.
inline DataArray CaptureSet;
inline DataArray CaptureSet2;

inline std::atomic<int> CaptureFill{0}; // samples collected towards the current set
inline std::atomic<bool> CaptureTaken{true};
inline std::atomic<bool> CaptureSetReady{false};

inline std::atomic<int> BlockPeak{0};         // largest |main sample| of the current buffer
inline std::atomic<int> PeakSample{0};        // largest BlockPeak since the last clear
inline std::atomic<double> MaxBlockPeak{0.0}; // largest BlockPeak ever seen

// The one-shot comparison of the two channels' peaks (armed by the main window).
inline std::atomic<bool> ChannelCheckPending{false};
inline std::atomic<bool> ChannelCheckArmed{false};
inline std::atomic<bool> ChannelsDiffer{true};

// Level statistics of the SPL page (squared analysis units).
inline std::atomic<double> LevelAverage{0.0};
inline std::atomic<double> LevelMax{0.0};
inline std::atomic<double> LevelMin{0.0};
inline std::atomic<double> SPLPeak{0.0};
inline std::atomic<double> SPLIntegral{0.0}; // seconds x squared units of the A-weighted signal

// Oscilloscope trigger: set here when a trigger was found, cleared by the live view.
inline std::atomic<bool> Triggered{false};
inline std::atomic<bool> ScopeRetrigger{false};

// Sample index of the sweep start found by the last analysis pass, -1 when none; the capture thread
// takes it with exchange(-1).
inline std::atomic<int> SyncPos{-1};
// PhotosyncActive (written here, read by the impulse peak search) lives in dsp/PeakSearchFlags.h.

// Requests from the window thread, applied at the start of the next buffer.
inline std::atomic<bool> CollectionRestartRequested{false}; // start a new set (page change, dropped set)
inline std::atomic<bool> PeakSampleClearRequested{false};   // PeakSample := 0
inline std::atomic<bool> LevelReset{false};                 // restart the level average
inline std::atomic<bool> MinMaxResetRequested{false};      // LevelMax, LevelMin := LevelAverage; SPLPeak := 0
inline std::atomic<bool> SPLIntegralResetRequested{false}; // SPLIntegral := 0

// Processes one capture buffer of 2 x InBufferFrames interleaved 16-bit values.
void ProcessCaptureBlock(const std::int16_t* samples);

// Recomputes PhotosyncActive from the model, page, stimulus, photo-sync switch, waterfall view, noise
// choice and window mode; left unchanged while the program is closing.
void UpdatePhotosyncActive();

// Moves the last BlockThird collected samples (those ending at CaptureFill) to the front of Samples,
// cuts it to BlockThird values, sets CaptureFill := BlockThird and PeakSample := 0.
void KeepLastSamples(DataArray& Samples);

// Returns the whole capture state to its start (empty capture, set taken, statistics and history
// cleared, filters reloaded at the next buffer). Only while the capture thread is not processing.
void ResetCaptureProcessing();

} // namespace kel
