#pragma once
// Builds the overlay-curve feature for the main window: hands it the frequency-response and
// energy-time charts, the AddedCurves, AddedETC and AddedBass menus, the palette, the live curve and the
// dialogs it asks through, places the legend panel beside the frequency-response chart and connects
// the entries of other modules that follow the overlays (Smooth all, Thick traces, curve angles, the
// snapshot legends, the average's right button).

namespace kel {

class OverlayCurves;
class TEasyAnalyzerForm;

OverlayCurves* InstallOverlayCurves(TEasyAnalyzerForm& form);

} // namespace kel
