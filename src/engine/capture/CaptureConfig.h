#pragma once
// What the capture processing and the passes read of the window's settings. The page's capture settings
// change together at a page change and are published as one group (CaptureConfig); the window's other
// settings are published whole as well (PassSettings). Both are held by CaptureState; the block
// processor takes them as one value per buffer (CaptureSettings), so it reads no settings variable.

namespace kel {

// The page's capture settings.
struct CaptureConfig {
    int MeasMode = 0;            // page 0..5
    int CaptureLength = 32768;   // samples per capture set
    int Samples100ms = 4800;     // where the realignment puts the sweep start
    bool PhotoSyncAlign = false; // realign the capture on SyncPos
    bool KeepOverlap = true;     // consecutive sets overlap by BlockThird samples (pages 2-5)
};

// The window's settings that the capture processing and the passes read. The window thread is their one
// writer and publishes them whole (CaptureState::UpdatePassSettings); the capture thread takes one copy
// per buffer and an analysis pass one copy per pass, so neither sees half of a change (the damping
// pairs, or a stimulus with the other's noise flag).
struct PassSettings {
    // Frequency-response page (they decide whether photo-sync is active).
    int FRStimulus = 1;   // 0 pseudo noise, 1 sweep
    bool FRNoise = false; // the pseudo noise is selected
    // The impulse-response window mode of the page's window-mode buttons: 0 whole response, 1 windowed,
    // 2 blended. The one value: the capture thread reads it for photo-sync, a pass copies it at the
    // hand-off.
    int WindowMode = 1;
    int WaterfallType = 0; // 0: no waterfall view open

    // SPL page.
    int WeightingIndex = 0; // 0 none, 1 "A", 2 "B", 3 "C"
    int IntegrateIndex = 1; // 0 "begin", 1 "end"
    int DampingIndex = 2;   // 0 slowest, 1 slow, 2 fast, 3 impulse
    // Exponential average pairs: rise (all settings) and fall (impulse). Defaults: fast at 48000 Hz.
    double DampCoefA = 0.00016665277854932548;
    double DampCoefB = 0.9998333472214507;
    double DampKeep = 1.388879243868768e-05;
    double DampGain = 0.9999861112075613;
    bool NoDCFilter = false;

    // Oscilloscope page.
    bool UseHP10 = false;
    int TriggerMode = 0; // 1 rising, -1 falling, 0 off
    double TriggerLevel = 0.0;

    // Infrared debugging: the other channel replaces the main one.
    bool DebugMode = false;
};

// The settings one capture buffer is processed with: the page's group and the window's settings, as
// both were last published.
struct CaptureSettings : PassSettings {
    CaptureConfig Page;
};

} // namespace kel
