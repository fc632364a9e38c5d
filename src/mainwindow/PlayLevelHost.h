#pragma once
// Builds the play level window for the main window: hands it the menu entries it keeps in step, the
// added curves (a finished compression set shows as added curves), installs its play switch as the
// engine's hook and connects the Configuration entries, the level message and the live update.

namespace kel {

class Clock;
class OverlayCurves;
class TEasyAnalyzerForm;
class TPlayLevelForm;

TPlayLevelForm* InstallPlayLevel(TEasyAnalyzerForm& form, const Clock& clock, OverlayCurves* overlays);

} // namespace kel
