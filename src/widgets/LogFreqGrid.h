#pragma once
// The logarithmic frequency grid that every log-frequency chart draws itself: dotted lines at 2..9
// times each power of ten (the chart's own grid draws the powers of ten), a red line at 20 kHz, and
// labels at the axis ends and at 1, 2 and 5 times each power of ten.

#include <QString>

#include <vector>

class QPainter;

namespace kel {

class KChartView;

struct LogGridLine {
    double Freq = 0.0;
    bool Red = false; // exactly 20000 Hz
};

struct LogGridLabel {
    double Freq = 0.0;
    QString Text;
    int ShiftLeft = 0; // pixels moved left beyond centring
};

// Text of a frequency label: the whole number below 1000 Hz, else thousands with "k" ("1.5k" for the
// value whose doubled thousands round to 3).
QString LogFreqLabelText(double Freq);

// Grid lines and labels for a bottom axis from Min to Max (both > 0, Min < Max; else none).
std::vector<LogGridLine> LogGridLines(double Min, double Max);
std::vector<LogGridLabel> LogGridLabels(double Min, double Max);

// Draws the grid and labels of Chart's bottom axis with its current maps; LabelOffset moves the labels
// down (4 for the IEC 263 chart, 0 otherwise).
void DrawLogFreqGrid(KChartView& Chart, QPainter& Painter, int LabelOffset = 0);

// Blanks the chart's own bottom-axis labels (keeping their room) and draws the grid in its after-axes
// hook.
void InstallLogFreqGrid(KChartView& Chart, int LabelOffset = 0);

} // namespace kel
