// Pixel probes of the polar pictures, painted offscreen.
#include "views3d/PolarRender.h"

#include "views3d/ColorScale.h"
#include "views3d/PolarFixtures.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <numbers>

namespace kel {
namespace {

using test::FakeCurveSource;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

std::uint32_t At(const QImage& img, int x, int y) {
    return img.pixel(x, y);
}

bool AllWhite(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != kWhite) return false;
    return true;
}

class PolarRender : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        FillColorTable();
    }
    PolarLayout L = ComputePolarLayout(700, 500); // plot 617 x 400
    PolarSettings S;
    QImage bitmap;
};

// Curves at 0, 15, 30, 45 degrees whose level falls 1 dB per 3 degrees, flat in frequency.
FakeCurveSource QuarterSet() {
    FakeCurveSource src;
    for (double a : {0.0, 15.0, 30.0, 45.0}) src.AddFlat(a, -a / 3.0);
    return src;
}

TEST_F(PolarRender, RectangularMapRowsColoursAndMirror) {
    const FakeCurveSource src = QuarterSet();
    const PolarPicture pic = PaintPolarRectangular(src, S, L, bitmap);
    ASSERT_EQ(pic.Status, PolarStatus::Ok);
    EXPECT_TRUE(pic.Mirrored);
    ASSERT_EQ(bitmap.size(), QSize(617, 400));
    // Row r shows the angle -90 + r * 180 / 400: 0 deg on row 200, 45 deg on row 300.
    for (int x : {0, 300, 616}) {
        EXPECT_EQ(At(bitmap, x, 200), ColorTableAt(1.0)) << x;                // 0 dB: red
        EXPECT_EQ(At(bitmap, x, 300), ColorTableAt(-15.0 / 25.0 + 1.0)) << x; // -15 dB
        EXPECT_EQ(At(bitmap, x, 0), kWhite);                                  // -90 deg: no data
        EXPECT_EQ(At(bitmap, x, 310), kWhite);                                // 49.5 deg: beyond +1 deg
        // The mirror: +a and -a alike.
        EXPECT_EQ(At(bitmap, x, 199), At(bitmap, x, 200));
        EXPECT_EQ(At(bitmap, x, 99), At(bitmap, x, 300));
        EXPECT_EQ(At(bitmap, x, 150), At(bitmap, x, 249));
    }
    // Levels below the range are black.
    S.DBRange = 10;
    PaintPolarRectangular(src, S, L, bitmap);
    EXPECT_EQ(At(bitmap, 300, 300), kBlack);
    EXPECT_EQ(At(bitmap, 300, 200), ColorTableAt(1.0));
}

TEST_F(PolarRender, RectangularMapMasksACurvesMissingBand) {
    FakeCurveSource src;
    src.AddFlat(-30, 0.0);
    src.AddFlat(0, 0.0, 1000.0, 10000.0);
    src.AddFlat(30, 0.0);
    const PolarPicture pic = PaintPolarRectangular(src, S, L, bitmap);
    ASSERT_EQ(pic.Status, PolarStatus::Ok);
    EXPECT_FALSE(pic.Mirrored);
    // 500 Hz..40 kHz across 617 columns: 10 kHz lies near column 423.
    EXPECT_EQ(At(bitmap, 10, 200), kWhite);
    EXPECT_EQ(At(bitmap, 300, 200), ColorTableAt(1.0));
    EXPECT_EQ(At(bitmap, 600, 200), kWhite);
    EXPECT_EQ(At(bitmap, 600, 133), ColorTableAt(1.0)); // -30 deg keeps its data
}

TEST_F(PolarRender, AnglesOutsideTheSpanLeaveTheMapWhite) {
    struct Case {
        int span;
        std::vector<double> angles;
    };
    for (const Case& c : {Case{90, {60, 75, 90}}, Case{90, {-90, -75, -60}}, Case{120, {-180, -170, -160}}}) {
        SCOPED_TRACE(c.angles.front());
        FakeCurveSource src;
        for (double a : c.angles) src.AddFlat(a, 0.0);
        S.AngleSpan = c.span;
        const PolarPicture pic = PaintPolarRectangular(src, S, L, bitmap);
        EXPECT_EQ(pic.Status, PolarStatus::Ok);
        EXPECT_EQ(bitmap.size(), QSize(617, 400));
        EXPECT_TRUE(AllWhite(bitmap));
    }
}

TEST_F(PolarRender, NoPictureLeavesABlankBitmap) {
    FakeCurveSource src = QuarterSet();
    PaintPolarRectangular(src, S, L, bitmap);
    ASSERT_FALSE(AllWhite(bitmap));
    src.entries.resize(2);
    EXPECT_EQ(PaintPolarRectangular(src, S, L, bitmap).Status, PolarStatus::TooFewCurves);
    EXPECT_TRUE(AllWhite(bitmap));
    src = QuarterSet();
    S.StartFreq = 41000; // above every curve
    S.MaxFreq = 45000;
    EXPECT_EQ(PaintPolarRectangular(src, S, L, bitmap).Status, PolarStatus::NoDataInBand);
    EXPECT_TRUE(AllWhite(bitmap));
}

TEST_F(PolarRender, PerspectiveFacesTheZeroDirectionAtRotationZero) {
    FakeCurveSource src;
    for (double a : {-30.0, 0.0, 30.0}) src.AddFlat(a, -12.5); // half the range: radius D / 2
    src.AddFlat(90, 0.0);                                      // the loudest: 0 dB
    S.Perspective = true;
    S.Rotation = 0.0;
    const PolarPicture pic = PaintPolarPerspective(src, S, L, bitmap);
    ASSERT_EQ(pic.Status, PolarStatus::Ok);
    ASSERT_EQ(bitmap.size(), QSize(617, 400));
    // The 0-degree direction at the start frequency: in front of the centre, on the base plane.
    const double t = S.Tilt * std::numbers::pi / 180.0;
    const int cx = L.W / 2, cy = L.H / 2;
    const std::uint32_t colour = ColorTableAt(0.5);
    auto near = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(bitmap, x + dx, y + dy) == colour) return true;
        return false;
    };
    const int yFront = static_cast<int>(std::lround(cy - L.D / 2.0 * std::sin(t) + L.C / 2.0 * std::cos(t)));
    // The 180-degree direction on the top plane lies above everything the front side draws.
    const int yBack = static_cast<int>(std::lround(cy + L.D / 2.0 * std::sin(t) - L.C / 2.0 * std::cos(t)));
    EXPECT_TRUE(near(cx, yFront));
    EXPECT_FALSE(near(cx, yBack)); // nothing measured at 180 degrees
    // Rotated by 180 degrees the measured side faces away.
    S.Rotation = 180.0;
    PaintPolarPerspective(src, S, L, bitmap);
    EXPECT_TRUE(near(cx, yBack));
    // The back row is the one facing away from the viewer: 180 degrees at rotation 0, drawn first.
    const DataArray grid = PerspectiveAngleGrid(1751);
    EXPECT_EQ(PolarBackIndex(grid, 0.0), 0);
    EXPECT_NEAR(grid[static_cast<std::size_t>(PolarBackIndex(grid, 90.0))], 90.0, 0.2);
}

// The rows are drawn in runs side by side and laid over each other in drawing order: whatever the
// number of runs, the picture is the one of drawing every row in turn (where rows overlap, the later
// one shows), for full, one-sided (mirrored) and narrow sets, with the back row inside and outside the
// measured range.
TEST_F(PolarRender, PerspectiveInRunsIsTheSerialPicture) {
    FakeCurveSource piston, narrow;
    for (int a = -180; a < 180; a += 15) piston.Add(a, [a](double f) { return test::PistonLevel(f, a); });
    for (double a : {-20.0, -5.0, 10.0, 25.0}) narrow.AddFlat(a, -std::fabs(a) / 4.0);
    const FakeCurveSource quarter = QuarterSet();
    const struct {
        const char* name;
        const FakeCurveSource* src;
        double rotation, tilt;
        bool contours;
    } cases[] = {
        {"piston", &piston, -30.0, -7.5, false}, {"piston contours", &piston, 47.5, 20.0, true},
        {"quarter", &quarter, 0.0, -7.5, false}, {"quarter turned", &quarter, 135.0, -7.5, true},
        {"narrow", &narrow, 180.0, -7.5, false}, {"narrow side", &narrow, -90.0, 10.0, false},
    };
    S.Perspective = true;
    S.Density = 2.0;
    for (const auto& c : cases) {
        S.Rotation = c.rotation;
        S.Tilt = c.tilt;
        S.Contours = c.contours;
        QImage serial;
        ASSERT_EQ(PaintPolarPerspective(*c.src, S, L, serial, 1).Status, PolarStatus::Ok) << c.name;
        for (int parts : {2, 4, 7}) {
            PaintPolarPerspective(*c.src, S, L, bitmap, parts);
            EXPECT_TRUE(bitmap == serial) << c.name << ", " << parts << " runs";
        }
    }
}

TEST_F(PolarRender, PerspectiveMirrorsOneSidedSets) {
    const FakeCurveSource src = QuarterSet();
    S.Perspective = true;
    S.Rotation = 0.0;
    const PolarPicture pic = PaintPolarPerspective(src, S, L, bitmap);
    ASSERT_EQ(pic.Status, PolarStatus::Ok);
    ASSERT_TRUE(pic.Mirrored);
    // The picture is symmetric about the vertical through the centre (within the grid's angle step and
    // rounding: two pixels either way, and a grid step of 0.2 degrees in colour).
    const int cx = L.W / 2;
    int coloured = 0, matched = 0;
    for (int y = 0; y < L.H; y += 3)
        for (int dx = 20; dx < L.D; dx += 7) {
            const std::uint32_t left = At(bitmap, cx - dx, y);
            if (left == kWhite || left == kBlack || left == 0xFFC5C5C5u) continue;
            ++coloured;
            bool found = false;
            for (int e = -2; e <= 2 && !found; ++e)
                for (int f = -2; f <= 2 && !found; ++f) {
                    const QColor a(left), b(At(bitmap, cx + dx + e, y + f));
                    found = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                std::abs(a.blue() - b.blue()) <=
                            24;
                }
            matched += found;
        }
    ASSERT_GT(coloured, 50);
    EXPECT_GT(matched, coloured * 9 / 10);
}

TEST_F(PolarRender, FrameDrawsColourBarAndPlotFrame) {
    QImage box(700, 500, QImage::Format_RGB32);
    QPainter p(&box);
    QImage plot(617, 400, QImage::Format_RGB32);
    plot.fill(0xFF123456u);
    DrawPolarFrame(p, L, S, "Title", &plot);
    p.end();
    EXPECT_EQ(box.pixel(0, 0), kBlack);
    EXPECT_EQ(box.pixel(L.X0, L.Y0 + 10), kBlack);
    EXPECT_EQ(box.pixel(L.X0 + 1, L.Y0 + 1), 0xFF123456u);
    EXPECT_EQ(box.pixel(L.X0 + 617, L.Y0 + 400), 0xFF123456u);
    // Colour bar: red at the top, violet at the bottom.
    const QColor top(box.pixel(L.X1 + 8, L.Y0 + 1));
    const QColor bottom(box.pixel(L.X1 + 8, L.Y0 + L.H + 1));
    EXPECT_EQ(top, QColor(255, 0, 0));
    EXPECT_EQ(bottom, QColor(97, 0, 97));
    EXPECT_EQ(PolarMirroredCaption(S), "Polar Response (mirrored)");
    S.Perspective = true;
    S.Rotation = -165;
    EXPECT_EQ(PolarMirroredCaption(S), QString("Polar Response (mirrored), Rotation = -165\u00B0"));
}

} // namespace
} // namespace kel
