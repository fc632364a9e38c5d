#pragma once
// The measurement page the engine works for (`MeasMode`). It decides what the output plays, how the
// capture is processed and which analysis pass runs; the values are the pages' numbers, which differ
// from the tab index. It is a vocabulary type of every engine folder, hence at the engine root.

namespace kel {

enum class MeasMode : int {
    Spectrum = 0,          // "SPL/Spectrum"
    Scope = 1,             // "Oscilloscope"
    FrequencyResponse = 2, // "Frequency Response"
    Distortion = 3,        // "H.Distortion"
    EnergyTime = 4,        // "Reverb/ETC"
    BassDecay = 5,         // "Bass Decay"
};

} // namespace kel
