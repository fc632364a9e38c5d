// The 3-D renderer: projection and layout against the literal formulas, the curtain engine by pixel
// probes, the two pictures on image, SVG and PDF painters, bad data and selections, and the look-ups.

#include "views3d/Unit3D.h"
#include "SyntheticResponses.h"
#include "dsp/AtomicSharedPtr.h"
#include "views3d/Csd.h"
#include "views3d/EnergyStorage.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace kel {
namespace {

// Does nothing when an application object exists, since Qt allows only one per process and other
// tests in the program may have made it. The platform is chosen before the object is built,
// because Qt reads the variable during construction, and a value already set from outside wins
// over "offscreen".
void EnsureGuiApp() {
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps the reference to argc and the argv pointer for its whole life, so these
    // are static like the application itself. On the stack they would dangle after the first call.
    static int argc = 1;
    static char name[] = "test_views3d";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing the application down among the exit-time statics crashes in Qt.
    // A full QApplication: the polar window's tests in the same program need widgets.
    static QGuiApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Writes the picture where KELVORA_SHOTS_DIR points, for looking at it; nowhere otherwise.
void Keep(const QImage& image, const char* name) {
    // An unset variable reads as an empty array, so a normal run writes no file. The result of
    // save is ignored: a directory that cannot be written does not fail the test.
    const QByteArray dir = qgetenv("KELVORA_SHOTS_DIR");
    if (!dir.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}

// Only the rate is set; the other settings keep their defaults, and tests that need another band
// change the returned copy.
WaterfallSettings SettingsAt(int rate) {
    WaterfallSettings s;
    s.Rate = std::make_shared<const RateConfig>(MakeRateConfig(rate));
    return s;
}

using test::Resonance;

// One unit sample at the peak position that Resonance also uses, SampleRate / 1000, which is index
// 48 at 48 kHz. The length must be larger than that index, because the write is not checked.
DataArray Dirac(const RateConfig& rc, std::size_t length) {
    DataArray ir(length, 0.0);
    ir[static_cast<std::size_t>(std::lround(rc.SampleRate / 1000.0))] = 1.0;
    return ir;
}

// Counts exact matches only. Pixels blended by antialiasing are missed, so the picture tests
// compare the count with loose bounds instead of exact numbers.
int CountColour(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++n;
    return n;
}

// Drawing text needs a running Qt application, so every test that paints goes through this
// fixture. A derived fixture with its own SetUp has to call this one first.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApp(); }
};

// --- projection and layout -----------------------------------------------------------------------

// The projection as polar angles, written out step by step.
T3D::View LiteralProjection(double x, double y, double z, double az, double el) {
    // The view turns about (50, 50, 50), so the coordinates are taken relative to that point
    // first.
    const double dx = x - 50, dy = y - 50, dz = z - 50;
    const double r = std::sqrt(dx * dx + dz * dz);
    // The angle is measured from the z axis towards x, so that r · sin(theta) gives dx back and
    // adding the azimuth turns the point about the vertical axis. A zero dz is treated apart, as
    // plus or minus 90 degrees by the sign of dx.
    const double theta =
        dz == 0.0 ? (dx >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan2(dx, dz);
    const double vx = r * std::sin(theta + az);
    // Depth after the first turn. The elevation turn below works on this value and dy, so the
    // azimuth has to be applied first; swapping the two turns gives another picture.
    const double zr = r * std::cos(theta + az);
    const double m = std::sqrt(dy * dy + zr * zr);
    const double phi =
        zr == 0.0 ? (dy >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan2(dy, zr);
    return {vx, m * std::sin(phi + el), m * std::cos(phi + el)};
}

// Two checks: fixed numbers at the renderer's default angles, then a sweep of points and angles
// against LiteralProjection, which shares no code with Project.
TEST_F(Renderer, ProjectionMatchesTheLiteralFormula) {
    T3D t;
    struct Ref {
        double x, y, z, vx, vy, vd;
    };
    // The numbers belong to azimuth 0.05π and elevation 0.2π. For (0, 0, 0): r = 70.71 and theta =
    // -135 degrees, turned by 9 to -126, so X = 70.71 · sin(-126°) = -57.206. Then m = 65.02 and
    // phi = -129.7 degrees, turned by 36 to -93.7, which gives Y = -64.88 and depth -4.24.
    for (const Ref& r :
         {Ref{0, 0, 0, -57.2061, -64.8808, -4.2357}, Ref{99, 0, 0, 40.5750, -73.9838, -16.7649},
          Ref{0, 0, 99, -41.7191, -7.4065, 74.8709}, Ref{99, 99, 99, 56.0620, 63.5832, 4.1509}}) {
        const T3D::View v = t.Project(r.x, r.y, r.z);
        EXPECT_NEAR(v.X, r.vx, 1e-4);
        EXPECT_NEAR(v.Y, r.vy, 1e-4);
        EXPECT_NEAR(v.Depth, r.vd, 1e-4);
    }
    // Zero and negative azimuths are included, and y runs far outside the 0..99 cube because
    // levels well below the floor are projected too. The step in x hits 50 exactly, which makes dx
    // zero.
    for (const double az : {0.05 * std::numbers::pi, -0.3, 0.0})
        for (const double el : {0.2 * std::numbers::pi, 0.1}) {
            t.Azimuth = az;
            t.Elevation = el;
            for (double x = -20; x <= 120; x += 17.5)
                for (double y = -1000; y <= 1000; y += 133.3)
                    for (double z = 0; z <= 99; z += 24.75) {
                        const T3D::View a = t.Project(x, y, z), b = LiteralProjection(x, y, z, az, el);
                        ASSERT_NEAR(a.X, b.X, 1e-9);
                        ASSERT_NEAR(a.Y, b.Y, 1e-9);
                        ASSERT_NEAR(a.Depth, b.Depth, 1e-9);
                    }
        }
}

TEST_F(Renderer, LayoutFitsTheCubeToTheBox) {
    for (const QSize box : {QSize(796, 590), QSize(1402, 790), QSize(300, 700)}) {
        T3D t;
        t.SetWidth(box.width());
        t.SetHeight(box.height());
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (int c = 0; c < 8; ++c) {
            // The three low bits of c choose the corner: c = 5 is binary 101, so x = 99, y = 0 and
            // z = 99.
            const T3D::View v = t.Project(c & 1 ? 99 : 0, c & 2 ? 99 : 0, c & 4 ? 99 : 0);
            const double sx = v.X * t.ScaleX() + t.CentreX(), sy = v.Y * t.ScaleY() + t.CentreY();
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
        // The wider side touches its edge; vertically the taller side reaches 90 % of the half height.
        EXPECT_GE(minX, -1.0);
        EXPECT_LE(maxX, box.width());
        // The projected cube is not symmetric about the centre, so the larger of the two distances
        // is the one that must fit the half width.
        EXPECT_NEAR(std::max(t.CentreX() - minX, maxX - t.CentreX()), (box.width() - 1) / 2.0, 1.0)
            << box.width();
        EXPECT_GE(minY, 0.0);
        EXPECT_LE(maxY, box.height() - 1);
        EXPECT_NEAR(std::max(t.CentreY() - minY, maxY - t.CentreY()), 0.9 * (box.height() - 1) / 2.0, 1.0)
            << box.height();
        // View Y grows upwards while pixel rows grow downwards, hence the negative scale.
        EXPECT_LT(t.ScaleY(), 0.0);
    }
    // Sizes below 2, negative ones included, are raised to 2, which keeps the scales finite.
    T3D tiny;
    tiny.SetWidth(1);
    tiny.SetHeight(-5);
    EXPECT_EQ(tiny.Width(), 2);
    EXPECT_EQ(tiny.Height(), 2);
    EXPECT_TRUE(std::isfinite(tiny.ScaleX()) && std::isfinite(tiny.ScaleY()));
}

TEST_F(Renderer, LevelLabels) {
    T3D t;
    EXPECT_EQ(t.LevelLabels(), QStringList({"-25", "-20", "-15", "-10", "-5", "0 dB"}));
    // Counting divisions from 1, the first three labels are (1 - 3) · 2.5 = -5, (2 - 3) · 2.5 =
    // -2.5 and (3 - 3) · 2.5 = 0. Decimals appear only where they are needed.
    t.DBPerDivision = 2.5;
    t.LevelDivisions = 4;
    t.ZeroDivision = 3;
    EXPECT_EQ(t.LevelLabels(), QStringList({"-5", "-2.5", "0", "0 dB"}));
}

// The plot edges are settled while drawing, so DrawCSD has to run before they are read. No result
// is adopted here: the frame and labels alone decide the box, and even very narrow or flat boxes
// must keep left below right.
TEST_F(Renderer, SmallBoxesShrinkThePlotToLeaveRoomForTheLabels) {
    for (const QSize box : {QSize(1406, 800), QSize(120, 90), QSize(40, 400), QSize(600, 30)}) {
        T3D t;
        QImage image(box, QImage::Format_RGB32);
        QPainter p(&image);
        t.DrawCSD(p, box);
        EXPECT_LT(t.PlotLeft(), t.PlotRight()) << box.width() << "x" << box.height();
        EXPECT_GE(t.PlotLeft(), 0.0);
        EXPECT_LE(t.PlotRight(), 99.0);
        EXPECT_LT(t.PlotFloor(), 99.0);
        EXPECT_TRUE(std::isfinite(t.PlotFloor()));
    }
}

// --- the curtain engine ---------------------------------------------------------------------------------

class Curtains : public Renderer {
protected:
    // The renderer's box has the same size as the image, so PointToScreen yields image pixels
    // directly. The floor lies at y = 20, the level from which the curves below are judged.
    void SetUp() override {
        Renderer::SetUp();
        image = QImage(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        t.SetWidth(400);
        t.SetHeight(300);
        t.SetPlotBox(0, 99, 20);
        t.FillColor = QColor(255, 0, 0);
        t.LineColor = QColor(0, 0, 255);
    }
    // One curve of (x, y) points at depth z.
    void Curve(std::initializer_list<std::pair<double, double>> points, double z) {
        // The painter lives only for this call, so the canvas pointer is cleared before it goes
        // out of scope. The three-pixel pen lets a probe on the curve hit the line in spite of
        // rounding.
        QPainter p(&image);
        p.setPen(QPen(t.LineColor, 3));
        t.SetCanvas(&p);
        bool first = true;
        for (const auto& [x, y] : points) {
            if (first)
                t.BeginCurve(x, y, z);
            else
                t.CurveTo(x, y, z);
            first = false;
        }
        t.EndCurve();
        t.SetCanvas(nullptr);
    }
    // Maps plot coordinates to a single pixel without a bounds check, so probes must lie inside
    // the picture.
    QColor At(double x, double y, double z) const {
        const QPoint p = t.PointToScreen(x, y, z);
        return image.pixelColor(p);
    }
    T3D t;
    QImage image;
};

// All four points are below the floor of 20, from one unit under it to an extreme -10000, so every
// one of the 120000 pixels must stay white.
TEST_F(Curtains, ACurveUnderTheFloorDrawsNothing) {
    Curve({{10, 15}, {30, 5}, {60, -10000}, {90, 19}}, 50);
    EXPECT_EQ(CountColour(image, Qt::white), 400 * 300);
}

TEST_F(Curtains, TheCurtainFillsDownToTheFloor) {
    Curve({{10, 60}, {50, 60}, {90, 60}}, 50);
    EXPECT_EQ(At(30, 40, 50), QColor(255, 0, 0)) << "curtain between curve and floor";
    EXPECT_EQ(At(30, 70, 50), QColor(Qt::white)) << "nothing above the curve";
    EXPECT_EQ(At(30, 60, 50), QColor(0, 0, 255)) << "the curve itself";
}

TEST_F(Curtains, ACrossingCurveStopsAtTheFloor) {
    // From 40 units above to 120 below the floor: the crossing lies at x = 30.
    Curve({{10, 60}, {90, -100}}, 50);
    // The line falls 2 units per unit of x, so at x = 15 it is at 50, and y = 30 lies between it
    // and the floor.
    EXPECT_EQ(At(15, 30, 50), QColor(255, 0, 0));
    // Screen x does not depend on y in this projection, so one pixel column covers every height at
    // x = 60.
    for (int y = 0; y < 300; ++y) {
        const int x = t.PointToScreen(60, 20, 50).x();
        ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << "nothing beyond the crossing, y " << y;
    }
}

// Larger z is farther away. The back curve is drawn first and the front one afterwards, the order
// in which a caller has to send its slices.
TEST_F(Curtains, ANearerCurtainPaintsOverAFartherOne) {
    Curve({{10, 80}, {90, 80}}, 99);
    t.FillColor = QColor(0, 255, 0);
    Curve({{10, 50}, {90, 50}}, 40);
    // A point of the back curtain that the front curtain covers on the screen.
    const QPoint front = t.PointToScreen(50, 35, 40);
    EXPECT_EQ(image.pixelColor(front), QColor(0, 255, 0));
    const QPoint back = t.PointToScreen(50, 78, 99);
    EXPECT_EQ(image.pixelColor(back), QColor(255, 0, 0)) << "above the front curve the back one shows";
}

// --- the pictures -------------------------------------------------------------------------------------

TEST_F(Renderer, DecayOfAResonanceOnImageSvgAndPdf) {
    // One renderer draws on three kinds of device at different sizes. The layout follows the size
    // passed to each call, so nothing may be left over from the previous device.
    const WaterfallSettings s = SettingsAt(48000);
    T3D t;
    t.Adopt(computeCsd(Resonance(*s.Rate, 2000.0, 0.0008), s));
    ASSERT_TRUE(t.CsdData());
    QImage image(1406, 800, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        t.DrawCSD(p, image.size());
    }
    Keep(image, "csd-resonance.png");
    EXPECT_GT(CountColour(image, t.CurtainColor), 5000);
    EXPECT_GT(CountColour(image, QColor(0, 0, 255)), 1000) << "slices in the line colour";
    EXPECT_GT(t.PlotRight(), t.PlotLeft());

    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator gen;
    gen.setOutputDevice(&svg);
    gen.setSize(QSize(800, 500));
    {
        // The SVG generator completes its document when painting ends, so the painter must be gone
        // before the buffer is examined.
        QPainter p(&gen);
        t.DrawCSD(p, QSize(800, 500));
    }
    EXPECT_GT(svg.data().size(), 10000);
    // Finding the title as plain characters shows that text reaches the SVG as text and not as
    // outlines.
    EXPECT_TRUE(svg.data().contains("Cumulative Spectral Decay"));

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer is declared before the painter, so the painter is destroyed first and the PDF
        // is finished before its bytes are checked.
        QPdfWriter writer(&pdf);
        QPainter p(&writer);
        t.DrawCSD(p, QSize(writer.width(), writer.height()));
    }
    EXPECT_TRUE(pdf.data().startsWith("%PDF"));
    const QByteArray dir = qgetenv("KELVORA_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QFile file(QDir(QString::fromLocal8Bit(dir)).filePath("csd-resonance.pdf"));
        if (file.open(QIODevice::WriteOnly)) file.write(pdf.data());
    }
}

TEST_F(Renderer, EnergyStorageOfADirac) {
    WaterfallSettings s = SettingsAt(48000);
    s.FreqMin = 200.0;
    s.FreqMax = 15000.0;
    T3D t;
    t.Adopt(computeEnergyStorage(Dirac(*s.Rate, 240), s));
    ASSERT_TRUE(t.EsData());
    QImage image(1406, 800, QImage::Format_RGB32);
    {
        QPainter p(&image);
        t.DrawEnergyStorage(p, image.size());
    }
    Keep(image, "es-dirac.png");
    EXPECT_GT(CountColour(image, t.IdealColor), 2000) << "the ideal envelopes";
    EXPECT_GT(CountColour(image, QColor(0, 0, 255)), 500);

    // No depth range: the frame only, and no division by it.
    t.Cycles = 0.0;
    // Wiped so that blue and grey pixels of the first picture cannot be counted again.
    image.fill(Qt::black);
    {
        QPainter p(&image);
        t.DrawEnergyStorage(p, image.size());
    }
    EXPECT_EQ(CountColour(image, QColor(0, 0, 255)), 0);
    EXPECT_LT(CountColour(image, t.IdealColor), 50) << "a few grey text pixels at most";
    EXPECT_GT(CountColour(image, t.FloorColor), 1000);
}

TEST_F(Renderer, BadDataAndStaleSelectionsDrawSafely) {
    const WaterfallSettings s = SettingsAt(48000);
    T3D t;
    t.Adopt(computeCsd(Resonance(*s.Rate, 2000.0, 0.0008), s));
    // Held to compare pointers later: the same object must still be adopted after a failed
    // computation.
    const WaterfallResultPtr good = t.CsdData();
    ASSERT_TRUE(good);
    // A response holding NaN gives no result: the adopted one stays.
    DataArray bad = Resonance(*s.Rate, 2000.0, 0.0008);
    bad[500] = std::numeric_limits<double>::quiet_NaN();
    t.Adopt(computeCsd(bad, s));
    EXPECT_EQ(t.CsdData(), good);

    // Counts larger than the arrays and selections out of range.
    auto broken = std::make_shared<WaterfallResult>(*good);
    // The counts promise 500 slices, but there are 10 times and 20 slices, and slice 3 holds only
    // 7 values. Drawing has to limit itself by the real array sizes.
    broken->SliceCount = 500;
    broken->FreqCount = 100000;
    broken->SliceTimes.resize(10);
    broken->CSDSlices.resize(20);
    broken->CSDSlices[3].resize(7);
    t.Adopt(broken);
    QImage image(600, 400, QImage::Format_RGB32);
    WaterfallSelection sel;
    sel.SliceSelected = sel.FreqSelected = sel.CyclesSelected = true;
    // The pairs hit different edges: frequency 100 in the slice cut to 7 values, the last valid
    // time with a huge frequency, negative indices, and slice 10, the first one past the times.
    for (const auto& [slice, freq] : {std::pair{3, 100}, {9, 99999}, {-1, -1}, {10, 5}, {1000, 0}}) {
        sel.SelectedSliceIndex = slice;
        sel.SelectedFreqIndex = freq;
        sel.SelectedCyclesIndex = freq;
        // A new painter for each pass, since only one may be active on an image. There is nothing
        // to compare here; the test passes if drawing survives. No energy-storage result has been
        // adopted yet, so that picture is drawn without data.
        QPainter p(&image);
        t.DrawCSD(p, image.size(), sel);
        t.DrawEnergyStorage(p, image.size(), sel);
    }
    WaterfallSettings es = s;
    t.Adopt(computeEnergyStorage(Dirac(*s.Rate, 240), es));
    for (const int freq : {-5, 0, 74, 75, 100000}) {
        sel.SelectedFreqIndex = freq;
        sel.SelectedCyclesIndex = freq;
        QPainter p(&image);
        t.DrawEnergyStorage(p, image.size(), sel);
    }
    // A box below 2 pixels draws as 2 x 2.
    QImage tiny(1, 1, QImage::Format_RGB32);
    {
        QPainter p(&tiny);
        t.DrawCSD(p, tiny.size());
    }
    EXPECT_EQ(t.Width(), 2);
    EXPECT_EQ(t.Height(), 2);
}

// The analysis thread publishes new results while the window adopts them and draws: the window draws
// only what it adopted, whole.
TEST_F(Renderer, DrawingWhileResultsArePublished) {
    const WaterfallSettings s = SettingsAt(48000);
    AtomicSharedPtr<const WaterfallResult> latest;
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::thread worker([&] {
        // Both loops also wait for three passes of the worker. Otherwise a fast drawing loop could
        // end before anything was published and the test would show nothing.
        for (int i = 0; !stop.load() || published.load() < 3; ++i) {
            WaterfallSettings w = s;
            w.CSDSmoothing = i % 2 ? 1.0 / 3 : 1.0 / 12;
            if (auto r = computeCsd(Resonance(*s.Rate, 1000.0 + 100 * (i % 7), 0.001), w)) latest.store(r);
            // Counts passes even when no result came out, so neither loop can wait forever on a
            // failing computation.
            published.fetch_add(1);
        }
    });
    T3D t;
    QImage image(500, 300, QImage::Format_RGB32);
    for (int i = 0; i < 20 || published.load() < 3; ++i) {
        // The first loads may return null, which leaves the renderer without data; hence the check
        // before the result is used.
        t.Adopt(latest.load());
        QPainter p(&image);
        t.DrawCSD(p, image.size());
        if (t.CsdData()) {
            // A half-written result would show as a slice count that differs from the array.
            // EXPECT is used because an ASSERT would return with the thread still joinable, which
            // terminates the program.
            EXPECT_EQ(t.CsdData()->CSDSlices.size(), static_cast<std::size_t>(t.CsdData()->SliceCount));
        }
    }
    // The worker refers to local variables, so it must be stopped and joined before they are
    // destroyed.
    stop = true;
    worker.join();
}

// --- look-ups ---------------------------------------------------------------------------------------------

TEST_F(Renderer, LookUpsFindTheNearestValue) {
    T3D t;
    EXPECT_EQ(t.TimeAt(100).Index, 0);
    EXPECT_EQ(t.TimeAt(100).Value, 0.0) << "nothing to search";
    EXPECT_EQ(t.CyclesAt(100, 0).Value, 0.0);

    // The two kinds of result are kept side by side, and FrequencyAt searches the grid of the
    // picture drawn last. The order of drawing and looking up below therefore matters.
    const WaterfallSettings s = SettingsAt(48000);
    t.Adopt(computeCsd(Resonance(*s.Rate, 2000.0, 0.0008), s));
    t.Adopt(computeEnergyStorage(Dirac(*s.Rate, 240), s));
    QImage image(1000, 600, QImage::Format_RGB32);
    {
        QPainter p(&image);
        t.DrawCSD(p, image.size());
    }
    // Time starts at the back, z = 99, and runs towards the front, z = 0. The points are computed
    // after drawing because the plot edges are only known then.
    const QPoint back = t.PointToScreen(t.PlotRight(), t.PlotFloor(), 99.0);
    const QPoint front = t.PointToScreen(t.PlotRight(), t.PlotFloor(), 0.0);
    EXPECT_EQ(t.TimeAt(back.y()).Index, 0);
    // Fifty pixels below the front edge is past the last slice, and the look-up holds at that
    // slice.
    const AxisLookUp last = t.TimeAt(front.y() + 50);
    EXPECT_EQ(last.Index, t.CsdData()->SliceCount - 1);
    const QPoint fmin = t.PointToScreen(t.PlotLeft(), t.PlotFloor(), 0.0);
    const AxisLookUp f = t.FrequencyAt(fmin.x());
    const DataArray& freqs = t.CsdData()->Freqs;
    // The cursor is at the left edge, 200 Hz, so it is enough to compare with the next higher
    // frequency.
    EXPECT_LE(std::fabs(f.Value - 200.0), std::fabs(freqs[f.Index + 1] - 200.0));
    EXPECT_EQ(freqs[f.Index], f.Value);

    {
        QPainter p(&image);
        t.DrawEnergyStorage(p, image.size());
    }
    const AxisLookUp esf = t.FrequencyAt(fmin.x());
    const DataArray& grid = t.EsData()->ESFreqs;
    EXPECT_EQ(grid[esf.Index], esf.Value) << "the energy-storage grid now";
    // The tolerance is one step of 1/24 octave: 200 · 0.0293, or about 5.9 Hz.
    EXPECT_NEAR(esf.Value, 200.0, 200.0 * (std::pow(2.0, 1.0 / 24) - 1.0));
    const int i = 30;
    const AxisLookUp c0 = t.CyclesAt(back.y(), i);
    EXPECT_EQ(c0.Index, 0);
    EXPECT_EQ(c0.Value, 0.0);
    // Far beyond the data (the default cut ends long before 15 cycles at high frequencies): the cursor's
    // own value and index -1.
    const int far = front.y() + 2000;
    const AxisLookUp beyond = t.CyclesAt(far, static_cast<int>(t.EsData()->ESFreqs.size()) - 1);
    EXPECT_EQ(beyond.Index, -1);
    EXPECT_GT(beyond.Value, 15.0);
    // An invalid frequency index gives index 0 and value 0, the same answer as without data,
    // unlike the -1 for a cursor beyond the data.
    EXPECT_EQ(t.CyclesAt(far, -1).Index, 0) << "a frequency index out of range finds nothing";
    EXPECT_EQ(t.CyclesAt(far, 100000).Value, 0.0);
}

} // namespace
} // namespace kel
