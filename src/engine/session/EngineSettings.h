#pragma once
// Settings of the main window that the block processing reads. Each is written by the window thread
// only; the capture thread reads them once per buffer. The page's capture settings change together
// at a page change and are therefore published as one group (CaptureConfig).

#include "dsp/FreqAxis.h" // MeasMode
#include "engine/capture/CaptureConfig.h"

#include <atomic>
#include <memory>

namespace kel {

// Publishes the group; also stores MeasMode, CaptureLength and Samples100ms for the other readers.
// With restartCollection the capture thread starts a new set at its next buffer (a page change).
void PublishCaptureConfig(const CaptureConfig& config, bool restartCollection);
// The last published group, or the module values when none was published yet.
CaptureConfig CurrentCaptureConfig();
// Republishes the group with CaptureLength and Samples100ms as the rate set-up left them.
void RepublishCaptureLengths();
// The published group with the settings below, as the capture thread processes its next buffer with.
CaptureSettings CurrentCaptureSettings();

// Frequency-response page.
inline std::atomic<int> FRStimulus{1};   // 0 pseudo noise, 1 sweep
inline std::atomic<bool> FRNoise{false}; // the pseudo noise is selected
// The impulse-response window mode of the page's window-mode buttons: 0 whole response, 1 windowed,
// 2 blended. The one value: the capture thread reads it for photo-sync, a pass copies it at the hand-off.
inline std::atomic<int> WindowMode{1};
inline std::atomic<int> WaterfallType{0}; // 0: no waterfall view open

// SPL page.
inline std::atomic<int> WeightingIndex{0}; // 0 none, 1 "A", 2 "B", 3 "C"
inline std::atomic<int> IntegrateIndex{1}; // 0 "begin", 1 "end"
inline std::atomic<int> DampingIndex{2};   // 0 slowest, 1 slow, 2 fast, 3 impulse
// Exponential average pairs: rise (all settings) and fall (impulse). Defaults: fast at 48000 Hz.
inline std::atomic<double> DampCoefA{0.00016665277854932548};
inline std::atomic<double> DampCoefB{0.9998333472214507};
inline std::atomic<double> DampKeep{1.388879243868768e-05};
inline std::atomic<double> DampGain{0.9999861112075613};
inline std::atomic<bool> NoDCFilter{false};

// Oscilloscope page.
inline std::atomic<bool> UseHP10{false};
inline std::atomic<int> TriggerMode{0}; // 1 rising, -1 falling, 0 off
inline std::atomic<double> TriggerLevel{0.0};

// Infrared debugging: the other channel replaces the main one.
inline std::atomic<bool> DebugMode{false};

} // namespace kel
