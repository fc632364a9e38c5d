/*
 * Thins dense curves by pixel column on their way to a chart or to arrays, and judges a curve
 * against its limits. The adding functions take the column from CalcXPosValue of a chart series,
 * so the thinning follows that series' own axis. The matching flush has to come after the last
 * point, or the extremes of the final column are missing.
 */
#include "mainwindow/ColumnDecimator.h"

#include "widgets/ChartSeries.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kel {

void SeriesDecimator::Add(double v, double x) {
    if (series_ == nullptr) return;
    ChartSeries* s = series_;
    d_.Add(v, x, s->CalcXPosValue(x), [s](double px, double pv) { s->Add(px, pv); });
}

void SeriesDecimator::Flush() {
    if (series_ == nullptr) return;
    ChartSeries* s = series_;
    d_.Flush([s](double px, double pv) { s->Add(px, pv); });
}

void DecimatedAddToArrays(ColumnDecimator& D, const ChartSeries& Map, std::vector<double>& Xs,
                          std::vector<double>& Ys, double v, double x) {
    D.Add(v, x, Map.CalcXPosValue(x), [&](double px, double pv) {
        Xs.push_back(px);
        Ys.push_back(pv);
    });
}

void FlushToArrays(ColumnDecimator& D, std::vector<double>& Xs, std::vector<double>& Ys) {
    D.Flush([&](double px, double pv) {
        Xs.push_back(px);
        Ys.push_back(pv);
    });
}

void LimitEvaluation::Add(double Level, double LimitA, double LimitB) {
    // The two limits may come in either order; a negative distance means that the level lies
    // outside on that side.
    const double up = std::max(LimitA, LimitB);
    const double down = std::min(LimitA, LimitB);
    Above = std::min(Above, up - Level);
    Below = std::min(Below, Level - down);
}

bool WithinLimits(double Above, double Below, double AllowedShift) {
    if (Above >= 0.0 && Below >= 0.0) return true;
    if (Above < 0.0 && Below < 0.0) return false;
    // Exactly one distance is negative here: Above -1 and Below 5 give a miss of 1, which passes
    // with an AllowedShift of 2.
    const double miss = Above < 0.0 ? -Above : -Below;
    return miss <= AllowedShift;
}

double LimitShift(double Above, double Below, double AllowedShift) {
    // The clamp needs its lower bound below the upper one, hence the absolute value. Above -1 and
    // Below 5 ask for -3, cut to -2 when 2 is allowed.
    const double t = std::fabs(AllowedShift);
    return std::clamp((Above - Below) / 2.0, -t, t);
}

void ShowLimitVerdict(QLabel* stWithin, int Kind) {
    if (stWithin == nullptr) return;
    if (Kind == 1 || Kind == 2) {
        stWithin->setAutoFillBackground(true);
        QPalette pal = stWithin->palette();
        // $BFFBC7 and $91C2F9 (blue-green-red).
        pal.setColor(QPalette::Window, Kind == 1 ? QColor(0xC7, 0xFB, 0xBF) : QColor(0xF9, 0xC2, 0x91));
        stWithin->setPalette(pal);
        stWithin->setText(Kind == 1 ? QStringLiteral("=GOOD=") : QStringLiteral("! Outside !"));
    }
    stWithin->setVisible(Kind > 0);
}

} // namespace kel
