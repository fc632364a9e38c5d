#include "dsp/Spline.h"
#include "dsp/ErrorReporter.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kel {
namespace {

// The cubic between two knots with given end slopes (Hermite form), to check the spline's own form.
double Hermite(double x0, double y0, double s0, double x1, double y1, double s1, double x) {
    const double h = x1 - x0;
    const double t = (x - x0) / h;
    return (2 * t * t * t - 3 * t * t + 1) * y0 + (t * t * t - 2 * t * t + t) * h * s0 +
           (-2 * t * t * t + 3 * t * t) * y1 + (t * t * t - t * t) * h * s1;
}

TEST(Spline, KnotsAndSlopesFollowTheConstraint) {
    test::RecordingReporter reporter;
    const DataArray X{1, 2, 4, 5};
    const DataArray Y{1, 3, 4, 2};
    for (size_t i = 0; i < X.size(); ++i) EXPECT_DOUBLE_EQ(SplineValue(X, Y, X[i]), Y[i]);

    // Slopes: at x = 2 the harmonic mean of the secants 2 and 0.5 (0.8); at x = 4 the data turns (0);
    // the ends take 1.5 x secant - (other end) / 2.
    const double s1 = 0.8, s2 = 0.0, s0 = 1.5 * 2 - s1 / 2, s3 = 1.5 * -2 - s2 / 2;
    for (double x : {1.1, 1.5, 1.9}) EXPECT_NEAR(SplineValue(X, Y, x), Hermite(1, 1, s0, 2, 3, s1, x), 1e-12);
    for (double x : {2.3, 3.0, 3.9}) EXPECT_NEAR(SplineValue(X, Y, x), Hermite(2, 3, s1, 4, 4, s2, x), 1e-12);
    for (double x : {4.2, 4.5, 4.99})
        EXPECT_NEAR(SplineValue(X, Y, x), Hermite(4, 4, s2, 5, 2, s3, x), 1e-12);
    EXPECT_DOUBLE_EQ(SplineValue(X, Y, 3.0), 3.7);
    EXPECT_TRUE(reporter.Messages().empty());
}

TEST(Spline, StraightLinesStayStraightInsideAndOutside) {
    const DataArray X{-3, -1, 0.5, 2, 7, 7.5};
    DataArray Y(X.size());
    for (size_t i = 0; i < X.size(); ++i) Y[i] = 2.5 * X[i] - 1;
    const DataArray NewX{-100, -3, -2.2, 0, 1.7, 6.9, 7.5, 50};
    DataArray NewY;
    ConstrainedSplineInterpolate(X, Y, NewX, NewY);
    ASSERT_EQ(NewY.size(), NewX.size());
    for (size_t i = 0; i < NewX.size(); ++i) EXPECT_NEAR(NewY[i], 2.5 * NewX[i] - 1, 1e-12) << NewX[i];
}

TEST(Spline, NeverOvershootsBetweenPoints) {
    const DataArray X{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<DataArray> cases{
        {0, 0, 0, 1, 1, 1, 1, 1},             // step: equal neighbours give flat points
        {0, 1, 5, 1, 0, 0, 3, 3},             // peak and plateau
        {0, 0.1, 10, 10.1, 10.2, 50, 50, 49}, // steep rise between gentle ones
    };
    for (const DataArray& Y : cases) {
        for (size_t k = 1; k < X.size(); ++k) {
            const double lo = std::min(Y[k - 1], Y[k]), hi = std::max(Y[k - 1], Y[k]);
            for (int s = 0; s <= 50; ++s) {
                const double x = X[k - 1] + (X[k] - X[k - 1]) * s / 50.0;
                const double v = SplineValue(X, Y, x);
                EXPECT_GE(v, lo - 1e-12) << "interval " << k << " x " << x;
                EXPECT_LE(v, hi + 1e-12) << "interval " << k << " x " << x;
            }
        }
    }
}

TEST(Spline, LogAxisExtendsTheEndSegmentsInLnOfFrequency) {
    const DataArray F{10, 100, 1000};
    const DataArray V{1, 2, 4};
    DataArray out;
    SplineOnLogAxis(F, V, DataArray{0.0, 10.0, 1000.0, 10000.0}, out);
    ASSERT_EQ(out.size(), 4u);
    // 0 Hz sits at ln(1e5 * f) = -1e5 on the first segment's straight line.
    const double m0 = 1.0 / std::log(10.0);
    EXPECT_NEAR(out[0], 1 + m0 * (-1e5 - std::log(1e6)), 1e-6);
    EXPECT_DOUBLE_EQ(out[1], 1.0);
    EXPECT_DOUBLE_EQ(out[2], 4.0);
    EXPECT_NEAR(out[3], 6.0, 1e-12); // one decade on, the last secant (2 per decade) continues
}

TEST(Spline, DegenerateCurvesGiveSoundValuesWithoutReports) {
    test::RecordingReporter reporter;
    struct Case {
        DataArray X, Y, NewX, Want;
    };
    const std::vector<Case> cases{
        {{5}, {3}, {-1, 5, 100}, {3, 3, 3}},           // one point: a constant
        {{1, 3}, {0, 4}, {0, 2, 3, 4}, {-2, 2, 4, 6}}, // two points: the straight line
        {{1, 2, 2}, {0, 1, 5}, {2, 3}, {5, 5}},        // repeated top abscissa
        {{1, 2, 2, 3}, {0, 1, 5, 6}, {2}, {5}},        // repeated inner abscissa
        {{1, 1}, {4, 4}, {0, 1, 2}, {4, 4, 4}},        // all points at one abscissa
    };
    for (const Case& c : cases) {
        DataArray out;
        ConstrainedSplineInterpolate(c.X, c.Y, c.NewX, out);
        ASSERT_EQ(out.size(), c.Want.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.Want[i], 1e-12) << c.NewX[i];
    }
    // Several frequencies at or below 0 Hz all map to -1e5: values stay finite.
    DataArray out;
    SplineOnLogAxis(DataArray{0, 0, 100, 1000}, DataArray{1, 2, 3, 4}, DataArray{0, 1, 50, 200, 5000}, out);
    for (double v : out) EXPECT_TRUE(std::isfinite(v));
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_TRUE(reporter.Messages().empty());
}

TEST(Spline, NumericFailuresAreReportedAndNeverBecomeOne) {
    test::RecordingReporter reporter;
    // The cubic overflows between two huge values of opposite sign: the interval's straight line is used.
    const DataArray X{1, 2, 3, 4};
    const DataArray Y{0, 1e308, -1e308, 0};
    DataArray out;
    ConstrainedSplineInterpolate(X, Y, DataArray{2.5, 2.25, 2.75}, out);
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.5e308);
    EXPECT_DOUBLE_EQ(out[2], -0.5e308);
    EXPECT_EQ(reporter.Messages(), std::vector<std::string>{"Math error during curve fitting!"});

    EXPECT_TRUE(std::isnan(SplineValue(DataArray{1, 2, 3}, DataArray{0, NAN, 1}, 1.5)));
    EXPECT_EQ(reporter.Messages().size(), 2u);
}

TEST(Spline, OutputMayAliasAnInputAndShortValuesThrow) {
    DataArray F{100, 200, 400};
    DataArray V{1, 2, 3};
    SplineOnLogAxis(F, V, DataArray{100, 150, 200, 300, 400}, V);
    ASSERT_EQ(V.size(), 5u);
    EXPECT_DOUBLE_EQ(V[0], 1.0);
    EXPECT_DOUBLE_EQ(V[2], 2.0);
    EXPECT_DOUBLE_EQ(V[4], 3.0);

    DataArray out;
    EXPECT_THROW(ConstrainedSplineInterpolate(DataArray{1, 2, 3}, DataArray{1, 2}, DataArray{1}, out),
                 std::out_of_range);
    EXPECT_THROW(ConstrainedSplineInterpolate(DataArray{}, DataArray{}, DataArray{1}, out),
                 std::out_of_range);
}

} // namespace
} // namespace kel
