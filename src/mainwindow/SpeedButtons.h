#pragma once
// The small buttons on a chart's face that step its axes (the speed buttons): where each sits, and how
// one is made. The pages make their charts' own; the frequency charts' shared ones are in ChartControls.
// The auto-repeat of held buttons goes by their names (KeyCommands). Window thread only.

#include "mainwindow/ChartAxisControls.h"

#include <functional>

class QRect;
class QToolButton;

namespace kel {

class KChartView;

// Where a speed button sits on its chart's face: at the bottom axis's low end (left, right) or high
// end, or in the column of vertical buttons at the plot's top left.
enum class SpeedPlace { LowLt, LowRt, HighLt, HighRt, VUp, VDn, VExp, VCom };
inline constexpr int kSpeedButtonSize = 18;

// A speed button on the chart's face, kept at its place as the plot moves; a click runs onClick.
QToolButton* AddSpeedButton(KChartView* chart, const char* name, const char* text, SpeedPlace place,
                            std::function<void()> onClick);

// The chart's left axis as limits, and limits into it (an increment of 0 leaves the axis's own).
AxisLimits LeftLimits(const KChartView* c);
void SetLeft(KChartView* c, const AxisLimits& a);

} // namespace kel
