/*
 * Draws the polar view as a flat angle-by-frequency map or as a tilted cylinder, and the frame,
 * scales and captions around it. Both painters clear the bitmap, run PolarModel::Compute and turn
 * rows of levels into pixels, reporting the status and whether the picture is mirrored.
 * DrawPolarFrame wipes the whole box before placing the bitmap, so a caption has to be drawn after
 * it. Painter and frame need the same PolarLayout and settings, or ticks and picture no longer
 * line up.
 */
#include "views3d/PolarRender.h"
#include "views3d/PaintText.h"

#include "dsp/DataMath.h"
#include "dsp/Rounding.h"
#include "io/DataMathText.h"
#include "views3d/ColorScale.h"
#include "views3d/WorkerPool.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kel {

namespace {

using views3d::ArialFont;
using views3d::PenColour;
using views3d::TextAt;

// These are 0xFFRRGGBB words as Format_RGB32 stores them. The full alpha keeps them different from
// 0, which marks an untouched pixel in the layers of the perspective view.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kGrey = 0xFFC5C5C5u; // 197, 197, 197

// Nearest integer, ties to even; beyond the int range as the plain conversion gives it (a point that
// far out is dropped by the bounds check).
int Nearest(double v) {
    if (!(std::fabs(v) < 2147483647.0)) return static_cast<int>(std::nearbyint(v));
    return static_cast<int>(RoundToInt(v));
}

void FreshBitmap(QImage& Bitmap, const PolarLayout& L) {
    // The edge is at least 1 because a QImage with a zero edge is a null image. A bitmap that
    // already fits is used again.
    const QSize size(std::max(L.W, 1), std::max(L.H, 1));
    if (Bitmap.size() != size || Bitmap.format() != QImage::Format_RGB32)
        Bitmap = QImage(size, QImage::Format_RGB32);
    Bitmap.fill(kWhite);
}

// Direct pixel access with the bounds check the perspective view needs.
class Pixels {
public:
    // bits() detaches a shared image, so the pointer is taken once here; it goes stale if the
    // image is reassigned.
    explicit Pixels(QImage& Image)
        : bits_(reinterpret_cast<std::uint32_t*>(Image.bits())), w_(Image.width()), h_(Image.height()),
          stride_(static_cast<int>(Image.bytesPerLine() / 4)) {}
    // For a plain buffer whose lines follow each other directly. The pixels are not owned, so a
    // copy of this object draws into the same memory.
    Pixels(std::uint32_t* Bits, int W, int H) : bits_(Bits), w_(W), h_(H), stride_(W) {}
    void Set(int x, int y, std::uint32_t c) {
        if (x >= 0 && x < w_ && y >= 0 && y < h_) bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x] = c;
    }
    std::uint32_t* Line(int y) { return bits_ + static_cast<std::ptrdiff_t>(y) * stride_; }

private:
    std::uint32_t* bits_;
    int w_, h_, stride_;
};

} // namespace

// ---- rectangular map ------------------------------------------------------------------------------

PolarPicture PaintPolarRectangular(const PolarCurveSource& Source, const PolarSettings& S,
                                   const PolarLayout& L, QImage& Bitmap) {
    // The table is filled before the first ClassifyPolarLevel call, which reads it.
    FillColorTable();
    FreshBitmap(Bitmap, L);
    PolarPicture out;
    if (L.W < 2 || L.H < 1) return out;
    PolarModel model;
    out.Status = model.Compute(Source, S.StartFreq, S.MaxFreq, L.W, true);
    if (out.Status != PolarStatus::Ok) return out;
    out.Mirrored = model.Mirrored();

    const int H = L.H;
    const double span = S.AngleSpan;
    const double step = span / H;
    const double a1 = std::max(model.FirstAngle(), -span / 2.0);
    const double a2 = std::min(span / 2.0, model.LastAngle());
    // Angles wholly outside the span leave r1 > r2: the map stays white.
    const int r1 = std::clamp(Nearest((span / 2.0 + a1) / step), 0, H);
    // The clamps differ so that an empty range stays empty. With span 180 and H = 320, curves from
    // 100 to 170 give r1 = 320 and r2 = 319, and curves from -170 to -100 give 0 and -1. Curves
    // from 0 to 90 give rows 160 to 319.
    const int r2 = std::clamp(Nearest((span / 2.0 + a2) / step), -1, H - 1);
    const PolarContours contours = MakePolarContours(S.Contours, S.DBRange);
    Pixels px(Bitmap);
    DataArray row;
    for (int r = r1; r <= r2; ++r) {
        model.Row(-span / 2.0 + r * span / H, row);
        std::uint32_t* line = px.Line(r);
        for (int c = 0; c < L.W; ++c) {
            std::uint32_t colour = kWhite;
            switch (ClassifyPolarLevel(row[static_cast<std::size_t>(c)], S.DBRange, contours, colour)) {
            case PolarCell::NoData:
            case PolarCell::Contour:
                colour = kWhite;
                break;
            case PolarCell::BelowRange:
                colour = kBlack;
                break;
            case PolarCell::Colour:
                break;
            }
            line[c] = colour;
        }
        // With curves on one side only, the finished row is copied to the opposite angle: of 320
        // rows, 160 goes to 159 and 319 to 0.
        if (out.Mirrored) std::copy(line, line + L.W, px.Line(H - 1 - r));
    }
    return out;
}

// ---- perspective view -----------------------------------------------------------------------------

int PolarBackIndex(const DataArray& Angles, double Rotation) {
    // A row is at the back when its angle plus Rotation is 180 degrees. Rotation -30 gives 210,
    // wrapped to -150.
    const double back = WrapPhase(180, 180.0 - Rotation);
    int best = 0;
    double bestDist = 1e300;
    for (std::size_t k = 0; k < Angles.size(); ++k) {
        // Wrapping the difference makes 179 and -179 two degrees apart. On a tie the first index
        // stays, and an empty array gives 0.
        const double d = std::fabs(WrapPhase(180, Angles[k] - back));
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

PolarPicture PaintPolarPerspective(const PolarCurveSource& Source, const PolarSettings& S,
                                   const PolarLayout& L, QImage& Bitmap, int Parts) {
    FillColorTable();
    FreshBitmap(Bitmap, L);
    PolarPicture out;
    const PolarGridSize g = PerspectiveGridSize(L, S.Density);
    if (g.Nf < 2 || g.Na < 2 || L.W < 2 || L.H < 2) return out;
    PolarModel model;
    // This view accepts angles outside -180..180, so only angles that are not finite are refused.
    out.Status = model.Compute(Source, S.StartFreq, S.MaxFreq, g.Nf, false);
    if (out.Status != PolarStatus::Ok) return out;
    out.Mirrored = model.Mirrored();

    const int Na = g.Na, Nf = g.Nf, Last = Na - 1, mid = Na / 2;
    const DataArray angles = PerspectiveAngleGrid(Na);
    const DataArray& freqs = model.FreqGrid();
    const double R = S.DBRange, D = L.D, C = L.C;
    const double t = S.Tilt * std::numbers::pi / 180.0;
    const double cosT = std::cos(t), sinT = std::sin(t);
    const double cx = L.W / 2, cy = L.H / 2;
    const double lnSpan = std::log(S.MaxFreq / S.StartFreq);
    // Height of each grid frequency above the centre, and of the two planes.
    DataArray height(static_cast<std::size_t>(Nf));
    // The offsets are added to y, which grows downward: the start frequency gets +C / 2 * cosT at
    // the bottom and the stop frequency -C / 2 * cosT at the top.
    for (int f = 0; f < Nf; ++f)
        height[static_cast<std::size_t>(f)] =
            (C / 2.0 - std::log(freqs[static_cast<std::size_t>(f)] / S.StartFreq) * C / lnSpan) * cosT;
    const double basePlane = C / 2.0 * cosT, topPlane = -C / 2.0 * cosT;
    DataArray sinA(static_cast<std::size_t>(Na)), cosA(static_cast<std::size_t>(Na));
    for (int k = 0; k < Na; ++k) {
        const double th = (angles[static_cast<std::size_t>(k)] + S.Rotation) * std::numbers::pi / 180.0;
        sinA[static_cast<std::size_t>(k)] = std::sin(th);
        cosA[static_cast<std::size_t>(k)] = std::cos(th);
    }
    Pixels px(Bitmap);
    // Projects angle index k, radius r and vertical offset h onto the bitmap. The sine moves a
    // point sideways; the cosine, shortened by sinT, moves it up or down, so a circle becomes a
    // flat ellipse.
    auto plot = [&](int k, double r, double h, std::uint32_t colour) {
        const std::size_t i = static_cast<std::size_t>(k);
        px.Set(Nearest(cx + sinA[i] * r), Nearest(cy - cosA[i] * r * sinT + h), colour);
    };
    // C++ % keeps the sign of k, so a second step brings negatives back: with Na = 958, -3 becomes
    // 955.
    auto wrap = [Na](int k) { return ((k % Na) + Na) % Na; };
    auto circles = [&](double plane) {
        // One ring for each fifth of the dB range: D = 152 gives 152, 121.6, 91.2, 60.8 and 30.4.
        // The limit of 1 stops the loop before the remainder near 0.
        for (double r = D; r > 1.0; r -= D / 5.0)
            for (int k = 0; k < Na; ++k) plot(k, r, plane, kGrey);
    };
    auto radius = [&](double plane) {
        // mid is the grid angle at 0 degrees, or the last one below it when Na is odd.
        for (int r = 0; r <= L.D - 1; ++r) plot(mid, r, plane, kBlack);
    };
    const int kb = PolarBackIndex(angles, S.Rotation);
    // Lines stand about every 30 degrees to both sides of the back. k = 0 to 3 covers the back
    // half and 4 to 6 the front half, so the halves can be drawn before and after the map.
    auto verticals = [&](int from, int to) {
        for (int k = from; k <= to; ++k)
            for (int sign : {1, -1}) {
                const int at = wrap(kb + Na / 400 + sign * Nearest(k * Na / 12.0));
                for (int f = 0; f < Nf; ++f) plot(at, D, height[static_cast<std::size_t>(f)], kGrey);
            }
    };

    // The measured range, made symmetric about the middle of the grid.
    int i1 = -1, i2 = -1;
    for (int k = 0; k < Na; ++k) {
        if (angles[static_cast<std::size_t>(k)] <= model.FirstAngle()) i1 = k;
        if (angles[static_cast<std::size_t>(k)] <= model.LastAngle()) i2 = k;
    }
    i1 = std::max(i1, 0);
    // Widens the shorter side so that mirrored rows have a place. On a grid of 360 angles, curves
    // from 0 to 90 give 180 and 270 above, then 89 and 270. In a picture that is not mirrored the
    // added rows have no data and draw nothing.
    i1 = std::min(i1, Last - i2);
    i2 = Last - i1;

    circles(basePlane);
    radius(basePlane);
    verticals(0, 3);

    // The level map row by row, back to front; mirrored pictures take the other side's rows.
    std::vector<int> order{kb};
    order.reserve(static_cast<std::size_t>(Na));
    // One side is walked from back to front, then the other, so nearer rows are painted over
    // farther ones.
    for (int n = 1; n <= Na / 2; ++n) {
        const int k = wrap(kb + n);
        if (k >= i1 && k <= i2) order.push_back(k);
    }
    for (int n = 1; n <= Na / 2; ++n) {
        const int k = wrap(kb - n);
        if (k >= i1 && k <= i2) order.push_back(k);
    }
    const bool pos = model.MirroredPos(), neg = model.MirroredNeg();
    const PolarContours contours = MakePolarContours(S.Contours, S.DBRange);
    auto drawRow = [&](int k, DataArray& row, Pixels& to) {
        int src = k;
        // Rows k and Last - k lie at opposite angles to within one grid step. The side without
        // curves reads the other side's levels but keeps its own position.
        if (pos && k <= Last - mid)
            src = Last - k;
        else if (neg && !pos && k >= mid)
            src = Last - k;
        model.Row(angles[static_cast<std::size_t>(src)], row);
        const std::size_t i = static_cast<std::size_t>(k);
        const double sa = sinA[i], ca = cosA[i] * sinT;
        for (int f = 0; f < Nf; ++f) {
            const double v = row[static_cast<std::size_t>(f)];
            // A level below -R would get a negative radius and appear across the axis. After this
            // test only Contour or Colour can come back, so the initial 0 is never drawn.
            if (!(v > -100.0) || v < -R) continue;
            std::uint32_t colour = 0;
            const PolarCell cell = ClassifyPolarLevel(v, S.DBRange, contours, colour);
            if (cell == PolarCell::Contour) colour = kWhite;
            // 0 dB reaches the rim and -R the axis; -5 dB at R = 25 gives 0.8 D.
            const double r = (v / R + 1.0) * D;
            to.Set(Nearest(cx + sa * r), Nearest(cy - ca * r + height[static_cast<std::size_t>(f)]), colour);
        }
    };
    // The rows are millions of points: consecutive runs of them are drawn side by side, the first onto
    // the bitmap and each other one onto a clear layer of its own, and the layers are laid down in
    // drawing order (a later run's pixel over an earlier one's), which gives exactly the picture of
    // drawing every row in turn. The calling thread keeps its layers for the next picture.
    const int parts =
        std::clamp(static_cast<int>(order.size()) / 64, 1, Parts > 0 ? Parts : kViewWorkers + 1);
    // When there is more than one part, each has at least 64 rows: 958 rows allow at most 14
    // parts, and 100 rows only one.
    const std::size_t area = static_cast<std::size_t>(L.W) * static_cast<std::size_t>(L.H);
    thread_local std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t>& layers = kept; // this thread's, also where the workers draw
    // Resizing does not clear what an earlier picture left, so each part must wipe its own layer
    // before drawing.
    layers.resize(area * static_cast<std::size_t>(parts - 1));
    RunParts(parts, parts - 1, [&](int part) {
        // The copy shares px's memory, so part 0 still draws on the bitmap itself.
        Pixels layer = px;
        if (part > 0) {
            std::uint32_t* bits = layers.data() + area * static_cast<std::size_t>(part - 1);
            std::fill(bits, bits + area, 0u); // 0: no point (every colour drawn is opaque)
            layer = Pixels(bits, L.W, L.H);
        }
        DataArray row;
        // Each part starts where the one before ends, so no entry is lost or taken twice: 958
        // entries in 4 parts split at 239, 479 and 718.
        const std::size_t n0 =
            order.size() * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
        const std::size_t n1 =
            order.size() * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts);
        for (std::size_t n = n0; n < n1; ++n) drawRow(order[n], row, layer);
    });
    for (int y = 0; y < L.H; ++y) {
        std::uint32_t* line = px.Line(y);
        const std::uint32_t* from =
            layers.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(L.W);
        // Searching from the last part down finds the frontmost point first and stops there. A
        // pixel no layer touched keeps what is already on the bitmap.
        for (int x = 0; x < L.W; ++x)
            for (int part = parts - 1; part > 0; --part) {
                const std::uint32_t c =
                    from[area * static_cast<std::size_t>(part - 1) + static_cast<std::size_t>(x)];
                if (c != 0u) {
                    line[x] = c;
                    break;
                }
            }
    }

    // Drawn after the merge so that the top rings and front lines lie over the map, as the base
    // ones lie under it.
    circles(topPlane);
    verticals(4, 6);
    radius(topPlane);
    return out;
}

// ---- frame ----------------------------------------------------------------------------------------

void DrawPolarFrame(QPainter& P, const PolarLayout& L, const PolarSettings& S, const QString& Title,
                    const QImage* Bitmap) {
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.fillRect(0, 0, L.PW, L.PH, Qt::white);
    P.setPen(Qt::black);
    P.setBrush(Qt::NoBrush);
    P.drawRect(0, 0, L.PW - 1, L.PH - 1);
    // Placed one pixel inside the plot frame, so the frame's lines stay visible; without a bitmap
    // the plot is left white.
    if (Bitmap != nullptr && !Bitmap->isNull()) P.drawImage(L.X0 + 1, L.Y0 + 1, *Bitmap);

    P.setFont(ArialFont(10, true));
    P.setPen(Qt::blue);
    TextAt(P, 2, L.PH - 18, "Kelvora");

    P.setPen(Qt::black);
    P.drawRect(L.X0, L.Y0, L.X1 - L.X0, L.Y1 - L.Y0);
    P.drawRect(L.X1 + 3, L.Y0, 11, L.Y1 - L.Y0);
    // Runs from 1 (0 dB) at the top to 0 (-R) at the bottom, the same scale as v / R + 1 in
    // ClassifyPolarLevel. The L.H + 1 lines exactly fill the space between the bar's borders.
    for (int i = 0; i <= L.H; ++i) {
        P.setPen(PenColour(SpectrumColor(1.0 - static_cast<double>(i) / std::max(L.H, 1))));
        P.drawLine(L.X1 + 4, L.Y0 + i + 1, L.X1 + 13, L.Y0 + i + 1);
    }
    P.setPen(Qt::black);
    P.setBackground(Qt::white);

    const int cxText = L.CaptionX();
    P.setFont(ArialFont(12));
    if (!Title.isEmpty()) {
        const int w = P.fontMetrics().horizontalAdvance(Title);
        TextAt(P, cxText - w / 2, 2, Title);
    }

    P.setFont(ArialFont(10));
    const QFontMetrics fm = P.fontMetrics();
    const int th = fm.height();
    auto qs = [](const std::string& s) { return QString::fromStdString(s); };
    std::string start, stop;
    FormatSI(5, start, S.StartFreq);
    FormatSI(5, stop, S.MaxFreq);

    if (!S.Perspective) {
        const QString cap = "Frequency [Hz]";
        TextAt(P, cxText - fm.horizontalAdvance(cap) / 2, L.PH - 18, cap);
        for (const PolarTick& t : PolarAngleTicks(L, S.AngleSpan)) {
            P.drawLine(L.X0, t.Pos, L.X0 - 3, t.Pos);
            const QString s = qs(t.Text);
            TextAt(P, L.X0 - 3 - 2 - fm.horizontalAdvance(s), t.Pos - th / 2, s);
        }
        TextAt(P, L.X1 + 12, L.PH - 18, "[dB]");
        // Frequency axis; a tick label that would run into the start or stop label is left out.
        const QString qStart = qs(start), qStop = qs(stop);
        const QRect startRect(L.X0, L.Y1 + 5, fm.horizontalAdvance(qStart), th);
        const QRect stopRect(L.X1 - fm.horizontalAdvance(qStop), L.Y1 + 5, fm.horizontalAdvance(qStop), th);
        TextAt(P, startRect.x(), startRect.y(), qStart);
        TextAt(P, stopRect.x(), stopRect.y(), qStop);
        for (const PolarTick& t : PolarFreqTicks(L, S.StartFreq, S.MaxFreq)) {
            P.drawLine(t.Pos, L.Y1, t.Pos, L.Y1 + 3);
            if (!t.Labelled) continue;
            const QString s = qs(t.Text);
            const QRect r(t.Pos - fm.horizontalAdvance(s) / 2, L.Y1 + 5, fm.horizontalAdvance(s), th);
            // The start and stop labels count as two pixels wider on each side, so a small gap
            // remains. The tick mark is already drawn and stays.
            if (r.intersects(startRect.adjusted(-2, 0, 2, 0)) || r.intersects(stopRect.adjusted(-2, 0, 2, 0)))
                continue;
            TextAt(P, r.x(), r.y(), s);
        }
    } else {
        const double t = S.Tilt * std::numbers::pi / 180.0;
        // Repeats the painter's basePlane and topPlane, moved by the bitmap's offset of Y0 + 1.
        // With H = 320, C = 224, Y0 = 57 and Tilt -7.5 this gives yb = 329 and yt = 107.
        const int yb = L.Y0 + 1 + Nearest(std::cos(t) * L.C * 0.5 + L.H / 2);
        const int yt = L.Y0 + 1 + Nearest(-std::cos(t) * L.C * 0.5 + L.H / 2);
        P.drawLine(L.X0, yb, 2, yb);
        P.drawLine(L.X0, yt, 2, yt);
        const double p = std::cos(t) * L.C / std::log10(S.MaxFreq / S.StartFreq);
        TextAt(P, 8, yb + 2, qs(start));
        for (const PolarTick& tick : PolarCylinderTicks(S.StartFreq, S.MaxFreq, p, yb, yt, th / 2)) {
            P.drawLine(L.X0, tick.Pos, L.X0 - 6, tick.Pos);
            // The start frequency has its own label below yb, so a tick at that value gets only
            // its mark.
            if (tick.Labelled && tick.Value > S.StartFreq * 1.0001)
                TextAt(P, 8, tick.Pos - th / 2, qs(tick.Text));
        }
        TextAt(P, 8, yt - th - 2, qs(stop));
        TextAt(P, L.X1 + 12, 8, "[dB]");
        TextAt(P, 8, 8, "[Hz]");
    }
    for (const PolarTick& t : PolarDBTicks(L, S.DBRange)) {
        P.drawLine(L.X1 + 14, t.Pos, L.X1 + 17, t.Pos);
        TextAt(P, L.X1 + 19, t.Pos - th / 2, qs(t.Text));
    }
    P.restore();
}

QString PolarMirroredCaption(const PolarSettings& S) {
    QString s = "Polar Response (mirrored)";
    if (S.Perspective) s += ", Rotation = " + QString::fromStdString(PolarDegreesText(S.Rotation));
    return s;
}

void DrawPolarCaption(QPainter& P, const PolarLayout& L, const QString& Text) {
    if (Text.isEmpty()) return;
    P.save();
    P.setFont(ArialFont(9));
    P.setPen(Qt::black);
    // Opaque mode paints white behind the letters, so the caption stays readable over whatever is
    // beneath it.
    P.setBackgroundMode(Qt::OpaqueMode);
    P.setBackground(Qt::white);
    TextAt(P, L.CaptionX() - P.fontMetrics().horizontalAdvance(Text) / 2, 25, Text);
    P.restore();
}

QString PolarStatusText(PolarStatus Status) {
    // An empty result means there is no line to show, and DrawPolarCaption draws nothing for it.
    switch (Status) {
    case PolarStatus::Ok:
    case PolarStatus::TooFewAngles:
        return {};
    case PolarStatus::TooFewCurves:
        return "No polar picture: at least three added curves with angles are needed.";
    case PolarStatus::AngleOutOfRange:
        return "No polar picture: every curve angle must lie between -180 and 180 degrees.";
    case PolarStatus::NoDataInBand:
        return "No polar picture: no curve has data between the start and stop frequencies.";
    }
    return {};
}

} // namespace kel
