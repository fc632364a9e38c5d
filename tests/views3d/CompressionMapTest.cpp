// The level-compression map: one column's compression, the drive axis, the frame's axes and steppers,
// and pixel probes of whole maps (QtGui only, offscreen).
#include "views3d/CompressionMap.h"
#include "views3d/CompressionRender.h"

#include "support/RecordingReporter.h"
#include "views3d/ColorScale.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

namespace kel {
namespace {

// A set of n levels Delta apart; member k's magnitude at f is Mag(k, f).
TDAArray MakeSet(int n, double Delta, const std::function<double(int, double)>& Mag, double f1 = 20.0,
                 double f2 = 20000.0, int points = 200) {
    TDAArray set(2);
    for (int i = 0; i < points; ++i) set[0].push_back(f1 * std::pow(f2 / f1, i / (points - 1.0)));
    set[1].push_back(20.0); // the drive reference
    for (int k = 0; k < n; ++k) {
        set[1].push_back(-20.0 + k * Delta);
        DataArray mag, phase;
        for (double f : set[0]) {
            mag.push_back(Mag(k, f));
            phase.push_back(0.0);
        }
        set.push_back(mag);
        set.push_back(phase);
    }
    return set;
}

CompressionSettings SplSettings() {
    CompressionSettings s;
    s.PlotVsDrive = false;
    s.FullBand = true;
    return s;
}

TEST(CompressionColumn, LinearStepsGiveNoCompressionAndForcingKeepsItRising) {
    const double linear[] = {80, 83, 86, 89, 92};
    DataArray c;
    CompressionOfColumn(linear, 5, 3.0, true, c);
    for (double v : c) EXPECT_NEAR(v, 0.0, 1e-12);

    // The three top steps fall 2, 1 and 3 dB short of the linear line the four below it set.
    const double shortfall[] = {80, 83, 86, 89, 90, 94, 95};
    CompressionOfColumn(shortfall, 7, 3.0, false, c);
    ASSERT_EQ(c.size(), 7u);
    EXPECT_NEAR(c[4], 2.0, 1e-9);
    EXPECT_NEAR(c[5], 1.0, 1e-9);
    EXPECT_NEAR(c[6], 3.0, 1e-9);
    CompressionOfColumn(shortfall, 7, 3.0, true, c);
    EXPECT_NEAR(c[4], 1.0, 1e-9);
    EXPECT_NEAR(c[5], 1.0, 1e-9);
    EXPECT_NEAR(c[6], 3.0, 1e-9);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[static_cast<std::size_t>(k)], 0.0, 1e-9);
}

TEST(CompressionColumn, PointsOnTheDriveAxis) {
    const double L[] = {80, 83, 86, 88};
    CompressionSettings s;
    s.PowerRef = 20.0;
    s.PlotVsDrive = true;
    s.FullBand = true;
    s.LoadOhms = 0;
    CompressionColumnPoints p;
    CompressionColumnOf(L, 4, 3.0, s, 1.0, p);
    ASSERT_EQ(p.Pos.size(), 6u);
    const double step = std::pow(10.0, -3.0 / 20.0);
    EXPECT_DOUBLE_EQ(p.Pos[5], 20.0); // the extended top point
    EXPECT_NEAR(p.Pos[4], 14.16, 0.005);
    EXPECT_NEAR(p.Pos[3], 20.0 * step * step, 1e-9);
    EXPECT_DOUBLE_EQ(p.Top, 20.0);
    // The extension continues the top two compressions: 1 dB at the top, so 2 dB a step above.
    EXPECT_NEAR(p.C[4], 1.0, 1e-9);
    EXPECT_NEAR(p.C[5], 2.0, 1e-9);
    EXPECT_EQ(p.C[0], 0.0);

    // Watts into 8 ohms, and the band shelves scaling every drive value.
    s.LoadOhms = 8;
    CompressionColumnOf(L, 4, 3.0, s, 0.5, p);
    EXPECT_DOUBLE_EQ(p.Pos[5], 400.0 / 8.0 * 0.5);
    EXPECT_NEAR(p.Pos[4], 25.0 * std::pow(10.0, -0.3), 1e-9);
    EXPECT_DOUBLE_EQ(p.Top, 25.0);

    // Against dB SPL the positions are the levels, made strictly rising.
    const double flat[] = {80, 80, 80};
    CompressionColumnOf(flat, 3, 3.0, SplSettings(), 1.0, p);
    for (std::size_t i = 1; i < p.Pos.size(); ++i) EXPECT_LT(p.Pos[i - 1], p.Pos[i]);
    EXPECT_DOUBLE_EQ(p.Top, 80.0);
}

TEST(CompressionColumn, BandShelvesFollowTheSetsBand) {
    CompressionSettings s;
    s.FullBand = false;
    s.BandLow = 200.0;
    s.BandHigh = 5000.0;
    s.SetRate = 48000.0;
    const CompressionBandShelf shelf(s);
    EXPECT_NEAR(shelf.At(1000.0), 1.0, 0.05);
    EXPECT_NEAR(10.0 * std::log10(shelf.At(10.0)), -20.0, 0.5);
    EXPECT_NEAR(10.0 * std::log10(shelf.At(30000.0)), -20.0, 1.0);
    // A high shelf above 0.45 of the set's rate takes no part.
    s.BandHigh = 20000.0;
    EXPECT_NEAR(CompressionBandShelf(s).At(30000.0), 1.0, 1e-6);
    s.FullBand = true;
    EXPECT_DOUBLE_EQ(CompressionBandShelf(s).At(10.0), 1.0);
}

TEST(CompressionFrameRules, DivisionsAndSteppers) {
    int count = 0;
    double step = 0.0;
    CompressionSPLDivisions(50, 130, count, step);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(step, 5.0);
    struct Drive {
        double max;
        int count;
    } drives[] = {{10, 10}, {20, 8}, {3, 6}, {400, 8}, {50, 10}, {7, 14}, {15, 10}};
    for (const Drive& d : drives) EXPECT_EQ(CompressionDriveDivisions(d.max), d.count) << d.max;
    EXPECT_EQ(CompressionScaleDivisions(1.0), 5);
    EXPECT_EQ(CompressionScaleDivisions(2.0), 4);
    EXPECT_EQ(CompressionScaleDivisions(3.0), 3);
    EXPECT_EQ(CompressionScaleDivisions(0.2), 2);

    CompressionSettings s = SplSettings();
    s.ColourRange = 5.0;
    EXPECT_FALSE(StepCompressionColourRange(s, true));
    EXPECT_EQ(s.ColourRange, 5.0);
    EXPECT_TRUE(StepCompressionColourRange(s, false));
    EXPECT_EQ(s.ColourRange, 4.0);
    s.ColourRange = 0.2;
    EXPECT_FALSE(StepCompressionColourRange(s, false));
    EXPECT_EQ(s.ColourRange, 0.2);

    s.StartFreq = 700;
    EXPECT_TRUE(StepCompressionStart(s, true));
    EXPECT_EQ(s.StartFreq, 1000.0);
    s.StopFreq = 40000;
    EXPECT_FALSE(StepCompressionStop(s, true));
    s.StartFreq = 5;
    EXPECT_FALSE(StepCompressionStart(s, false));

    // The dB SPL zoom narrows around the middle on the next smaller step; the window moves by it.
    s.SPLMin = 50, s.SPLMax = 130, s.SPLStep = 5;
    EXPECT_TRUE(StepCompressionZoom(s, true));
    EXPECT_EQ(s.SPLMin, 56.0);
    EXPECT_EQ(s.SPLMax, 120.0);
    EXPECT_TRUE(StepCompressionSPL(s, true));
    EXPECT_EQ(s.SPLMin, 52.0);
    // Against drive the zoom steps the maximum through 1-2-3-4-5-7 and the SPL buttons do nothing.
    s.PowerRef = 20, s.PlotVsDrive = true, s.DriveMax = 30;
    EXPECT_TRUE(StepCompressionZoom(s, true));
    EXPECT_EQ(s.DriveMax, 40.0);
    EXPECT_TRUE(StepCompressionZoom(s, false));
    EXPECT_EQ(s.DriveMax, 30.0);
    s.DriveMax = 5000;
    EXPECT_FALSE(StepCompressionZoom(s, true));
    EXPECT_FALSE(StepCompressionSPL(s, true));
}

TEST(CompressionFrameRules, AxisIsSettledBeforeTheFrame) {
    // A set without a drive reference: the frame and its captions are the dB SPL axis.
    CompressionSettings s;
    s.PlotVsDrive = true;
    s.PowerRef = 0.0;
    ResolveCompressionAxis(s);
    EXPECT_FALSE(s.PlotVsDrive);
    const CompressionFrame F = MakeCompressionFrame(700, 500, s);
    EXPECT_EQ(F.AxisCaption, "[dBSPL]");
    EXPECT_EQ(F.MenuCaption, "Plot vs(dBSPL)");
    ASSERT_EQ(F.LevelAxis.size(), static_cast<std::size_t>(F.L.H));
    EXPECT_DOUBLE_EQ(F.LevelAxis.front(), 50.0);
    EXPECT_DOUBLE_EQ(F.LevelAxis.back(), 130.0);
    ASSERT_EQ(F.LevelTicks.size(), 17u);
    EXPECT_EQ(F.LevelTicks.front().Text, "130");
    EXPECT_EQ(F.LevelTicks.back().Text, "50");
    std::vector<std::string> scale;
    for (const auto& t : F.ScaleTicks) scale.push_back(t.Text);
    EXPECT_EQ(scale, (std::vector<std::string>{">1", "-0.8", "-0.6", "-0.4", "-0.2", "0"}));

    // With a reference, the captions of each load.
    s.PowerRef = 20.0;
    s.PlotVsDrive = true;
    for (auto [ohms, menu, axis] :
         {std::tuple{0, "Plot vs:(Vrms)", "[Vrms]"}, std::tuple{4, "Plot vs:(W4ohm)", "[Watts @ 4ohms]"},
          std::tuple{8, "Plot vs:(W8ohm)", "[Watts @ 8ohms]"}}) {
        s.LoadOhms = ohms;
        const CompressionFrame D = MakeCompressionFrame(700, 500, s);
        EXPECT_EQ(D.MenuCaption, menu);
        EXPECT_EQ(D.AxisCaption, axis);
        EXPECT_DOUBLE_EQ(D.LevelAxis.back(), 30.0);
    }
    // Frequency ticks: 100 Hz and 1 kHz are solid grid columns, 200 Hz dashed and labelled.
    int solid = 0;
    for (std::uint8_t g : F.GridColumn) solid += g == 2;
    EXPECT_EQ(solid, 3); // 100, 1000, 10000
    EXPECT_EQ(F.FreqTicks.front().Value, 100.0);
    EXPECT_TRUE(F.FreqTicks[1].Labelled);
    EXPECT_EQ(F.FreqTicks[1].Text, "200");
}

class CompressionPicture : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        FillColorTable();
    }
    // The bitmap column of frequency f.
    static int ColumnOf(const CompressionFrame& F, double f) {
        int best = 0;
        for (std::size_t x = 0; x < F.FreqAxis.size(); ++x)
            if (std::fabs(std::log(F.FreqAxis[x] / f)) < std::fabs(std::log(F.FreqAxis[best] / f)))
                best = static_cast<int>(x);
        return best;
    }
    // The bitmap row of level v.
    static int RowOf(const CompressionFrame& F, double v) {
        const int H = static_cast<int>(F.LevelAxis.size());
        const double j = (v - F.LevelAxis.front()) / (F.LevelAxis.back() - F.LevelAxis.front()) * (H - 1);
        return H - 1 - static_cast<int>(std::lround(j));
    }
};

TEST_F(CompressionPicture, ExactStepsPaintEveryDataPixelInTheLowestColour) {
    const TDAArray set = MakeSet(6, 3.0, [](int k, double) { return 80.0 + 3.0 * k; });
    for (bool drive : {false, true}) {
        CompressionSettings s = SplSettings();
        s.PowerRef = 20.0;
        s.PlotVsDrive = drive;
        s.LoadOhms = 0;
        const CompressionFrame F = MakeCompressionFrame(700, 520, s);
        QImage bmp;
        ASSERT_EQ(ComputeCompressionMap(set, s, F, bmp), CompressionStatus::Ok);
        ASSERT_EQ(bmp.size(), QSize(F.L.W, F.L.H));
        int data = 0, other = 0;
        for (int y = 0; y < bmp.height(); ++y)
            for (int x = 0; x < bmp.width(); ++x) {
                const QRgb c = bmp.pixel(x, y);
                if (c == ColorTable()[125])
                    ++data;
                else if (c != 0xFF000000u && c != CompressionNoDataColour)
                    ++other;
            }
        EXPECT_EQ(other, 0) << drive;
        EXPECT_GT(data, bmp.width() * bmp.height() / 4) << drive;
        // Above the loudest level (95 dB; 20 V against drive) the rows have no data.
        const int col = ColumnOf(F, 3000.0) | 2; // off the dashed rows of the grid
        EXPECT_EQ(bmp.pixel(col, RowOf(F, drive ? 25.0 : 100.0)), CompressionNoDataColour);
        EXPECT_EQ(bmp.pixel(col, RowOf(F, drive ? 15.0 : 90.0) + 1), ColorTable()[125]);
    }
}

TEST_F(CompressionPicture, ContourAndBandLimits) {
    // Every step rises by 3 dB except the top one, which falls 1 dB short.
    const TDAArray set = MakeSet(5, 3.0, [](int k, double) { return k < 4 ? 80.0 + 3.0 * k : 91.0; });
    CompressionSettings s = SplSettings();
    s.ContourStep = 1.0;
    // Rows under 0.1 dB apart, so one lies inside the contour's +-0.05 dB just below the top step.
    const CompressionFrame F = MakeCompressionFrame(700, 1000, s);
    QImage bmp;
    ASSERT_EQ(ComputeCompressionMap(set, s, F, bmp), CompressionStatus::Ok);
    const int col = ColumnOf(F, 3000.0) | 2;
    // The 1 dB contour at the top step, and nowhere below the step under it.
    auto whiteRows = [&](int x, double from, double to) {
        int n = 0;
        for (int y = RowOf(F, to); y <= RowOf(F, from); ++y) n += bmp.pixel(x, y) == 0xFFFFFFFFu;
        return n;
    };
    EXPECT_GT(whiteRows(col, 90.0, 91.0), 0);
    EXPECT_EQ(whiteRows(col, 50.0, 88.5), 0);
    EXPECT_EQ(bmp.pixel(col, RowOf(F, 85.0)), ColorTable()[125]);

    // A band-limited set: outside 0.85 x lower .. 1.176 x upper no compression shows.
    s.ContourStep = -1.0;
    s.FullBand = false;
    s.BandLow = 500.0;
    s.BandHigh = 5000.0;
    ASSERT_EQ(ComputeCompressionMap(set, s, F, bmp), CompressionStatus::Ok);
    const int row = RowOf(F, 90.6);
    EXPECT_NE(bmp.pixel(col, row), ColorTable()[125]);
    EXPECT_EQ(bmp.pixel(ColumnOf(F, 300.0) | 2, row), ColorTable()[125]);
    EXPECT_EQ(bmp.pixel(ColumnOf(F, 8000.0) | 2, row), ColorTable()[125]);
    EXPECT_NE(bmp.pixel(ColumnOf(F, 5500.0) | 2, row), ColorTable()[125]);
    s.FullBand = true;
    ASSERT_EQ(ComputeCompressionMap(set, s, F, bmp), CompressionStatus::Ok);
    EXPECT_NE(bmp.pixel(ColumnOf(F, 300.0) | 2, row), ColorTable()[125]);
}

// A run measured from 482 Hz to 15 kHz on a map from 100 Hz to 20 kHz: the columns outside the measured
// band show no data (grid lines aside), those inside it the compression.
TEST_F(CompressionPicture, ColumnsOutsideTheMeasuredBandHaveNoData) {
    const TDAArray set = MakeSet(
        5, 3.0, [](int k, double) { return 80.0 + 3.0 * k - (k == 4 ? 1.0 : 0.0); }, 482.0, 15000.0);
    for (bool drive : {false, true}) {
        CompressionSettings s = SplSettings();
        s.PowerRef = 20.0;
        s.PlotVsDrive = drive;
        const CompressionFrame F = MakeCompressionFrame(700, 520, s);
        QImage bmp;
        ASSERT_EQ(ComputeCompressionMap(set, s, F, bmp), CompressionStatus::Ok);
        for (int x = 0; x < bmp.width(); ++x) {
            if (F.GridColumn[static_cast<std::size_t>(x)] != 0) continue;
            const double f = F.FreqAxis[static_cast<std::size_t>(x)];
            int noData = 0, grid = 0;
            for (int y = 0; y < bmp.height(); ++y) {
                noData += bmp.pixel(x, y) == CompressionNoDataColour;
                grid += bmp.pixel(x, y) == 0xFF000000u;
            }
            if (f < 482.0 || f > 15000.0)
                ASSERT_EQ(noData + grid, bmp.height()) << drive << " " << f << " Hz";
            else
                ASSERT_LT(noData + grid, bmp.height()) << drive << " " << f << " Hz";
        }
    }
}

TEST_F(CompressionPicture, SetsThatCannotMakeAMap) {
    test::RecordingReporter reporter;
    CompressionSettings s = SplSettings();
    const CompressionFrame F = MakeCompressionFrame(700, 520, s);
    QImage bmp;
    // Two levels (a 2-file set): the frame alone, with the reason.
    ASSERT_EQ(ComputeCompressionMap(MakeSet(2, 3.0, [](int k, double) { return 80.0 + 3 * k; }), s, F, bmp),
              CompressionStatus::TooFewLevels);
    EXPECT_TRUE(bmp.isNull());
    EXPECT_NE(CompressionStatusText(CompressionStatus::TooFewLevels).find("three levels"), std::string::npos);
    EXPECT_EQ(ComputeCompressionMap(TDAArray(5), s, F, bmp), CompressionStatus::TooFewLevels);

    // A good map, then a member that does not match the axis: frame only.
    const TDAArray good = MakeSet(4, 3.0, [](int k, double) { return 80.0 + 3 * k; });
    ASSERT_EQ(ComputeCompressionMap(good, s, F, bmp), CompressionStatus::Ok);
    TDAArray bad = good;
    bad[4].pop_back();
    EXPECT_EQ(ComputeCompressionMap(bad, s, F, bmp), CompressionStatus::BadSet);
    EXPECT_TRUE(bmp.isNull());

    // A resampling failure keeps the last picture and says so.
    ASSERT_EQ(ComputeCompressionMap(good, s, F, bmp), CompressionStatus::Ok);
    const QImage before = bmp;
    TDAArray broken = good;
    broken[4][100] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ComputeCompressionMap(broken, s, F, bmp), CompressionStatus::MathError);
    EXPECT_EQ(bmp, before);
    EXPECT_EQ(reporter.messages, std::vector<std::string>{"Math error during curve fitting!"});
}

TEST_F(CompressionPicture, FrameDrawsColourBarAndPlotFrame) {
    CompressionSettings s = SplSettings();
    const CompressionFrame F = MakeCompressionFrame(700, 520, s);
    QImage img(700, 520, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        DrawCompressionFrame(p, F, s, nullptr, QColor(240, 240, 240));
    }
    const PolarLayout& L = F.L;
    EXPECT_EQ(img.pixelColor(L.X0, (L.Y0 + L.Y1) / 2), QColor(Qt::black));
    // The bar: red at the top, the colour of a quarter of the scale at the bottom.
    EXPECT_EQ(img.pixel(L.X1 + 8, L.Y0 + 1) | 0xFF000000u, SpectrumColorRGB(1.0) | 0xFF000000u);
    EXPECT_EQ(img.pixel(L.X1 + 8, L.Y0 + L.H) | 0xFF000000u,
              SpectrumColorRGB(1.0 - 0.75 * (L.H - 1) / L.H) | 0xFF000000u);
    EXPECT_EQ(img.pixelColor(3, L.PH / 2), QColor(240, 240, 240));
}

} // namespace
} // namespace kel
