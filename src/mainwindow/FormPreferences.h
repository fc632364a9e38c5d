#pragma once
// What the main window keeps of the settings file beside its controls. Window thread only.

#include "mainwindow/ViewSettings.h"

#include <string>

namespace kel {

struct FormPreferences {
    int TrimPosition = 0; // the trim slider, tenths of a dB
    std::string AutoIncFolder, UserIDText = "unknown", CompressionFolder;
    bool ShowCurveAngles = true;
    bool PhotosyncEnabledSetting = false;
    double WinEdge = 4.0;
    FirstShowSettings AutoWindowing;     // the four auto-window values as read
    int SpectrumView = 0;                // the last chosen spectrum kind (0 FFT, 1 RTA)
    bool ThickTraces = false;            // added curves are drawn thick (the "Thick traces" item)
    std::string VertUnitsText = "dBSPL"; // the level axes' unit while the alternative units are on
};

} // namespace kel
