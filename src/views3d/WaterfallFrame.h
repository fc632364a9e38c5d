#pragma once
// The frame of the wavelet spectrogram picture and the map inside it: the plot rectangle derived from
// the paint box, the counts of frequencies and time steps the map must have to fill it, the colour bar
// with its dB scale, the logarithmic frequency axis, the time axis, the title and the product label; and
// the map painted pixel by pixel from a computed result. The label and tick generators are plain
// functions, so they can be checked without fonts. Window thread only.

#include "engine/analysis/WaterfallLink.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

class QPainter;

namespace kel {

inline constexpr int kWaveletTopMargin = 44;
inline constexpr int kWaveletBottomMargin = 48;
inline constexpr int kWaveletLeftMargin = 40;
inline constexpr int kWaveletRightMargin = 25;
inline constexpr int kWaveletBarWidth = 12;
// A map with fewer time steps than this is not painted.
inline constexpr int kWaveletMinRows = 50;

// The plot rectangle in a paint box of W x H pixels.
struct WaterfallFrameLayout {
    int W = 0, H = 0;
    int PlotLeft = 41;
    int PlotRight = 0; // W - 40
    int PlotWidth = 0; // W - 83: the time steps of the map
    int PlotTop = 45;
    int PlotBottom = 0; // H - 49
    int PlotHeight = 0; // H - 96: the frequencies of the map
    int BarRight = 0;   // PlotRight + 14
    // A box too small for a map (84 pixels wide or 97 high, or less: fewer than two time steps or two
    // frequencies) shows the frame only.
    bool HasPlot() const { return PlotWidth >= 2 && PlotHeight >= 2; }
};
WaterfallFrameLayout ComputeWaterfallFrame(int W, int H);

// What the frame shows of the view's settings.
struct WaveletFrameSettings {
    double MinFreq = 10.0;
    double MaxFreq = 40000.0;
    double StartTime = -0.001;
    double TimeSpan = 0.05;
    double DBRange = 30.0;
    QString Title = "Wavelet Spectrogram of Impulse Response";
};

// One tick of an axis: its pixel position along the axis and its label (empty: no label).
struct FrameTick {
    int Pos = 0;
    QString Label;
};
// The time axis: x of each tick, "0" at time 0, then every step (1, 2, 5, 10, 20 or 50 ms by the span)
// labelled in whole ms while within the span, and one unlabelled tick past its end.
std::vector<FrameTick> WaveletTimeTicks(const WaterfallFrameLayout& L, const WaveletFrameSettings& S);
// The step of the time axis in ms for a span in s.
int WaveletTimeStepMs(double TimeSpan);
// The dB scale beside the colour bar: y of each tick and its label ("0", "-6", ..., the last on the
// bottom edge).
std::vector<FrameTick> WaveletDBTicks(const WaterfallFrameLayout& L, double DBRange);
// The frequency axis: y of every tick between the ends (each digit of each decade); labels at the 1, 2
// and 5 multiples, as FormatSI writes them. The ends themselves are labelled by the frame.
// HalfText: half the label height (ticks closer than that to the top are left out).
std::vector<FrameTick> WaveletFreqTicks(const WaterfallFrameLayout& L, double MinFreq, double MaxFreq,
                                        int HalfText);

// The fonts of the frequency axis's labels and of the small labels (the time axis, the dB scale, the
// units), given in pixels.
QFont WaveletFreqFont();
QFont WaveletSmallFont();

// Draws the frame (not the map) on P for a paint box of L's size.
void DrawWaterfallFrame(QPainter& P, const WaterfallFrameLayout& L, const WaveletFrameSettings& S);

// The outcome of painting a map.
enum class WaveletPaint {
    NoRows,   // no result, or fewer than kWaveletMinRows time steps: nothing painted
    Mismatch, // the result's counts differ from the frame's: nothing painted, a new one is needed
    Painted,
};
// Paints Result's map into Bitmap (resized to the frame's plot, 32 bits per pixel): column j the time
// step j, row PlotHeight-1-i the frequency i (lowest at the bottom), black below -DBRange, else the colour
// scale at level/DBRange + 1.
WaveletPaint DrawWaveletSpectrogram(const WaterfallResult* Result, const WaterfallFrameLayout& L,
                                    double DBRange, QImage& Bitmap);

} // namespace kel
