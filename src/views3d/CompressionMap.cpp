/*
 * Turns a set of frequency responses into coloured pixels, and holds the layout and stepper rules
 * that go with them. ResolveCompressionAxis comes first, then MakeCompressionFrame, which writes
 * the chosen label step back into the settings, and then ComputeCompressionPixels, which takes its
 * size, axes and grid from that frame. The pixel pass splines each level onto the frequency
 * columns, turns each column into compression points, splines those onto the level rows and paints
 * the column. The zoom steppers scale from the step the last frame stored, so a frame has to be
 * made again after each settings change.
 */
#include "views3d/CompressionMap.h"

#include "dsp/DataMath.h"
#include "dsp/ErrorReporter.h"
#include "dsp/FreqAxis.h"
#include "dsp/GeometricMedian.h"
#include "dsp/Spline.h"
#include "io/CompressionFileSet.h"
#include "io/DataMathText.h"
#include "views3d/ColorScale.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Rounds in the current floating-point mode, by default halves to the even neighbour: 2.5 gives 2
// and 3.5 gives 4. The argument must fit an int.
int Nearest(double v) {
    return static_cast<int>(std::nearbyint(v));
}

std::string Trimmed(int Digits, double X) {
    std::string s;
    FloatToStrTrimmed(Digits, s, X);
    // A negative zero, or a tiny negative value rounded away, would otherwise be labelled "-0".
    if (s == "-0") s = "0";
    return s;
}

// The abscissa the log-axis spline works on.
double LogAbscissa(double x) {
    // For positive x the factor only adds a constant to the logarithm, so distances between points
    // still depend on their ratio alone.
    return SafeLn(1e5 * x);
}

// The constrained spline through (X, Y) (X already on the log scale, ascending) at the ascending NewX
// into Out; false when any value is not a finite number. Outside the data the end interval continues
// as a straight line, as the program's spline does.
bool SplineInto(const DataArray& X, const DataArray& Y, const double* NewX, std::size_t Count, double* Out,
                DataArray& S0, DataArray& S1) {
    const std::size_t h = X.size() - 1;
    // A single point has no interval to take a slope from, so its value holds everywhere. X must
    // hold at least one point, since an empty array would wrap h around.
    if (h == 0) {
        std::fill(Out, Out + Count, Y[0]);
        return std::isfinite(Y[0]);
    }
    S0.resize(h + 1);
    S1.resize(h + 1);
    // Interval k runs from X[k - 1] to X[k], and S0[k] and S1[k] are its slopes at the left and
    // right end. Element 0 stays unused.
    for (std::size_t k = 1; k <= h; ++k) SplineIntervalSlopes(X, Y, k, S0[k], S1[k]);
    bool ok = true;
    for (std::size_t i = 0; i < Count; ++i) {
        const double x = NewX[i];
        double r;
        // The line is the chord of the first or last interval, not the cubic's end slope. With end
        // points (1, 2) and (2, 4), an x of 3 gives 6.
        if (x < X[0] || x > X[h]) {
            const std::size_t e = x < X[0] ? 1 : h;
            const double m = (Y[e] - Y[e - 1]) / GuardedDifference(X[e - 1], X[e]);
            r = m * x + (Y[e] - m * X[e]);
        } else {
            const std::size_t k = SplineIntervalOf(X, x);
            const double dx = X[k] - X[k - 1];
            // Two equal abscissas would make the cubic divide by zero, so the upper point's value
            // is taken.
            if (dx == 0.0) {
                r = Y[k];
            } else {
                const SplineWeights w = SplineWeightsAt(X[k - 1], X[k], x);
                r = SplineCubic(w, Y[k - 1], Y[k], S0[k], S1[k], dx);
            }
        }
        // The loop goes on after a bad value, so Out is filled to the end even when the result is
        // false.
        if (!std::isfinite(r)) ok = false;
        Out[i] = r;
    }
    return ok;
}

// Frequency ticks from the start truncated to its leading digit, one step of the current decade at a
// time, while they stay left of X1 - 12.
std::vector<CompressionTick> FrequencyTicks(const PolarLayout& L, double Start, double Stop,
                                            std::vector<std::uint8_t>& GridColumn) {
    std::vector<CompressionTick> t;
    if (!(Start > 0.0) || !(Stop > Start) || L.W < 1) return t;
    // Pixels per decade. With W = 600 and 100 to 20000 Hz this is about 260.8, which puts 1000 Hz
    // at X0 + 261, plot column 260.
    const double p = L.W / std::log10(Stop / Start);
    double D = 1.0;
    double f = TruncToOneDigit(D, Start);
    // Bounds the loop should f ever stop advancing. Normally the break near the right edge ends
    // it.
    for (int guard = 0; guard < 1000; ++guard) {
        // Truncation can place the first f left of the plot: a start of 150 begins at 100, which
        // is skipped. The small tolerance keeps a tick that equals Start apart from rounding.
        if (f >= Start * 0.9999) {
            const int x = static_cast<int>(std::log10(f / Start) * p + L.X0 + 1);
            if (x > L.X1 - 12) break;
            // Only frequencies that RoundTo12345 leaves unchanged get a text. The others keep
            // their tick and grid line without one.
            CompressionTick tick{f, x, RoundTo12345(f) == f, {}};
            if (tick.Labelled) FormatSI(5, tick.Text, f);
            const bool decade = f >= 1.0 && static_cast<double>(PowerOf10Below(f)) == f;
            const int col = x - (L.X0 + 1);
            if (col >= 0 && col < L.W) GridColumn[static_cast<std::size_t>(col)] = decade ? 2 : 1;
            t.push_back(std::move(tick));
        }
        f = TruncToOneDigit(D, f + D);
    }
    return t;
}

} // namespace

// ---- settings -------------------------------------------------------------------------------------

void ResolveCompressionAxis(CompressionSettings& S) {
    // Written as a negated comparison so that a NaN reference also falls back to dB SPL.
    if (!(S.PowerRef > 0.0)) S.PlotVsDrive = false;
}

bool CompressionAgainstDrive(const CompressionSettings& S) {
    return S.PlotVsDrive && S.PowerRef > 0.0;
}

std::string CompressionMenuCaption(const CompressionSettings& S) {
    if (!CompressionAgainstDrive(S)) return "Plot vs(dBSPL)";
    if (S.LoadOhms == 4) return "Plot vs:(W4ohm)";
    if (S.LoadOhms == 8) return "Plot vs:(W8ohm)";
    return "Plot vs:(Vrms)";
}

void CompressionSPLDivisions(double Min, double Max, int& Count, double& Step) {
    const double range = Max - Min;
    int n = 1;
    // Looks for the largest division count whose step is a multiple of 0.05 dB. For 50 to 130 dB,
    // 17 fails and 16 fits, giving 16 steps of 5 dB.
    for (int k = 17; k >= 2; --k) {
        const double v = 20.0 * range / k;
        if (std::fabs(v - std::nearbyint(v)) < 1e-9) {
            n = k;
            break;
        }
    }
    // The step is then forced to a whole number of at least 1 dB and the count follows from it. A
    // range of 7 dB finds n = 14, but half a dB rounds to 0, so the result is 7 steps of 1 dB.
    Step = std::max(1.0, static_cast<double>(Nearest(range / n)));
    Count = std::max(1, Nearest(range / Step));
}

int CompressionDriveDivisions(double DriveMax) {
    double v = 0.0, D = 0.0;
    SplitToNice(DriveMax, v, D);
    // The leading value decides the count so that labels fall on round numbers: a maximum of 30,
    // split into 3 times 10, gets 6 divisions of 5.
    const double a = std::fabs(v);
    if (a == 1.0) return 10;
    if (a == 2.0) return 8;
    if (a == 3.0) return 6;
    if (a == 4.0) return 8;
    if (a == 5.0) return 10;
    if (a == 7.0) return 14;
    return 10;
}

int CompressionScaleDivisions(double Range) {
    if (Range < 0.25) return 2;
    double v = 0.0, D = 0.0;
    SplitTo12345(Range, v, D);
    const double a = std::fabs(v);
    if (a == 2.0 || a == 4.0) return 4;
    if (a == 3.0) return 3;
    return 5;
}

// ---- frame --------------------------------------------------------------------------------------

CompressionFrame MakeCompressionFrame(int PW, int PH, CompressionSettings& S) {
    // F.L is computed first because every later position derives from it. S is changed only in
    // DriveStep or SPLStep, whichever belongs to the current axis.
    CompressionFrame F;
    F.L = ComputePolarLayout(PW, PH);
    const PolarLayout& L = F.L;
    const bool drive = CompressionAgainstDrive(S);
    F.MenuCaption = CompressionMenuCaption(S);
    if (drive)
        F.AxisCaption = S.LoadOhms == 0 ? "[Vrms]" : "[Watts @ " + std::to_string(S.LoadOhms) + "ohms]";
    else
        F.AxisCaption = "[dBSPL]";
    // A very small paint box may give negative sizes, which would become huge once converted to
    // std::size_t.
    const int W = std::max(L.W, 0), H = std::max(L.H, 0);
    F.GridColumn.assign(static_cast<std::size_t>(W), 0);
    F.GridRow.assign(static_cast<std::size_t>(H), 0);

    // Vertical axis: the label count and step, stored for the zoom buttons.
    double lo = 0.0, hi = 0.0, step = 1.0;
    int count = 1;
    if (drive) {
        lo = S.DriveMin;
        hi = S.DriveMax;
        count = CompressionDriveDivisions(hi);
        step = hi / count;
        S.DriveStep = step;
    } else {
        lo = S.SPLMin;
        hi = S.SPLMax;
        CompressionSPLDivisions(lo, hi, count, step);
        S.SPLStep = step;
    }
    // The level axis divides by H - 1, so a smaller plot leaves both axes empty.
    // ComputeCompressionPixels recognises that and returns NoPlot.
    if (W >= 2 && H >= 2) {
        MakeLogAxis(W, F.FreqAxis, S.StartFreq, S.StopFreq);
        F.LevelAxis.resize(static_cast<std::size_t>(H));
        for (int j = 0; j < H; ++j) F.LevelAxis[static_cast<std::size_t>(j)] = lo + j * (hi - lo) / (H - 1);
    }
    double y = L.Y0 + 1;
    for (int i = 0; i <= count; ++i) {
        const double v = hi - i * step;
        // The tolerance keeps the lowest label when repeated steps land a rounding error below the
        // limit.
        if (v < lo - 1e-9 * std::max(1.0, std::fabs(step))) break;
        F.LevelTicks.push_back({v, static_cast<int>(y), true, Trimmed(i == 0 ? 1 : 2, v)});
        // Converts the screen y, which counts downwards, to a row counted from the bottom: y = Y0
        // + 1 is row H - 1.
        const int j = H - 1 - (static_cast<int>(y) - (L.Y0 + 1));
        if (j >= 0 && j < H) F.GridRow[static_cast<std::size_t>(j)] = 1;
        y = std::trunc(y + (H - 2) / static_cast<double>(count));
    }

    F.FreqTicks = FrequencyTicks(L, S.StartFreq, S.StopFreq, F.GridColumn);

    // Colour-bar scale: ">" and the range at the top, then down to 0.
    const int m = CompressionScaleDivisions(S.ColourRange);
    F.ScaleTicks.push_back({S.ColourRange, L.Y0, true, ">" + Trimmed(1, S.ColourRange)});
    double pos = L.Y0;
    for (int k = 1; k <= m; ++k) {
        pos += static_cast<double>(H) / m;
        const double v = S.ColourRange - k * S.ColourRange / m;
        // Below the top entry the texts are negative, as a loss in level. A range of 1 dB in five
        // divisions reads ">1", "-0.8", "-0.6", "-0.4", "-0.2", "0".
        F.ScaleTicks.push_back({v, static_cast<int>(pos), true, Trimmed(1, -v)});
    }
    return F;
}

// ---- steppers -----------------------------------------------------------------------------------

bool StepCompressionZoom(CompressionSettings& S, bool Collapse) {
    if (CompressionAgainstDrive(S)) {
        // The drive axis starts at zero, and this is set even when the new maximum is refused.
        // DriveStep is left for the next MakeCompressionFrame.
        S.DriveMin = 0.0;
        const double c = Collapse ? NextUp123457(S.DriveMax) : NextDown123457(S.DriveMax);
        if (Collapse ? c > 5000.0 : c < 1.0) return false;
        S.DriveMax = c;
        return true;
    }
    const double s = Collapse ? NextDown12345(S.SPLStep) : NextUp12345(S.SPLStep);
    // The old step is checked here because the next line divides by it.
    if (!(s > 0.5 && s < 25.0) || !(S.SPLStep > 0.0)) return false;
    // The window is scaled by the ratio of the steps about its centre, then both limits snap to
    // multiples of the new step. From 50 to 130 dB at step 5, a new step of 4 gives span 64 and
    // centre 90; 14.5 and 30.5 round to 14 and 30, hence 56 to 120 dB.
    const double span = Nearest((S.SPLMax - S.SPLMin) * s / S.SPLStep);
    const double centre = Nearest(S.SPLMin + S.SPLMax) / 2.0;
    const double lo = std::nearbyint((centre - span / 2.0) / s) * s;
    const double hi = std::nearbyint((centre + span / 2.0) / s) * s;
    if (!(hi > lo)) return false;
    S.SPLMin = lo;
    S.SPLMax = hi;
    S.SPLStep = s;
    return true;
}

bool StepCompressionColourRange(CompressionSettings& S, bool Expand) {
    const double next = Expand ? NextUp12345(S.ColourRange) : NextDown12345(S.ColourRange);
    // Rounding to tenths keeps the value free of drift, so the equality test below can detect a
    // step that changes nothing. A candidate of 6 passes the clamp but is then refused by the
    // limit of 5.
    const double c = Nearest(10.0 * std::max(0.2, std::min(6.0, next))) / 10.0;
    if (c < 0.2 || c > 5.0 || c == S.ColourRange) return false;
    S.ColourRange = c;
    return true;
}

bool StepCompressionStart(CompressionSettings& S, bool Up) {
    const double c = Up ? NextNiceUp(S.StartFreq) : NextNiceDown(S.StartFreq);
    if (!(c > 4.0 && c < S.StopFreq)) return false;
    S.StartFreq = c;
    return true;
}

bool StepCompressionStop(CompressionSettings& S, bool Up) {
    const double c = Up ? NextNiceUp(S.StopFreq) : NextNiceDown(S.StopFreq);
    if (!(c > S.StartFreq && c < 41000.0)) return false;
    S.StopFreq = c;
    return true;
}

bool StepCompressionSPL(CompressionSettings& S, bool Up) {
    if (CompressionAgainstDrive(S)) return false;
    const double d = Up ? -S.SPLStep : S.SPLStep;
    S.SPLMin += d;
    S.SPLMax += d;
    return true;
}

// ---- one column ---------------------------------------------------------------------------------

void CompressionOfColumn(const double* L, int n, double Delta, bool Monotonic, DataArray& C) {
    C.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    if (n < 1) return;
    DataArray d(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        d[static_cast<std::size_t>(k)] = L[k] - k * Delta;
        // With n = 4 the weights 4, 7, 10, 13 become 4, 7, 5, 3.25, so the loudest levels, where
        // compression is largest, pull less on the reference. Levels 90, 93, 95.5, 98 with Delta =
        // 3 give d = 90, 90, 89.5, 89, median 90 and compression 0, 0, 0.5, 1.
        w[static_cast<std::size_t>(k)] = n + 3.0 * k;
    }
    w[static_cast<std::size_t>(n - 1)] *= 0.25;
    if (n >= 2) w[static_cast<std::size_t>(n - 2)] *= 0.5;
    const double r = WeightedMedian(d, w);
    for (int k = 0; k < n; ++k) C[static_cast<std::size_t>(k)] = std::max(0.0, k * Delta + r - L[k]);
    if (Monotonic) {
        // A running minimum from the loudest level down, started above any plausible value.
        // Compressions of 0.3, 0, 0.5 become 0, 0, 0.5.
        double above = 1000.0;
        for (int k = n - 1; k >= 0; --k) {
            double& c = C[static_cast<std::size_t>(k)];
            c = std::min(c, above);
            above = c;
        }
    }
}

void CompressionColumnOf(const double* L, int n, double Delta, const CompressionSettings& S, double Band,
                         CompressionColumnPoints& Out) {
    DataArray c;
    CompressionOfColumn(L, n, Delta, S.ForceMonotonic, c);
    const std::size_t m = static_cast<std::size_t>(n) + 2;
    Out.Pos.resize(m);
    Out.C.resize(m);
    // The top is taken from the levels themselves, before positions are adjusted, and need not be
    // the last level if the response drops at high drive.
    double top = -1.0;
    for (int k = 0; k < n; ++k) top = std::max(top, L[k]);
    Out.Pos[0] = 0.0;
    Out.C[0] = 0.0;
    for (int k = 0; k < n; ++k) {
        Out.Pos[static_cast<std::size_t>(k) + 1] = L[k];
        Out.C[static_cast<std::size_t>(k) + 1] = c[static_cast<std::size_t>(k)];
    }
    Out.Pos[m - 1] = L[n - 1] + Delta;
    const double cn = c[static_cast<std::size_t>(n - 1)];
    const double cp = n >= 2 ? c[static_cast<std::size_t>(n - 2)] : cn;
    // The added point continues the last two values in a straight line: 0.5 then 1 gives 1.5. A
    // single level continues flat.
    Out.C[m - 1] = std::max(0.0, 2.0 * cn - cp);

    if (CompressionAgainstDrive(S)) {
        const bool watts = S.LoadOhms == 4 || S.LoadOhms == 8;
        const double factor = watts ? DBToPower(-Delta) : DBToAmplitude(-Delta);
        // Against drive the dB SPL positions are replaced. The added point sits at the reference
        // drive and each one below it is Delta dB lower: 20 V into 8 ohms is 50 W, so with 3 dB
        // steps the loudest level lies near 25.1 W and the next near 12.6 W.
        Out.Pos[m - 1] = watts ? S.PowerRef * S.PowerRef / S.LoadOhms : S.PowerRef;
        for (std::size_t k = m - 1; k-- > 0;) Out.Pos[k] = Out.Pos[k + 1] * factor;
        // Band is a power gain, so volts take its square root.
        const double scale = watts ? Band : std::sqrt(Band);
        for (double& p : Out.Pos) p *= scale;
        Out.Top = Out.Pos[m - 1];
    } else {
        // The spline needs rising positions. Going down from the top, a level that is not below
        // its upper neighbour is moved just under it, so 101 followed by 100 becomes 99.999999.
        for (std::size_t k = m - 1; k-- > 0;)
            if (Out.Pos[k] >= Out.Pos[k + 1]) Out.Pos[k] = Out.Pos[k + 1] * 0.99999999;
        Out.Top = top;
    }
}

CompressionBandShelf::CompressionBandShelf(const CompressionSettings& S) {
    if (S.FullBand || !(S.BandLow > 0.0) || !(S.BandHigh > S.BandLow)) return;
    // Two equal shelves per band edge add up to -20 dB far outside the band. With no shelf stored,
    // At returns 1.
    for (int i = 0; i < 4; ++i) {
        TBiquadExt b;
        InitBiquad(b);
        const bool low = i < 2;
        b.FilterType = low ? kBiquadLowShelf : kBiquadHighShelf;
        b.Freq = low ? S.BandLow / 1.593 : S.BandHigh * 1.593;
        b.Q = 0.707;
        b.GainDB = -10.0;
        // Only the shelves below the set's usable band take part; one that cannot be designed at all
        // lies beyond it too.
        if (!(b.Freq < 0.45 * S.SetRate)) continue;
        // At must evaluate at the same 96000 Hz used for the design, whatever SetRate is, because
        // the coefficients hold only for that rate.
        if (DesignBiquadAtRate(b, 96000.0)) shelves_.push_back(b);
    }
}

double CompressionBandShelf::At(double f) const {
    double s = 1.0;
    for (const TBiquadExt& b : shelves_) s *= BiquadResponseAt(b, 96000.0, f);
    return s;
}

// ---- the map ------------------------------------------------------------------------------------

std::string CompressionStatusText(CompressionStatus Status) {
    switch (Status) {
    case CompressionStatus::Ok:
    // No text is needed for MathError, since ReportMessage has already been called when that
    // status is returned.
    case CompressionStatus::NoPlot:
    case CompressionStatus::MathError:
        return {};
    case CompressionStatus::TooFewLevels:
        return ComprTooFewLevelsText;
    case CompressionStatus::BadSet:
        return "No compression map: the members of the set do not match, or their levels do not rise "
               "in equal steps.";
    }
    return {};
}

void PaintCompressionBitmap(std::uint32_t* Pixels, int Stride, const CompressionFrame& F, int Column,
                            int TopRow, const DataArray& Values, const CompressionSettings& S) {
    const int H = static_cast<int>(F.GridRow.size());
    const std::uint8_t grid = F.GridColumn[static_cast<std::size_t>(Column)];
    const bool dashRow = Column % 4 < 2;
    const double range = S.ColourRange > 0.0 ? S.ColourRange : 1.0;
    for (int j = 0; j < H; ++j) {
        std::uint32_t colour;
        // The order of the tests is the drawing order: grid lines cover data and no-data grey
        // alike. Dashes are two pixels on and two off.
        if (grid == 2 || (grid == 1 && j % 4 < 2)) {
            colour = kBlack;
        } else if (dashRow && F.GridRow[static_cast<std::size_t>(j)] && j <= H - 3) {
            colour = kBlack;
        } else if (j > TopRow) {
            // A TopRow of -1 makes the whole column grey apart from the grid.
            colour = CompressionNoDataColour;
        } else {
            const double v = Values[static_cast<std::size_t>(j)];
            // The contour marks one value, 0.05 dB to either side. The tiny extra keeps 0.95
            // inside the band around 1 despite rounding.
            if (S.ContourStep > 0.0 && std::fabs(v - S.ContourStep) <= 0.05 + 1e-12)
                colour = kWhite;
            else
                colour = CompressionMapColor(v / range);
        }
        // Rows count from the bottom but scan lines from the top, and Stride counts pixels, not
        // bytes.
        Pixels[static_cast<std::ptrdiff_t>(H - 1 - j) * Stride + Column] = colour;
    }
}

CompressionStatus ComputeCompressionPixels(const TDAArray& Set, const CompressionSettings& S,
                                           const CompressionFrame& F, std::uint32_t* Pixels, int Stride) {
    FillColorTable();
    const int W = static_cast<int>(F.FreqAxis.size()), H = static_cast<int>(F.LevelAxis.size());
    if (W < 2 || H < 2) return CompressionStatus::NoPlot;
    // [0] the axis, [1] the levels (the reference first), then magnitude and phase per level.
    const int n = CompressionSetLevels(Set);
    if (n < ComprMapMinLevels || Set[1].size() < 3) return CompressionStatus::TooFewLevels;
    const DataArray& axis = Set[0];
    if (axis.size() < 2 || Set[1].size() < static_cast<std::size_t>(n) + 1) return CompressionStatus::BadSet;
    for (int k = 0; k < n; ++k)
        if (Set[static_cast<std::size_t>(2 * k + 2)].size() != axis.size()) return CompressionStatus::BadSet;
    // The spline needs strictly rising abscissas. The negated test also rejects NaN.
    for (std::size_t i = 1; i < axis.size(); ++i)
        if (!(axis[i] > axis[i - 1])) return CompressionStatus::BadSet;
    // Element 0 is the reference, so the step comes from elements 1 and 2 and then serves for all
    // levels.
    const double delta = Set[1][2] - Set[1][1];
    if (!(delta > 0.0) || !std::isfinite(delta)) return CompressionStatus::BadSet;

    // Every level's magnitude on the map's frequency axis (level-major, W per level).
    DataArray lx(axis.size()), lf(static_cast<std::size_t>(W)), s0, s1;
    for (std::size_t i = 0; i < axis.size(); ++i) lx[i] = LogAbscissa(axis[i]);
    for (int x = 0; x < W; ++x)
        lf[static_cast<std::size_t>(x)] = LogAbscissa(F.FreqAxis[static_cast<std::size_t>(x)]);
    DataArray mags(static_cast<std::size_t>(n) * static_cast<std::size_t>(W));
    bool ok = true;
    for (int k = 0; k < n; ++k)
        ok &= SplineInto(lx, Set[static_cast<std::size_t>(2 * k + 2)], lf.data(), lf.size(),
                         mags.data() + static_cast<std::size_t>(k) * W, s0, s1);
    if (!ok) {
        ReportMessage("Math error during curve fitting!");
        return CompressionStatus::MathError;
    }

    const bool drive = CompressionAgainstDrive(S);
    // Any load other than 4 or 8 counts as volts, which must match the choice in
    // CompressionColumnOf, or positions and level axis would be in different units.
    const bool volts = drive && S.LoadOhms != 4 && S.LoadOhms != 8;
    const CompressionBandShelf shelf(S);
    // The level axis on the scale the column is resampled on (volts in the power domain).
    DataArray la(static_cast<std::size_t>(H));
    for (int j = 0; j < H; ++j) {
        const double v = F.LevelAxis[static_cast<std::size_t>(j)];
        la[static_cast<std::size_t>(j)] = LogAbscissa(volts ? v * v : v);
    }
    // The same condition as in the CompressionBandShelf constructor, so muting and shelves apply
    // to the same sets.
    const bool limited = !S.FullBand && S.BandLow > 0.0 && S.BandHigh > S.BandLow;
    DataArray L(static_cast<std::size_t>(n)), values(static_cast<std::size_t>(H)), px;
    CompressionColumnPoints pts;
    for (int x = 0; x < W; ++x) {
        const double f = F.FreqAxis[static_cast<std::size_t>(x)];
        for (int k = 0; k < n; ++k)
            L[static_cast<std::size_t>(k)] =
                mags[static_cast<std::size_t>(k) * W + static_cast<std::size_t>(x)];
        CompressionColumnOf(L.data(), n, delta, S, drive ? shelf.At(f) : 1.0, pts);
        px.resize(pts.Pos.size());
        for (std::size_t i = 0; i < pts.Pos.size(); ++i)
            px[i] = LogAbscissa(volts ? pts.Pos[i] * pts.Pos[i] : pts.Pos[i]);
        // Columns to the left are already painted at this point, so a caller that wants to keep
        // its last picture must pass a separate buffer.
        if (!SplineInto(px, pts.C, la.data(), la.size(), values.data(), s0, s1)) {
            ReportMessage("Math error during curve fitting!");
            return CompressionStatus::MathError;
        }
        // The highest row not above the data's top. On a 50 to 130 dB axis with 401 rows, a top of
        // 110 dB gives row 300.
        int top = 0;
        for (int j = 0; j < H; ++j)
            if (F.LevelAxis[static_cast<std::size_t>(j)] <= pts.Top) top = j;
        // Beyond the set's own frequencies the spline would only extrapolate: those columns have no data.
        if (f < axis.front() * (1.0 - 1e-9) || f > axis.back() * (1.0 + 1e-9)) top = -1;
        // Outside the test band, with a margin, the column is shown as no compression: a band of
        // 500 to 5000 Hz keeps 425 to 5880 Hz.
        if (limited && (f < S.BandLow * 0.85 || f > S.BandHigh * 1.176))
            std::fill(values.begin(), values.end(), 0.0);
        PaintCompressionBitmap(Pixels, Stride, F, x, top, values, S);
    }
    return CompressionStatus::Ok;
}

} // namespace kel
