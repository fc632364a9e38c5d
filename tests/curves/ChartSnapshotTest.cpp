// Chart snapshots: the picture's size per file kind, the legend block, and what a failed or refused
// write leaves behind.

#include "curves/ChartSnapshot.h"
#include "io/IoTestFolder.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace kel {
namespace {

using test::IoTestFolder;

// A frequency-response chart with one curve, as the live page draws it.
// The application must exist before the widgets the fixture holds.
struct QtAppFirst {
    QtAppFirst() { test::EnsureQtApp(); }
};

// Base classes are built before members, so QtAppFirst has created the application by the time the
// chart member is constructed. A call in this constructor's body alone would come after the
// widget.
struct SnapshotFixture : ::testing::Test, QtAppFirst {
    SnapshotFixture() {
        test::EnsureQtApp();
        chart.resize(900, 500);
        chart.BottomAxis().SetLogarithmic(true);
        chart.BottomAxis().SetAutomatic(false);
        chart.BottomAxis().SetMinMax(20, 20000);
        chart.LeftAxis().SetAutomatic(false);
        chart.LeftAxis().SetMinMax(40, 100);
        ChartSeries& s = chart.AddSeries();
        s.SetColor(Qt::blue);
        s.SetPenWidth(2);
        // Steps of 10 % give 73 points from 20 Hz to just under 20 kHz with levels between 60 and
        // 80 dB, so the curve lies inside the fixed axes and leaves pixels to find.
        for (double f = 20; f <= 20000; f *= 1.1) s.Add(f, 70 + 10 * std::sin(std::log(f) * 3));
        // The content just points at the chart. Both live in the fixture, and chart is declared
        // first so that it outlives content.
        content.Chart = &chart;
        content.IsFrequencyResponseChart = true;
    }
    KChartView chart;
    SnapshotContent content;
    IoTestFolder dir;
};

// The last extension of the file name itself decides: a.png.txt is no picture, and the dot in
// dir.png/x belongs to the folder.
TEST(SnapshotKind, ComesFromTheExtensionInAnyCase) {
    const struct {
        const char* name;
        SnapshotKind kind;
    } cases[] = {
        {"a.png", SnapshotKind::Png},         {"a.PNG", SnapshotKind::Png},
        {"a.bmp", SnapshotKind::Bmp},         {"a.jpg", SnapshotKind::Jpeg},
        {"b.JPEG", SnapshotKind::Jpeg},       {"c.jpeg", SnapshotKind::Jpeg},
        {"a.pdf", SnapshotKind::Pdf},         {"a.svg", SnapshotKind::Svg},
        {"a.emf", SnapshotKind::Unknown},     {"a.wmf", SnapshotKind::Unknown},
        {"noext", SnapshotKind::Unknown},     {"a.png.txt", SnapshotKind::Unknown},
        {"dir.png/x", SnapshotKind::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(SnapshotKindOfName(c.name), c.kind) << c.name;
    EXPECT_EQ(SnapshotFilterExtension(SnapshotDefaultFilter()), "png");
    EXPECT_TRUE(SnapshotFileFilter().contains("*.svg"));
}

TEST_F(SnapshotFixture, BitmapsHaveThePictureSizeWithoutABlock) {
    for (const char* name : {"s.png", "s.bmp", "s.jpg", "s.jpeg"}) {
        const QString file = QString::fromStdString(dir.File(name));
        QString why;
        // Unknown leaves the format to the extension, so this also covers the way from the name to
        // the encoder.
        ASSERT_TRUE(WriteSnapshot(content, file, SnapshotKind::Unknown, 96, why))
            << name << why.toStdString();
        QImageReader reader(file);
        EXPECT_EQ(reader.size(), QSize(698, 400)) << name;
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << name;
        // The curve is in the picture, not only the background.
        bool blue = false;
        for (int y = 0; y < img.height() && !blue; ++y)
            for (int x = 0; x < img.width() && !blue; ++x) {
                const QColor c = img.pixelColor(x, y);
                // Thresholds instead of pure blue, since antialiased edges and JPEG compression
                // shift the colour a little.
                blue = c.blue() > 180 && c.red() < 90 && c.green() < 90;
            }
        EXPECT_TRUE(blue) << name;
    }
    EXPECT_EQ(dir.EntryCount(), 4u); // no temporary file beside them
}

TEST_F(SnapshotFixture, JpegIsWrittenAtFullQuality) {
    const QString png = QString::fromStdString(dir.File("s.png"));
    const QString jpg = QString::fromStdString(dir.File("s.jpg"));
    QString why;
    ASSERT_TRUE(WriteSnapshot(content, png, SnapshotKind::Unknown, 96, why));
    ASSERT_TRUE(WriteSnapshot(content, jpg, SnapshotKind::Unknown, 96, why));
    const QImage a = QImage(png).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(jpg).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    // At the encoder's default quality the thin chart lines smear by several levels on average.
    double diff = 0;
    // Sums the absolute red, green and blue differences against the lossless PNG. The mean over 3
    // * 698 * 400 = 837600 channel values has to stay under one level of 255.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            diff +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    EXPECT_LT(diff / (3.0 * a.width() * a.height()), 1.0);
}

// A PDF page is measured in points of 1/72 inch, so its size follows from the dpi: 698 pixels at
// 96 dpi are 698 * 72 / 96 = 523.5 points, rounded to 524, and 400 become 300. At 72 dpi pixels
// and points coincide.
TEST_F(SnapshotFixture, PdfPageAndSvgViewBoxMeasureThePicture) {
    const struct {
        double dpi;
        const char* box;
    } cases[] = {{96, "0 0 524 300"}, {72, "0 0 698 400"}, {120, "0 0 419 240"}};
    for (const auto& c : cases) {
        const QString pdf = QString::fromStdString(dir.File("p" + std::to_string(int(c.dpi)) + ".pdf"));
        QString why;
        ASSERT_TRUE(WriteSnapshot(content, pdf, SnapshotKind::Unknown, c.dpi, why)) << why.toStdString();
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // The page box stands as plain text among binary data. Latin-1 maps each byte to one
        // character, so the search can run over the raw bytes.
        const QRegularExpressionMatch m =
            QRegularExpression(R"(/MediaBox \[([0-9. ]+)\])").match(QString::fromLatin1(bytes));
        ASSERT_TRUE(m.hasMatch());
        QStringList nums = m.captured(1).split(' ', Qt::SkipEmptyParts);
        QStringList rounded;
        for (const QString& n : nums) rounded << QString::number(std::lround(n.toDouble()));
        EXPECT_EQ(rounded.join(' ').toStdString(), c.box) << c.dpi;
    }
    const QString svg = QString::fromStdString(dir.File("s.svg"));
    QString why;
    ASSERT_TRUE(WriteSnapshot(content, svg, SnapshotKind::Unknown, 96, why));
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("viewBox=\"0 0 698 400\"")) << text.left(400).toStdString();
    // The drawing has to arrive as vector shapes; an SVG that merely wraps a bitmap would contain
    // neither element.
    EXPECT_TRUE(text.contains("<polyline") || text.contains("<path"));
}

TEST_F(SnapshotFixture, FiveLegendsGiveTwoFramedRowsBelowTheSqueezedChart) {
    const std::array<std::int32_t, 10> palette{0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF,
                                               0xFFFF00, 0x808080, 0x000080, 0x008000, 0x800000};
    // The slots are filled by hand, without files or a loader: the used flag, name, colour and
    // offset are enough for the legends.
    AddedCurveStore store(palette, [] {});
    for (int i = 0; i < 5; ++i) {
        TAddedCurve& c = store.AddedCurves[static_cast<std::size_t>(i)];
        c.AddedUsed = true;
        c.AddedNames = "/data/curve" + std::to_string(i) + ".frd";
        c.AddedColor = palette[static_cast<std::size_t>(i)];
    }
    store.AddedCurves[1].AddedOffset = 0.1;
    content.Legends = SnapshotLegendsOf(store, false, true, 3);
    ASSERT_EQ(content.Legends.size(), 5u);
    EXPECT_EQ(content.Legends[0].Label.toStdString(), "curve0");
    EXPECT_EQ(content.Legends[1].Label.toStdString(), "[0.1dB]:curve1");
    EXPECT_EQ(content.Legends[0].Color, QColor(255, 0, 0)); // blue-green-red 0x0000FF is red
    EXPECT_EQ(content.Legends[0].PenWidth, 3);
    // Rows 0 to 268 hold the chart and rows 269 to 308 the block, which leaves 40 rows for two
    // legend rows of 20.
    EXPECT_EQ(SnapshotPictureSize(content), QSize(720, 309));

    const QString file = QString::fromStdString(dir.File("legends.png"));
    QString why;
    ASSERT_TRUE(WriteSnapshot(content, file, SnapshotKind::Png, 96, why)) << why.toStdString();
    const QImage img(file);
    ASSERT_EQ(img.size(), QSize(720, 309));
    // The frame: the block's top row, bottom row and both sides are black.
    for (int x : {0, 100, 719}) {
        EXPECT_EQ(img.pixelColor(x, 269), QColor(Qt::black)) << x;
        EXPECT_EQ(img.pixelColor(x, 308), QColor(Qt::black)) << x;
    }
    // One height in each legend row, so a gap in the side lines beside either row shows.
    for (int y : {275, 300}) {
        EXPECT_EQ(img.pixelColor(0, y), QColor(Qt::black)) << y;
        EXPECT_EQ(img.pixelColor(719, y), QColor(Qt::black)) << y;
    }
    // The fifth legend's line (colour index 4: magenta) is in the second row, first column.
    bool found = false;
    // Starting at x = 2 and stopping before row 308 keeps the search inside the frame. Magenta
    // reads the same in either byte order, so this checks the place and the palette index, not the
    // order of the colour bytes.
    for (int x = 2; x < 170 && !found; ++x)
        for (int y = 289; y < 308 && !found; ++y) found = img.pixelColor(x, y) == QColor(255, 0, 255);
    EXPECT_TRUE(found);
}

TEST(SnapshotLegendRow, ALabelKeepsItsUnderscoresWhateverTheFont) {
    test::EnsureQtApp();
    // Underscores sit lowest in a label: with a font taller than the room above the colour line they
    // were clipped or covered by it, and "spk_0" read "spk 0".
    for (const auto& [px, pen] : {std::pair{11, 1}, {17, 1}, {17, 3}, {24, 3}}) {
        QImage img(720, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        QFont font;
        font.setPixelSize(px);
        p.setFont(font);
        DrawLegendRow(p, {SnapshotLegend{"______", Qt::red, pen}}, QRect(0, 0, 720, 20), Qt::white);
        p.end();
        int dark = 0;
        // Counts dark text pixels at the left of the row. Pure red has a qGray of 255 * 11 / 32 =
        // 87, which passes the grey limit, so the test on the red channel is what keeps the colour
        // line out of the count.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 170; ++x) dark += qGray(img.pixel(x, y)) < 96 && qRed(img.pixel(x, y)) < 96;
        EXPECT_GT(dark, 10) << px << " px, pen " << pen;
    }
}

TEST_F(SnapshotFixture, ANoteAddsItsLinesToTheBlock) {
    content.NoteLines = {"Woofer, 1 m", "on axis", "gated 5 ms"};
    // Measured from the note's own font, because the height depends on the fonts installed. A line
    // of 15 pixels would give 269 + 45 + 3 = 317 rows.
    const int line = QFontMetrics(content.NoteFont).height();
    EXPECT_EQ(SnapshotPictureSize(content), QSize(720, 269 + 3 * line + 3));
    // Another chart with a note keeps its full drawing height, squeezed the same way.
    content.IsFrequencyResponseChart = false;
    EXPECT_EQ(SnapshotPictureSize(content), QSize(720, 269 + 3 * line + 3));
    const QString file = QString::fromStdString(dir.File("note.bmp"));
    QString why;
    ASSERT_TRUE(WriteSnapshot(content, file, SnapshotKind::Unknown, 96, why));
    EXPECT_EQ(QImage(file).size(), QSize(720, 269 + 3 * line + 3));
}

TEST_F(SnapshotFixture, RefusedAndFailedWritesLeaveNothingBehind) {
    // No write below names this file. It stands for an older picture in the same folder, which
    // must keep its content.
    const std::string keep = dir.Write("keep.png", "old picture");
    // Drawing at the picture's size must not leave the live chart resized, even when the write
    // fails.
    const QSize before = chart.size();
    struct Case {
        std::string name;
        const char* why;
    };
    // The first three are refused for their extension. The last has a good extension but no folder
    // to go into, so the two reasons must differ.
    const Case cases[] = {
        {dir.File("a.emf"), "Unsupported"},
        {dir.File("a.gif"), "Unsupported"},
        {dir.File("plain"), "Unsupported"},
        {(dir.Path() / "missing" / "a.png").string(), "Cannot write"},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(WriteSnapshot(content, QString::fromStdString(c.name), SnapshotKind::Unknown, 96, why))
            << c.name;
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
        EXPECT_FALSE(std::filesystem::exists(c.name)) << c.name;
    }
    // A folder standing where the picture should go.
    std::filesystem::create_directory(dir.Path() / "taken.png");
    QString why;
    // The extension is accepted here, so the write fails because a folder already has the name.
    // That folder must be neither removed nor replaced.
    EXPECT_FALSE(WriteSnapshot(content, QString::fromStdString((dir.Path() / "taken.png").string()),
                               SnapshotKind::Unknown, 96, why));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "taken.png"));
    EXPECT_EQ(dir.EntryCount(), 2u); // keep.png and the folder: no temporary file anywhere
    EXPECT_EQ(IoTestFolder::Read(keep), "old picture");
    EXPECT_EQ(chart.size(), before);
}

} // namespace
} // namespace kel
