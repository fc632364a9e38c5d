#pragma once
// Thinning of dense series before they reach a chart: of the points that fall into one pixel column
// only the first, the smallest and the largest (in the order of their x values) and the last are kept,
// never two at the same x. A run ends with Flush, which hands on the extremes of its last column.
// Also the limit verdict of the frequency-response page.

#include <QColor>

#include <vector>

class QLabel;

namespace kel {

class ChartSeries;

class ColumnDecimator {
public:
    // The next Add starts a new run (its point is always added).
    void Reset() { reset_ = true; }
    bool IsReset() const { return reset_; }

    // Feeds (x, v) that lies in pixel column Column; out(x, v) receives the points to draw.
    template <class Emit> void Add(double v, double x, int Column, Emit&& out) {
        if (reset_) {
            reset_ = false;
            out(x, v);
            last_ = min_ = max_ = drawn_ = {v, x};
            column_ = Column;
            return;
        }
        if (Column != column_) {
            Flush(out);
            out(x, v);
            drawn_ = last_ = min_ = max_ = {v, x};
            column_ = Column;
            return;
        }
        if (v > max_.v) max_ = {v, x};
        if (v < min_.v) min_ = {v, x};
        last_ = {v, x};
    }

    // Hands on what the current column kept beyond its first point (nothing after a reset).
    template <class Emit> void Flush(Emit&& out) {
        if (reset_) return;
        const Pt& first = min_.x <= max_.x ? min_ : max_;
        const Pt& second = min_.x <= max_.x ? max_ : min_;
        const Pt* order[] = {&first, &second, &last_};
        for (const Pt* p : order) {
            if (p->x != drawn_.x) {
                out(p->x, p->v);
                drawn_ = *p;
            }
        }
    }

private:
    struct Pt {
        double v = 0.0;
        double x = 0.0;
    };
    bool reset_ = true;
    int column_ = 0;
    Pt last_, min_, max_, drawn_;
};

// The decimator feeding one series through that series' own pixel map.
class SeriesDecimator {
public:
    SeriesDecimator() = default;
    explicit SeriesDecimator(ChartSeries* s) : series_(s) {}
    void Bind(ChartSeries* s) { series_ = s; }
    ChartSeries* Series() const { return series_; }
    void Reset() { d_.Reset(); }
    void Add(double v, double x);
    void Flush();

private:
    ColumnDecimator d_;
    ChartSeries* series_ = nullptr;
};

// Adds (x, v) to the two arrays through Map's pixel columns.
void DecimatedAddToArrays(ColumnDecimator& D, const ChartSeries& Map, std::vector<double>& Xs,
                          std::vector<double>& Ys, double v, double x);
void FlushToArrays(ColumnDecimator& D, std::vector<double>& Xs, std::vector<double>& Ys);

// --- limit verdict ---------------------------------------------------------------------------------------

// Closest distances of the main curve to the limit curves (1e20: no point evaluated).
struct LimitEvaluation {
    double Above = 1e20; // smallest (upper - level)
    double Below = 1e20; // smallest (level - lower)
    void Add(double Level, double LimitA, double LimitB);
};

// Within when both distances are >= 0, or exactly one is negative by at most AllowedShift.
bool WithinLimits(double Above, double Below, double AllowedShift);
// The shift that centres the curve between the limits, (Above - Below) / 2 within +-AllowedShift.
double LimitShift(double Above, double Below, double AllowedShift);

// 0 hides stWithin, 1 "=GOOD=", 2 "! Outside !".
void ShowLimitVerdict(QLabel* stWithin, int Kind);

} // namespace kel
