#pragma once
// Builds the average-curve feature for the main window: hands it the frequency-response page's series
// and controls, puts its buttons on the page and connects the File and Curves entries it serves.

namespace kel {

class AverageCurveFeature;
class TEasyAnalyzerForm;

AverageCurveFeature* InstallAverageCurve(TEasyAnalyzerForm& form);

} // namespace kel
