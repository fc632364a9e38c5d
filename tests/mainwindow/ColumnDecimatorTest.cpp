#include "mainwindow/ColumnDecimator.h"
#include "mainwindow/CurveColors.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <utility>
#include <vector>

namespace kel {
namespace {

using Pts = std::vector<std::pair<double, double>>; // (x, v)

// Feeds points whose pixel column is floor(x) (a fake pixel map) and collects what is emitted.
Pts Feed(ColumnDecimator& d, const Pts& in, bool flush = true) {
    Pts out;
    auto sink = [&](double x, double v) { out.emplace_back(x, v); };
    for (auto [x, v] : in) d.Add(v, x, static_cast<int>(std::floor(x)), sink);
    if (flush) d.Flush(sink);
    return out;
}

TEST(ColumnDecimator, KeepsFirstExtremesInXOrderAndLast) {
    ColumnDecimator d;
    // Column 0 rises then falls: first, maximum, minimum, last; then column 1 starts.
    const Pts in = {{0.0, 0}, {0.1, 5}, {0.2, 2}, {0.3, -3}, {0.4, 1}, {1.0, 7}, {1.5, 8}};
    EXPECT_EQ(Feed(d, in), (Pts{{0.0, 0}, {0.1, 5}, {0.3, -3}, {0.4, 1}, {1.0, 7}, {1.5, 8}}));
    // Falling first: the minimum comes before the maximum.
    d.Reset();
    EXPECT_EQ(Feed(d, {{0.0, 0}, {0.1, -4}, {0.2, 6}, {0.3, 1}, {1.2, 0}}),
              (Pts{{0.0, 0}, {0.1, -4}, {0.2, 6}, {0.3, 1}, {1.2, 0}}));
}

TEST(ColumnDecimator, NeverTwiceAtOneXAndTheLastColumnReachesTheChart) {
    ColumnDecimator d;
    // The first point is also the column's maximum and its last: added once.
    EXPECT_EQ(Feed(d, {{0.0, 9}, {0.5, 1}, {0.7, 9}}), (Pts{{0.0, 9}, {0.5, 1}, {0.7, 9}}));
    d.Reset();
    EXPECT_EQ(Feed(d, {{0.0, 9}, {1.0, 1}, {2.0, 3}}), (Pts{{0.0, 9}, {1.0, 1}, {2.0, 3}}));
    // Without the final flush the peak of the last column would be lost.
    d.Reset();
    const Pts tail = {{0.0, 0}, {3.0, 1}, {3.5, 10}, {3.9, 2}};
    EXPECT_EQ(Feed(d, tail, false), (Pts{{0.0, 0}, {3.0, 1}}));
    d.Flush([&](double, double) {}); // a second flush after a flush adds nothing new
    d.Reset();
    EXPECT_EQ(Feed(d, tail), (Pts{{0.0, 0}, {3.0, 1}, {3.5, 10}, {3.9, 2}}));
    // Many points per column: at most four per column.
    d.Reset();
    Pts dense;
    for (int i = 0; i < 1000; ++i) dense.emplace_back(i / 100.0, (i * 37) % 101);
    EXPECT_LE(Feed(d, dense).size(), 40u);
}

TEST(ColumnDecimator, FirstPointAfterResetIsAlwaysAdded) {
    ColumnDecimator d;
    Feed(d, {{0.0, 1}, {0.2, 2}});
    d.Reset();
    EXPECT_EQ(Feed(d, {{0.3, 5}}, false), (Pts{{0.3, 5}}));
    ColumnDecimator fresh;
    Pts out;
    fresh.Flush([&](double x, double v) { out.emplace_back(x, v); });
    EXPECT_TRUE(out.empty());
}

TEST(LimitVerdict, WithinAndShift) {
    struct Case {
        double above, below, t;
        bool within;
        double shift;
    } cases[] = {
        {1.0, 2.0, 0.0, true, 0.0},      // inside both
        {-0.5, 3.0, 1.0, true, -1.0},    // over the top by less than the allowed shift
        {-1.5, 3.0, 1.0, false, -1.0},   // by more
        {2.0, -0.25, 0.5, true, 0.5},    // under the bottom within the shift
        {-0.1, -0.1, 100.0, false, 0.0}, // crossing both limits is always outside
        {4.0, 2.0, 3.0, true, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithinLimits(c.above, c.below, c.t), c.within) << c.above << " " << c.below;
        EXPECT_DOUBLE_EQ(LimitShift(c.above, c.below, c.t), c.shift) << c.above << " " << c.below;
    }
    LimitEvaluation e;
    e.Add(5.0, 10.0, 0.0); // limits in either order
    e.Add(9.0, 0.0, 10.0);
    EXPECT_DOUBLE_EQ(e.Above, 1.0);
    EXPECT_DOUBLE_EQ(e.Below, 5.0);
}

TEST(LimitVerdict, Label) {
    test::EnsureQtApp();
    QLabel l;
    ShowLimitVerdict(&l, 1);
    EXPECT_EQ(l.text(), "=GOOD=");
    EXPECT_FALSE(l.isHidden());
    EXPECT_EQ(l.palette().color(QPalette::Window), QColor(0xC7, 0xFB, 0xBF));
    ShowLimitVerdict(&l, 2);
    EXPECT_EQ(l.text(), "! Outside !");
    EXPECT_EQ(l.palette().color(QPalette::Window), QColor(0xF9, 0xC2, 0x91));
    ShowLimitVerdict(&l, 0);
    EXPECT_TRUE(l.isHidden());
    EXPECT_EQ(l.text(), "! Outside !"); // the text stays
    ShowLimitVerdict(nullptr, 1);
}

TEST(CurveColors, TenStepsComeBackToBlack) {
    TCurvePalette p;
    EXPECT_EQ(p.CurrentCurveColor(), 0x000000);
    for (int i = 1; i <= 10; ++i) {
        p.NextCurveColor();
        EXPECT_LT(p.CurveColorIndex, 10);
    }
    EXPECT_EQ(p.CurveColorIndex, 0);
    EXPECT_EQ(p.CurrentCurveColor(), 0x000000);
    p.NextCurveColor();
    p.NextCurveColor();
    EXPECT_EQ(p.CurrentCurveColor(), 0x0000FF); // entry 2: red in blue-green-red
    p.CurveColorIndex = 6;
    EXPECT_EQ(p.CurrentCurveColor(), 0xFF0000); // entry 6: blue
}

} // namespace
} // namespace kel
