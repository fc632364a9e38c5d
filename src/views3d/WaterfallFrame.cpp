/*
 * Turns a paint box's size and the view settings into the picture around the wavelet map, and
 * turns a computed result into the map's bitmap. ComputeWaterfallFrame comes first, as its layout
 * fixes both the axis positions and the exact counts of time steps and frequencies a result must
 * have. The tick generators return plain positions and labels, which DrawWaterfallFrame then draws
 * with its fonts. The map goes into a separate QImage, so frame and map meet only through the
 * shared layout. No state is kept here between calls.
 */
#include "views3d/WaterfallFrame.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"
#include "io/DataMathText.h"
#include "views3d/ColorScale.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace kel {
namespace {

// Clamping first keeps the cast to int in range when an axis position runs far off the picture.
// Ties go to the even number: 2.5 gives 2, 3.5 gives 4.
int Nearest(double x) {
    return static_cast<int>(RoundHalfEven(std::clamp(x, -1e7, 1e7)));
}

QString SI(double x) {
    std::string s;
    FormatSI(5, s, x);
    return QString::fromStdString(s);
}

QString Trimmed(double x) {
    std::string s;
    FloatToStrTrimmed(1, s, x);
    return QString::fromStdString(s);
}

// A font of Points points as the screen shows it, given in pixels, so a PDF or SVG painter of another
// resolution draws the same proportions.
QFont PixelFont(const QString& family, int Points, bool italic = false) {
    QFont f(family);
    // At 96 pixels per inch, 10 points become 13 pixels, 8 become 11 and 12 become 16. The floor
    // of 1 is needed because Qt rejects a pixel size of zero.
    f.setPixelSize(std::max(1, Nearest(Points * 96.0 / 72.0)));
    f.setItalic(italic);
    return f;
}

QColor PenColor(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Text with its top left corner at (x, y).
void TextAt(QPainter& P, int x, int y, const QString& text) {
    // drawText takes the baseline, so the ascent is added, measured for the device being painted
    // on.
    P.drawText(x, y + QFontMetrics(P.font(), P.device()).ascent(), text);
}

} // namespace

QFont WaveletFreqFont() {
    return PixelFont("Sans Serif", 10);
}

QFont WaveletSmallFont() {
    return PixelFont("Sans Serif", 8);
}

// The 2 taken from width and height are the outline's own pixels, so the map fits exactly inside
// it. A box of 970 x 300 gives an outline from x 41 to 929 and y 45 to 250, leaving 887 time steps
// by 204 frequencies.
WaterfallFrameLayout ComputeWaterfallFrame(int W, int H) {
    WaterfallFrameLayout L;
    L.W = W;
    L.H = H;
    L.PlotLeft = kWaveletLeftMargin + 1;
    L.PlotRight = W - kWaveletRightMargin - kWaveletBarWidth - 3;
    L.PlotWidth = L.PlotRight - L.PlotLeft - 2;
    L.PlotTop = kWaveletTopMargin + 1;
    L.PlotBottom = H - kWaveletBottomMargin - 1;
    L.PlotHeight = L.PlotBottom - L.PlotTop - 2;
    L.BarRight = L.PlotRight + kWaveletBarWidth + 2;
    return L;
}

int WaveletTimeStepMs(double TimeSpan) {
    if (TimeSpan <= 0.011) return 1;
    if (TimeSpan <= 0.021) return 2;
    if (TimeSpan <= 0.051) return 5;
    if (TimeSpan <= 0.1) return 10;
    if (TimeSpan <= 0.2) return 20;
    return 50;
}

std::vector<FrameTick> WaveletTimeTicks(const WaterfallFrameLayout& L, const WaveletFrameSettings& S) {
    std::vector<FrameTick> ticks;
    const double range = S.TimeSpan - S.StartTime;
    // Written as a negated comparison so that a NaN span is turned away too.
    if (!(range > 0.0) || !std::isfinite(range) || L.PlotWidth < 1) return ticks;
    const int step = WaveletTimeStepMs(S.TimeSpan);
    const double pps = L.PlotWidth / range;
    ticks.push_back({Nearest((0.0 - S.StartTime) * pps + L.PlotLeft), "0"});
    double previous = 0.0;
    // Testing the previous tick, not the current one, is what adds the unlabelled tick past the
    // end. With a span of 0.05 s the labels run 5 to 50, then 55 ms gets a tick without text and
    // the loop stops.
    for (int n = step; previous <= S.TimeSpan && n <= 100000; n += step) {
        const double t = n / 1000.0;
        ticks.push_back({Nearest((t - S.StartTime) * pps + L.PlotLeft),
                         t <= S.TimeSpan ? QString::number(n) : QString()});
        previous = t;
    }
    return ticks;
}

std::vector<FrameTick> WaveletDBTicks(const WaterfallFrameLayout& L, double DBRange) {
    std::vector<FrameTick> ticks;
    if (!(DBRange > 0.0) || !std::isfinite(DBRange)) return ticks;
    const double s = DBRange / 5.0;
    const double pixels = (L.PlotHeight - 2) / 5.0;
    double level = 0.0, accumulated = 0.0;
    QString label = "0";
    int y = L.PlotTop;
    while (level <= DBRange) {
        // True only for the last tick, which is pinned to the outline's bottom edge instead of its
        // rounded spacing. For 30 dB and a plot height of 204 the spacing is 40.4, so the ticks
        // fall at 45, 85, 126, 166, 207 and then 250, not 247.
        if (DBRange < level + s) y = L.PlotBottom - 1;
        ticks.push_back({y, label});
        level += s;
        label = Trimmed(-level);
        accumulated += pixels;
        y = Nearest(L.PlotTop + accumulated);
    }
    return ticks;
}

std::vector<FrameTick> WaveletFreqTicks(const WaterfallFrameLayout& L, double MinFreq, double MaxFreq,
                                        int HalfText) {
    std::vector<FrameTick> ticks;
    if (!(MinFreq > 0.0) || !(MaxFreq > MinFreq) || L.PlotHeight < 1) return ticks;
    const double y0 = L.PlotTop + L.PlotHeight + 1;
    // Pixels per decade. From 10 Hz to 40 kHz over 204 pixels this is about 56.6, which puts 100
    // Hz at y 193 and 1 kHz at 137.
    const double P = L.PlotHeight / SafeLog10(MaxFreq / MinFreq);
    double d = 1.0;
    double q = TruncToOneDigit(d, MinFreq);
    for (int guard = 0; guard < 10000; ++guard) {
        // Stepping before the first tick is stored leaves out the lower end, which the frame draws
        // and labels itself.
        q = TruncToOneDigit(d, q + d);
        const double y = y0 - P * std::log10(q / MinFreq);
        // This is the loop's normal end, as y falls while q grows. It also keeps labels clear of
        // the top edge; the guard only bounds the number of steps.
        if (y < L.PlotTop + HalfText) break;
        const bool labelled = Nearest(RoundTo125(q)) == Nearest(q);
        ticks.push_back({Nearest(y), labelled ? SI(Nearest(q)) : QString()});
    }
    return ticks;
}

void DrawWaterfallFrame(QPainter& P, const WaterfallFrameLayout& L, const WaveletFrameSettings& S) {
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    const QColor face(0xF0, 0xF0, 0xF0);
    P.fillRect(QRect(0, 0, L.W, L.H), face);
    // 1. Product label.
    P.setFont(PixelFont("Arial", 10, true));
    P.setPen(QColor(0, 0, 255));
    TextAt(P, 2, L.H - 18, "Kelvora");
    if (!L.HasPlot()) {
        P.restore();
        return;
    }
    // 2. Frame and colour bar frame.
    const QFont small = WaveletSmallFont();
    P.setFont(small);
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::NoBrush);
    P.drawRect(L.PlotLeft, L.PlotTop, L.PlotRight - L.PlotLeft - 1, L.PlotBottom - L.PlotTop - 1);
    P.drawRect(L.PlotRight + 3, L.PlotTop, 11, L.PlotBottom - L.PlotTop - 1);
    // 3. Colour bar: 0 dB at the top.
    for (int i = 0; i <= L.PlotHeight; ++i) {
        P.setPen(QPen(PenColor(SpectrumColorRGB(1.0 - double(i) / L.PlotHeight)), 1));
        P.drawLine(L.PlotRight + 4, L.PlotTop + i + 1, L.BarRight - 1, L.PlotTop + i + 1);
    }
    // The bar leaves the pen in its last colour, so it must be set back before any text or tick is
    // drawn.
    P.setPen(Qt::black);
    // 4. Title.
    P.setFont(PixelFont("Arial", 12));
    const int titleWidth = QFontMetrics(P.font(), P.device()).horizontalAdvance(S.Title);
    // The middle of plot and colour bar taken together, used again for the time axis caption.
    const int centre = L.PlotLeft + (L.PlotWidth + 12 + 2) / 2;
    TextAt(P, centre - titleWidth / 2, 12, S.Title);
    // 5, 6. Frequency axis.
    P.setFont(WaveletFreqFont());
    // Half the label height serves twice: it centres each label on its tick and tells
    // WaveletFreqTicks how close to the top it may go.
    const int h = QFontMetrics(P.font(), P.device()).height() / 2;
    const int y0 = L.PlotTop + L.PlotHeight + 1;
    P.drawLine(L.PlotLeft, y0, 2, y0);
    TextAt(P, 8, y0 + 2, SI(Nearest(S.MinFreq)));
    for (const FrameTick& t : WaveletFreqTicks(L, S.MinFreq, S.MaxFreq, h)) {
        P.drawLine(L.PlotLeft, t.Pos, L.PlotLeft - 6, t.Pos);
        if (!t.Label.isEmpty()) TextAt(P, 8, t.Pos - h, t.Label);
    }
    P.drawLine(L.PlotLeft, L.PlotTop, 2, L.PlotTop);
    TextAt(P, 8, L.PlotTop - 2 * h - 2, SI(Nearest(S.MaxFreq)));
    // 7. Units.
    P.setFont(small);
    TextAt(P, L.BarRight - 2, 8, "[dB]");
    TextAt(P, 8, 8, "[Hz]");
    // 8. dB scale.
    const int hs = QFontMetrics(small, P.device()).height() / 2;
    for (const FrameTick& t : WaveletDBTicks(L, S.DBRange)) {
        P.drawLine(L.BarRight, t.Pos, L.BarRight + 3, t.Pos);
        TextAt(P, L.BarRight + 5, t.Pos - hs, t.Label);
    }
    // 9. Time axis.
    for (const FrameTick& t : WaveletTimeTicks(L, S)) {
        P.drawLine(t.Pos, L.PlotBottom, t.Pos, L.PlotBottom + 3);
        if (!t.Label.isEmpty()) TextAt(P, t.Pos, L.PlotBottom + 5, t.Label);
    }
    // 10. Caption of the time axis.
    P.setFont(WaveletFreqFont());
    const QString caption = "time [msec]";
    TextAt(P, centre - QFontMetrics(P.font(), P.device()).horizontalAdvance(caption) / 2, L.PlotBottom + 22,
           caption);
    P.restore();
}

// All checks come before the first write, so Bitmap keeps its former picture unless Painted is
// returned. Counts must match the layout exactly, since the map is never scaled: after a resize
// the old result gives Mismatch until one of the new size arrives.
WaveletPaint DrawWaveletSpectrogram(const WaterfallResult* Result, const WaterfallFrameLayout& L,
                                    double DBRange, QImage& Bitmap) {
    if (Result == nullptr || Result->WaveletTimeCount < kWaveletMinRows ||
        static_cast<int>(Result->WaveletRows.size()) < kWaveletMinRows)
        return WaveletPaint::NoRows;
    const int times = Result->WaveletTimeCount, freqs = Result->WaveletFreqCount;
    if (!L.HasPlot() || times != L.PlotWidth || freqs != L.PlotHeight ||
        static_cast<int>(Result->WaveletRows.size()) != times)
        return WaveletPaint::Mismatch;
    // The pixel loop indexes rows without bounds checks, so each row's length has to be proved
    // here.
    for (const DataArray& row : Result->WaveletRows)
        if (static_cast<int>(row.size()) != freqs) return WaveletPaint::Mismatch;
    // A bitmap of the right size and format is reused; each of its pixels is overwritten below.
    if (Bitmap.size() != QSize(times, freqs) || Bitmap.format() != QImage::Format_RGB32)
        Bitmap = QImage(times, freqs, QImage::Format_RGB32);
    FillColorTable();
    const double range = DBRange > 0.0 ? DBRange : 30.0;
    for (int i = 0; i < freqs; ++i) {
        // Scan lines count from the top, so the index is flipped to put the lowest frequency at
        // the bottom.
        auto* line = reinterpret_cast<std::uint32_t*>(Bitmap.scanLine(freqs - 1 - i));
        for (int j = 0; j < times; ++j) {
            const double v = Result->WaveletRows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
            // The negated test sends NaN to black along with levels below the range. With a range
            // of 30, a level of -15 gives 0.5 on the colour scale and 0 dB gives 1.
            line[j] = !(v >= -range) ? 0xFF000000u : ColorTableAt(v / range + 1.0);
        }
    }
    return WaveletPaint::Painted;
}

} // namespace kel
