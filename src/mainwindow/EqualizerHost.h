#pragma once
// Builds the equalizer designer for the main window: hands it the frequency-response chart's equalized
// and target series and the three-button and text-editor dialogs, places "Show Equalizer" beside
// "make Weighted Average" and lets the average curve refresh it.

namespace kel {

class AverageCurveFeature;
class TBQForm;
class TEasyAnalyzerForm;

TBQForm* InstallEqualizer(TEasyAnalyzerForm& form, AverageCurveFeature& average);

} // namespace kel
