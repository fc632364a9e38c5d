#pragma once
// Builds the main window's parts beside its pages (dialogs, average, equalizer, saves, chart controls,
// overlays, polar and compression views, play level, generators, the station's side, driver windows,
// menu commands, the waterfall hand-over) in the order they need each other, and keeps in `parts`
// those other parts ask for. The window calls it once from its creation; the parts reach the window
// through its header, the window knows none of theirs.

namespace kel {

class Clock;
class TEasyAnalyzerForm;
struct MainWindowParts;

void InstallMainWindowParts(TEasyAnalyzerForm& form, const Clock& clock, MainWindowParts& parts);

} // namespace kel
