/*
 * Checks the logarithmic frequency grid on two levels. Three tests call the functions that return
 * labels, lines and label text with plain numbers and need no window. The last one installs the
 * grid on a real chart, paints it into an image and counts pixels of the line colour, so the Qt
 * application must exist before the chart is built.
 */
#include "widgets/LogFreqGrid.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace kel {
namespace {

TEST(LogFreqGrid, LabelsOfTheAudioBand) {
    const auto labels = LogGridLabels(20, 20000);
    QStringList texts;
    std::vector<double> freqs;
    for (const auto& l : labels) {
        texts << l.Text;
        freqs.push_back(l.Freq);
    }
    EXPECT_EQ(texts.join(' '), "20 50 100 200 500 1k 2k 5k 10k 20k");
    EXPECT_EQ(freqs, (std::vector<double>{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000}));
    EXPECT_EQ(labels.front().ShiftLeft, 0);
    EXPECT_EQ(labels[2].ShiftLeft, 6); // 100: a power of ten
    EXPECT_EQ(labels[3].ShiftLeft, 0);
    EXPECT_EQ(labels.back().ShiftLeft, 4); // the axis maximum
}

TEST(LogFreqGrid, LinesSkipPowersOfTenAndRedOnlyInside) {
    const auto lines = LogGridLines(20, 20000);
    ASSERT_FALSE(lines.empty());
    EXPECT_DOUBLE_EQ(lines.front().Freq, 30);
    // 10000 is a power of ten and 20000 is the axis maximum, so 9000 is the last line left.
    EXPECT_DOUBLE_EQ(lines.back().Freq, 9000);
    for (const auto& l : lines) {
        EXPECT_FALSE(l.Red);
        EXPECT_NE(l.Freq, 100);
        EXPECT_NE(l.Freq, 1000);
    }
    // 2..9 per decade across three decades less the ends: 30..90, 200..900, 2000..9000, and none at 20000.
    EXPECT_EQ(lines.size(), 7u + 8u + 8u);
    int red = 0;
    for (const auto& l : LogGridLines(5, 40000)) red += l.Red;
    EXPECT_EQ(red, 1);
    // Neither a range of zero width nor one starting at 0, which has no logarithm, yields entries.
    EXPECT_TRUE(LogGridLines(100, 100).empty());
    EXPECT_TRUE(LogGridLabels(0, 100).empty());
}

TEST(LogFreqGrid, LabelTexts) {
    struct Case {
        double f;
        const char* text;
    } cases[] = {{5, "5"},     {20, "20"},   {999, "999"}, {1000, "1k"},   {1500, "1.5k"}, {1600, "1.5k"},
                 {1800, "2k"}, {1250, "1k"}, {2500, "2k"}, {15000, "15k"}, {40000, "40k"}, {600, "600"}};
    // 1600 comes down to 1.5k and 1800 goes up to 2k, while 1250 and 2500 drop to a whole 1k and
    // 2k.
    for (const Case& c : cases) EXPECT_EQ(LogFreqLabelText(c.f), c.text) << c.f;
}

TEST(LogFreqGrid, DrawsIntoTheChart) {
    test::EnsureQtApp();
    KChartView chart;
    chart.resize(600, 300);
    chart.BottomAxis().SetLogarithmic(true);
    chart.BottomAxis().SetMinMax(20, 20000);
    chart.LeftAxis().SetMinMax(0, 100);
    InstallLogFreqGrid(chart);
    ASSERT_TRUE(chart.BottomAxis().OnGetAxisLabel());
    // The text starts filled, so an empty result proves that the handler cleared it.
    QString text = "100";
    chart.BottomAxis().OnGetAxisLabel()(chart.BottomAxis(), 100, text);
    EXPECT_TRUE(text.isEmpty());
    QImage img(600, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&img);
        chart.paint(p, img.rect());
    }
    // A grey dotted line runs at 50 Hz inside the plot.
    const QRect plot = chart.ChartRect();
    const int x = chart.CalcXPosValue(50);
    int grey = 0;
    for (int y = plot.top() + 2; y < plot.bottom() - 2; ++y)
        if (img.pixelColor(x, y) == QColor(0x9F, 0x9F, 0x9F)) ++grey;
    // Dots cover only part of the column, so a fifth of the height is enough: over 40 pixels for a
    // plot 200 high.
    EXPECT_GT(grey, plot.height() / 5);
}

} // namespace
} // namespace kel
