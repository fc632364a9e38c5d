#pragma once
// Builds the signal generator, the tone-set window and the stimulus recorder for the main window:
// connects their menu entries and the spectrum page's "Spectral Contam" box (cbExcludeTonesClick),
// keeps the generator's entry and window to the pages that play it, and installs the recorder's
// cancel for a device change.

namespace kel {

class TEasyAnalyzerForm;
class TPlayLevelForm;

// playLevel: the play switch the windows' play boxes go through (may be null).
void InstallStimulusWindows(TEasyAnalyzerForm& form, TPlayLevelForm* playLevel);

} // namespace kel
