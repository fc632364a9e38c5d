// The wavelet picture's frame: layout, ticks and labels as generators, the colour bar, and the map's
// painting with its count hand-shake.
#include "views3d/WaterfallFrame.h"

#include "views3d/ColorScale.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace kel {
namespace {

// Turns a box size into pixel positions, feeds that layout to the tick generators and the two
// painting calls, and judges the painting by single pixels of the images. ComputeWaterfallFrame
// comes first in each test, because ticks, bar and map all take their coordinates from its result.
// Labels() drops ticks without text and keeps the order of the rest, so texts and tick counts are
// checked separately.
QStringList Labels(const std::vector<FrameTick>& ticks) {
    QStringList l;
    for (const FrameTick& t : ticks)
        if (!t.Label.isEmpty()) l << t.Label;
    return l;
}

TEST(WaterfallFrame, LayoutOfA700By400Box) {
    // The margins take 83 pixels of the width and 96 of the height: 700 - 83 = 617 and 400 - 96 =
    // 304. Each plot size is 2 less than the distance between its edges, as 660 - 41 = 619 shows.
    const WaterfallFrameLayout L = ComputeWaterfallFrame(700, 400);
    EXPECT_EQ(L.PlotLeft, 41);
    EXPECT_EQ(L.PlotRight, 660);
    EXPECT_EQ(L.PlotWidth, 617);
    EXPECT_EQ(L.PlotTop, 45);
    EXPECT_EQ(L.PlotBottom, 351);
    EXPECT_EQ(L.PlotHeight, 304);
    EXPECT_EQ(L.BarRight, 674);
    EXPECT_TRUE(L.HasPlot());
    // The limit is a plot size of 2: a width of 84 leaves 1 pixel and 85 leaves 2, and heights 97
    // and 98 do the same.
    EXPECT_FALSE(ComputeWaterfallFrame(84, 400).HasPlot()) << "84 pixels wide: the frame only";
    EXPECT_FALSE(ComputeWaterfallFrame(400, 97).HasPlot());
    EXPECT_TRUE(ComputeWaterfallFrame(85, 98).HasPlot());
}

TEST(WaterfallFrame, TimeDBAndFrequencyTicks) {
    const WaterfallFrameLayout L = ComputeWaterfallFrame(700, 400);
    WaveletFrameSettings S;
    const std::vector<FrameTick> time = WaveletTimeTicks(L, S);
    ASSERT_EQ(time.size(), 12u) << "0 .. 50 ms every 5 ms and one tick past the end";
    EXPECT_EQ(Labels(time), QStringList({"0", "5", "10", "15", "20", "25", "30", "35", "40", "45", "50"}));
    EXPECT_TRUE(time.back().Label.isEmpty());
    // With the default 50 ms span, time t lies (t + 1)/51 of the width along: 617/51 gives 12
    // whole pixels for 0, and 50 ms reaches the full 617.
    EXPECT_EQ(time[0].Pos, 41 + 12) << "time 0 lies 1/51 of the plot width right of the left edge";
    EXPECT_EQ(time[10].Pos, 41 + 617);
    for (const auto& [span, step] :
         {std::pair{0.01, 1}, {0.02, 2}, {0.05, 5}, {0.1, 10}, {0.2, 20}, {0.4, 50}})
        EXPECT_EQ(WaveletTimeStepMs(span), step) << span;

    const std::vector<FrameTick> db = WaveletDBTicks(L, 30.0);
    EXPECT_EQ(Labels(db), QStringList({"0", "-6", "-12", "-18", "-24", "-30"}));
    EXPECT_EQ(db.front().Pos, L.PlotTop);
    EXPECT_EQ(db.back().Pos, L.PlotBottom - 1) << "the last tick sits on the bottom edge";
    EXPECT_EQ(Labels(WaveletDBTicks(L, 25.0)), QStringList({"0", "-5", "-10", "-15", "-20", "-25"}));

    const std::vector<FrameTick> f = WaveletFreqTicks(L, 10.0, 40000.0, 7);
    const QStringList fl = Labels(f);
    for (const char* label : {"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"})
        EXPECT_TRUE(fl.contains(label)) << label << " in " << fl.join(' ').toStdString();
    EXPECT_FALSE(fl.contains("30"));
    // Every digit of every decade gets a tick (20 .. 90, 100 .. 900, 1k .. 9k, 10k .. 30k; 40k is the top),
    // rising up the axis.
    EXPECT_EQ(f.size(), 29u);
    // Pixel rows count downwards, so a higher frequency has a smaller Pos. Equality passes, since
    // close ticks may share a row.
    for (std::size_t i = 1; i < f.size(); ++i) EXPECT_LE(f[i].Pos, f[i - 1].Pos);
    EXPECT_GE(f.back().Pos, L.PlotTop + 7);
}

TEST(WaterfallFrame, ColourBarAndMapPainting) {
    test::EnsureQtApp();
    FillColorTable();
    const WaterfallFrameLayout L = ComputeWaterfallFrame(300, 200);
    QImage box(300, 200, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&box);
        DrawWaterfallFrame(p, L, WaveletFrameSettings{});
    }
    const int barX = L.PlotRight + 8;
    EXPECT_EQ(box.pixel(barX, L.PlotTop + 1) & 0xFFFFFF, 0xFF0000u) << "0 dB at the top is red";
    EXPECT_EQ(box.pixel(barX, L.PlotBottom - 1) & 0xFFFFFF, ColorTable()[0] & 0xFFFFFF)
        << "violet at the bottom";

    // A map: the lowest frequency at 0 dB in every column, the others far below the range.
    auto result = std::make_shared<WaterfallResult>();
    result->Type = kWaterfallWavelet;
    result->WaveletTimeCount = L.PlotWidth;
    result->WaveletFreqCount = L.PlotHeight;
    // Rows are indexed by time step first and frequency second, one value per plot pixel, so
    // row[0] is the lowest frequency of a column.
    result->WaveletRows.assign(static_cast<std::size_t>(L.PlotWidth), DataArray(L.PlotHeight, -100.0));
    for (DataArray& row : result->WaveletRows) row[0] = 0.0;
    QImage map;
    EXPECT_EQ(DrawWaveletSpectrogram(result.get(), L, 30.0, map), WaveletPaint::Painted);
    ASSERT_EQ(map.size(), QSize(L.PlotWidth, L.PlotHeight));
    EXPECT_EQ(map.pixel(0, L.PlotHeight - 1), ColorTable()[499]) << "lowest frequency at the bottom";
    EXPECT_EQ(map.pixel(L.PlotWidth - 1, 0), 0xFF000000u) << "below the range is black";

    const WaterfallFrameLayout wider = ComputeWaterfallFrame(320, 200);
    QImage untouched;
    // The result holds 217 time steps but this box has 237 plot columns, so nothing is painted and
    // the image stays null.
    EXPECT_EQ(DrawWaveletSpectrogram(result.get(), wider, 30.0, untouched), WaveletPaint::Mismatch);
    EXPECT_TRUE(untouched.isNull());
    result->WaveletRows.resize(49);
    result->WaveletTimeCount = 49;
    // A width of 49 + 83 gives exactly 49 plot columns. The counts therefore agree, and the
    // refusal comes from the minimum of 50 and not from a mismatch.
    EXPECT_EQ(DrawWaveletSpectrogram(result.get(), ComputeWaterfallFrame(49 + 83, 200), 30.0, untouched),
              WaveletPaint::NoRows)
        << "fewer than 50 time steps are not painted";
    EXPECT_EQ(DrawWaveletSpectrogram(nullptr, L, 30.0, untouched), WaveletPaint::NoRows);

    // A box too small for a plot draws its frame without failing.
    QImage tiny(84, 90, QImage::Format_RGB32);
    QPainter p(&tiny);
    DrawWaterfallFrame(p, ComputeWaterfallFrame(84, 90), WaveletFrameSettings{});
}

} // namespace
} // namespace kel
