#pragma once
// The main window's side of the calibration station: it lends the frequency-response chart, the
// smoothing box and the level readout to the station window and switches its own pages for it. The
// station sees only the CalStationMainSide interface (windows/CalCtl.h). Window thread only.

namespace kel {

class TEasyAnalyzerForm;
class TPlayLevelForm;

// Makes the main window's side of the station (FormCreate); the station's "Play Sound" boxes follow the
// play level window's switch.
void InstallCalStationSide(TEasyAnalyzerForm& form, TPlayLevelForm* playLevel);

// Opens the station for the main window (made on first use; the main window is hidden while it is
// shown). False when no station can be shown.
bool OpenCalStationWindow(TEasyAnalyzerForm& form);

} // namespace kel
