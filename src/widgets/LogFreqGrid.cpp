/*
 * Computes where the vertical lines and frequency labels of a logarithmic bottom axis go, and
 * paints them over a chart. One walk over the digit steps of each decade feeds both lists, and
 * each list then filters it by its own test. Drawing turns the frequencies into pixels with the
 * chart's own mapping and thins out labels that would collide. Installing hooks this into the
 * chart, so the axis range is read afresh at each draw.
 */
#include "widgets/LogFreqGrid.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"
#include "widgets/KChartView.h"

#include <QFontMetrics>
#include <QPainter>

#include <climits>
#include <cmath>

namespace kel {

namespace {

bool IsPowerOfTen(double f) {
    const double e = std::log10(f);
    return std::fabs(e - RoundHalfEven(e)) < 1e-9;
}

// 1, 2 or 5 times a power of ten.
bool IsLabelled(double f) {
    // The 1e-9 keeps a logarithm that lands just under a whole number in its own decade: 1000 read
    // as 2.9999999999 would otherwise give d = 100 and m = 10, which matches none of the three
    // digits.
    const double d = std::pow(10.0, std::floor(std::log10(f) + 1e-9));
    const double m = f / d;
    for (double v : {1.0, 2.0, 5.0})
        if (std::fabs(m - v) < 1e-6) return true;
    return false;
}

// The grid frequencies strictly inside (Min, Max), stepping through 1..9 per decade.
template <class Fn> void ForEachGridFrequency(double Min, double Max, Fn&& fn) {
    // The negated comparisons also turn away NaN, which a plain "Min <= 0" would let through.
    if (!(Min > 0.0) || !(Max > Min) || !std::isfinite(Max)) return;
    double f = NextDigitUp(Min);
    for (int guard = 0; f < Max && guard < 1000; ++guard) {
        fn(f);
        const double next = NextDigitUp(f);
        if (!(next > f)) break;
        f = next;
    }
}

} // namespace

QString LogFreqLabelText(double Freq) {
    if (Freq < 1000.0) return QString::number(static_cast<long long>(RoundHalfEven(Freq)));
    // 1400 doubles to 2.8 thousands, rounds to 3 and reads "1.5k"; 1200 gives 2.4, rounds to 2 and
    // falls through to "1k".
    if (RoundHalfEven(2.0 * Freq / 1000.0) == 3.0) return QStringLiteral("1.5k");
    return QString::number(static_cast<long long>(RoundHalfEven(Freq / 1000.0))) + QLatin1Char('k');
}

std::vector<LogGridLine> LogGridLines(double Min, double Max) {
    std::vector<LogGridLine> lines;
    ForEachGridFrequency(Min, Max, [&](double f) {
        if (!IsPowerOfTen(f)) lines.push_back({f, std::fabs(f - 20000.0) < 1e-6});
    });
    return lines;
}

std::vector<LogGridLabel> LogGridLabels(double Min, double Max) {
    std::vector<LogGridLabel> labels;
    if (!(Min > 0.0) || !(Max > Min) || !std::isfinite(Max)) return labels;
    // The ends are labelled whatever their digit, and the Max label goes in last because the
    // drawing code takes the back of the list as the end label.
    labels.push_back({Min, LogFreqLabelText(Min), 0});
    ForEachGridFrequency(Min, Max, [&](double f) {
        if (IsLabelled(f)) labels.push_back({f, LogFreqLabelText(f), IsPowerOfTen(f) ? 6 : 0});
    });
    labels.push_back({Max, LogFreqLabelText(Max), 4});
    return labels;
}

void DrawLogFreqGrid(KChartView& Chart, QPainter& Painter, int LabelOffset) {
    const ChartAxis& bottom = Chart.BottomAxis();
    if (!bottom.Logarithmic() || !bottom.RangeValid()) return;
    const QRect plot = Chart.ChartRect();
    // Pens live in the painter's state, so nothing is left behind on any path.
    Painter.save();
    QPen grey(QColor(0x9F, 0x9F, 0x9F), 1, Qt::CustomDashLine);
    grey.setDashPattern({1, 2});
    QPen red = grey;
    red.setColor(QColor(0xFF, 0x00, 0x00));
    for (const LogGridLine& l : LogGridLines(bottom.Minimum(), bottom.Maximum())) {
        const int x = Chart.CalcXPosValue(l.Freq);
        Painter.setPen(l.Red ? red : grey);
        Painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    Painter.setPen(Chart.TextColor());
    const QFontMetrics fm = Painter.fontMetrics();
    // drawText takes the baseline, so the ascent is added to put the top of the text 3 pixels plus
    // LabelOffset below the plot.
    const int y = plot.bottom() + 3 + LabelOffset + fm.ascent();
    const std::vector<LogGridLabel> labels = LogGridLabels(bottom.Minimum(), bottom.Maximum());
    auto left = [&](const LogGridLabel& l) {
        return Chart.CalcXPosValue(l.Freq) - fm.horizontalAdvance(l.Text) / 2 - l.ShiftLeft;
    };
    // On a narrow chart a label that would run into its neighbour or into the end label is left out.
    const int endLeft = left(labels.back());
    int freeFrom = INT_MIN;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const LogGridLabel& l = labels[i];
        const int x = left(l);
        const int right = x + fm.horizontalAdvance(l.Text) + 2;
        const bool last = i + 1 == labels.size();
        if (x < freeFrom || (!last && right > endLeft)) continue;
        Painter.drawText(x, y, l.Text);
        // Only a drawn label moves this limit, so a skipped one does not push out the label after
        // it.
        freeFrom = right;
    }
    Painter.restore();
}

void InstallLogFreqGrid(KChartView& Chart, int LabelOffset) {
    // The chart keeps the room of its labels but draws none; the grid draws its own.
    Chart.BottomAxis().SetOnGetAxisLabel([](const ChartAxis&, double, QString& text) { text.clear(); });
    KChartView* chart = &Chart;
    Chart.SetOnAfterDrawAxes([chart, LabelOffset](QPainter& p) { DrawLogFreqGrid(*chart, p, LabelOffset); });
}

} // namespace kel
