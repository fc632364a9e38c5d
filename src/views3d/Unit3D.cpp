/*
 * Paints decay data as a perspective picture of curves with filled curtains, and turns pixel
 * positions back into data values. DrawCSD and DrawEnergyStorage each open a DrawingScope, let
 * DrawFrame fit box, walls and labels to the given size, and then send points through BeginCurve,
 * CurveTo and EndCurve. Curves painted later cover earlier ones, so the drawing order decides what
 * stays visible. DrawFrame also stores the pixel ends of the axes, which TimeAt, CyclesAt and
 * FrequencyAt read, so a look-up needs a drawing before it. Plot units run from 0 to about 100 on
 * each axis, with Z = 99 at the back.
 */
#include "views3d/Unit3D.h"

#include "dsp/DataMath.h"
#include "io/DataMathText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>

namespace kel {

namespace {

// Colours as red, green, blue.
const QColor kRed(255, 0, 0);

// Heights are kept within this many plot units before projection: the raster engine works in 26.6
// fixed point, and unresolved levels (-10000 dB) would otherwise land millions of pixels away. Points
// below the floor draw nothing, so the picture does not change.
constexpr double kHeightLimit = 1000.0;

QString SI(double x) {
    std::string s;
    FormatSI(5, s, x);
    return QString::fromStdString(s);
}

// The clamp comes before the rounding because a value beyond the range of int would make the cast
// undefined; 1e7 still lies far outside any plot.
int RoundPx(double v) {
    return static_cast<int>(std::lround(std::clamp(v, -1e7, 1e7)));
}

// Restores the painter and the renderer's curtain settings on every way out of a drawing.
class DrawingScope {
public:
    // Remembers LineColor because a selection overwrites it with the highlight colour. The curtain
    // colour needs no copy here: the destructor takes it from CurtainColor.
    DrawingScope(T3D& t, QPainter& p) : t_(t), p_(p), line_(t.LineColor) {
        p_.save();
        t_.SetCanvas(&p_);
    }
    // Runs on the early returns of the drawing methods too. Clearing the canvas turns Line3D and
    // the curve methods into no-ops for painting, so no pointer to a finished painter stays in
    // use.
    ~DrawingScope() {
        t_.FillCurtains = true;
        t_.LineColor = line_;
        t_.FillColor = t_.CurtainColor;
        t_.SetCanvas(nullptr);
        p_.restore();
    }

private:
    // Both are references, so the renderer and the painter have to outlive the scope.
    T3D& t_;
    QPainter& p_;
    QColor line_;
};

} // namespace

// The starting view is turned by 9 degrees (0.05 pi) and tilted by 36 degrees (0.2 pi). Layout
// runs last because it projects with these angles.
T3D::T3D()
    : Elevation(0.2 * std::numbers::pi), Azimuth(0.05 * std::numbers::pi), FillColor(0xCD, 0xF8, 0xF8),
      LineColor(0, 0, 255), CurtainColor(0xCD, 0xF8, 0xF8), FrameColor(0, 0, 0), FloorColor(0xF3, 0xFC, 0xF3),
      SideWallColor(0xFC, 0xF9, 0xFF), BackWallColor(0xF0, 0xFE, 0xFF), IdealColor(0xC0, 0xC0, 0xC0),
      EndEdgeColor(0x81, 0x69, 0xDC), StartEdgeColor(0x64, 0xE1, 0x99), HighlightColor(0xFF, 0xFF, 0x00) {
    Layout();
}

// --- geometry ---------------------------------------------------------------------------------------------

void T3D::SetWidth(int Pixels) {
    // At least 2 pixels, since Layout divides by half of (width - 1), which would be zero for a
    // width of 1.
    width_ = std::max(Pixels, 2);
    centreX_ = width_ / 2;
    Layout();
}

void T3D::SetHeight(int Pixels) {
    height_ = std::max(Pixels, 2);
    centreY_ = height_ / 2;
    Layout();
}

// Turns a point about the centre (50, 50, 50), first by Azimuth about the vertical axis, then by
// Elevation about the horizontal one. The sines and cosines are kept between calls and renewed
// when an angle differs from the one they were made for. A new angle takes effect here at once,
// but the scale fits it only after the next Layout.
T3D::View T3D::Project(double X, double Y, double Z) const {
    if (anglesAz_ != Azimuth || anglesEl_ != Elevation) {
        cosAz_ = std::cos(Azimuth);
        sinAz_ = std::sin(Azimuth);
        cosEl_ = std::cos(Elevation);
        sinEl_ = std::sin(Elevation);
        anglesAz_ = Azimuth;
        anglesEl_ = Elevation;
    }
    const double dx = X - 50.0, dy = Y - 50.0, dz = Z - 50.0;
    // r·sin(θ + Az) and r·cos(θ + Az) with θ the angle of (dz, dx); then the same about the horizontal.
    const double vx = dx * cosAz_ + dz * sinAz_;
    // Depth after the first turn. The tilt mixes it into the height: with Azimuth 0 and Elevation
    // 36 degrees, a point 49 units behind the centre at mid height appears 49 * 0.588 = 28.8 units
    // higher, which is why the floor rises towards the back.
    const double zr = dz * cosAz_ - dx * sinAz_;
    return {vx, dy * cosEl_ + zr * sinEl_, zr * cosEl_ - dy * sinEl_};
}

// Layout makes scaleY_ negative, so larger plot heights give smaller pixel rows. The whole-pixel
// result matters to CurveTo, which compares columns for equality.
QPoint T3D::ToScreen(const View& V) const {
    return {RoundPx(V.X * scaleX_ + centreX_), RoundPx(V.Y * scaleY_ + centreY_)};
}

// Fits the cube to the canvas in two passes: project its eight corners at a trial scale, measure
// the worst overshoot, then divide the scale by it. For width 200 and a corner at view x = -50 the
// trial scale 4 gives pixel -100, so P = 100 / 99.5 + 1 = 2.005; the final scale 1.995 puts that
// corner at 0.25.
void T3D::Layout() {
    scale_ = 0.02;
    // An open column holds pixels of the old scale, so it is dropped and the next CurveTo starts
    // afresh.
    columnOpen_ = false;
    scaleX_ = width_ * 0.02;
    scaleY_ = -height_ * 0.02;
    double P = 0.0, Q = 0.0;
    const double halfW = (width_ - 1) * 0.5, halfH = (height_ - 1) * 0.5;
    // The three low bits of c pick the near or far end on X, Y and Z, which covers the eight
    // corners.
    for (int c = 0; c < 8; ++c) {
        const View v = Project(c & 1 ? 99.0 : 0.0, c & 2 ? 99.0 : 0.0, c & 4 ? 99.0 : 0.0);
        const double sx = v.X * scaleX_ + centreX_;
        const double sy = v.Y * scaleY_ + centreY_;
        P = std::max(P, std::max((0.0 - sx) / halfW + 1.0, (sx - (width_ - 1)) / halfW + 1.0));
        Q = std::max(Q, std::max((0.0 - sy) / halfH + 1.0, (sy - (height_ - 1)) / halfH + 1.0));
    }
    // The cube always reaches beyond the centre; the guard only keeps a degenerate angle finite.
    if (!(P > 0.0)) P = 1.0;
    if (!(Q > 0.0)) Q = 1.0;
    scale_ = 0.02 / std::max(P, Q);
    // Width and height are fitted separately, so the cube stretches with the shape of the box. The
    // extra 0.9 leaves a tenth of the vertical scale free.
    scaleX_ = width_ * 0.02 / P;
    scaleY_ = -height_ * 0.02 / Q * 0.9;
}

// --- curves with curtains -----------------------------------------------------------------------------

QPoint T3D::Clamped(double X, double Y, double Z) const {
    return PointToScreen(X, std::clamp(Y, -kHeightLimit, kHeightLimit), Z);
}

// The curve methods drop their curtains to this floor. It has to be set after DrawFrame, which may
// raise plotFloor_ to make room for labels.
void T3D::SetPlotBox(double Left, double Right, double Floor) {
    boxLeft_ = Left;
    boxRight_ = Right;
    floorY_ = Floor;
}

void T3D::Line3D(double X1, double Y1, double Z1, double X2, double Y2, double Z2) {
    if (!canvas_) return;
    canvas_->drawLine(Clamped(X2, Y2, Z2), Clamped(X1, Y1, Z1));
}

// Opens a curve at its first pixel column. The vertical edge uses the painter's current pen, so
// callers set the edge colour before this call and the line colour after it.
void T3D::BeginCurve(double X, double Y, double Z) {
    const QPoint p = Clamped(X, Y, Z);
    const QPoint f = Clamped(X, floorY_, Z);
    // The rising edge, where the curve starts above the floor.
    if (canvas_ && p.y() < f.y()) {
        const int x = p.x() + (esView_ ? 1 : 0);
        canvas_->drawLine(x, p.y(), x, f.y());
    }
    col_ = {p.x(), p.y(), f.y(), p.y()};
    columnOpen_ = true;
    // The first step begins one pixel right of the starting point, while col_ keeps the true
    // column so that further points in it are still recognised.
    prevX_ = p.x() + 1;
    prevTop_ = p.y();
    prevBottom_ = f.y();
}

// Gathers the points that share a pixel column and draws once the column changes. After points at
// rows 40, 35 and 60 in column 100, a point at column 101 makes the step start from row 35, so
// narrow peaks survive even where many frequencies fall on one pixel.
void T3D::CurveTo(double X, double Y, double Z) {
    const QPoint p = Clamped(X, Y, Z);
    const QPoint f = Clamped(X, floorY_, Z);
    if (!columnOpen_) {
        BeginCurve(X, Y, Z);
        return;
    }
    if (p.x() == col_.X) {
        col_.Top = std::min(col_.Top, p.y());
        col_.Last = p.y();
        col_.Bottom = f.y();
        return;
    }
    // Settle the column: its curve y is the highest point that fell into it.
    prevTop_ = std::min(prevTop_, col_.Top);
    // Reached only right after BeginCurve, when the next point lands in the column that prevX_ was
    // advanced to. A curtain would have no width there, so a vertical line joins the two heights,
    // provided both ends are at or above the floor.
    if (p.x() == prevX_) {
        if (canvas_ && prevTop_ <= prevBottom_ && p.y() <= f.y() && canvas_->pen().style() != Qt::NoPen) {
            const QPen pen = canvas_->pen();
            canvas_->setPen(QPen(LineColor, pen.widthF()));
            canvas_->drawLine(prevX_, prevTop_, p.x(), p.y());
            canvas_->setPen(pen);
        }
    } else {
        ColumnStep(prevX_, prevTop_, prevBottom_, p.x(), p.y(), f.y());
    }
    prevX_ = p.x();
    prevTop_ = p.y();
    prevBottom_ = f.y();
    col_ = {p.x(), p.y(), f.y(), p.y()};
}

// Settles the last column, which no later point will do, and draws the closing edge to the floor
// with the caller's pen. Without an open column nothing is drawn, so callers may end a curve that
// never started.
void T3D::EndCurve() {
    if (columnOpen_) {
        prevTop_ = std::min(prevTop_, col_.Top);
        if (canvas_ && prevTop_ < prevBottom_) {
            const int x = prevX_ + (esView_ ? 0 : 1);
            canvas_->drawLine(x, prevTop_, x, prevBottom_);
        }
    }
    columnOpen_ = false;
}

// One step of a curve from the column (x0, t0, b0) to (x1, t1, b1): curve y and floor y in pixels. Where
// the curve passes through the floor the step is split at the crossing, and only the part above it is
// drawn.
void T3D::ColumnStep(int x0, int t0, int b0, int x1, int t1, int b1) {
    // Equality counts as above, so a curve lying exactly on the floor is still drawn as a line.
    const bool above0 = t0 <= b0;
    const bool above1 = t1 <= b1;
    if (above0 && above1) {
        Segment(x0, t0, b0, x1, t1, b1);
        return;
    }
    if (!above0 && !above1) return;
    // Crossing of the curve line with the floor line: t0 - b0 + u·((t1 - b1) - (t0 - b0)) = 0.
    const double d0 = t0 - b0, d1 = t1 - b1;
    // The divisor cannot be zero: one difference is at most 0 and the other is positive. From (10,
    // 50) to (14, 90) over a floor at row 60, d0 = -10 and d1 = 30 give u = 0.25, so the visible
    // part ends at column 11, row 60.
    const double u = d0 / (d0 - d1);
    const int xc = static_cast<int>(std::lround(x0 + u * (x1 - x0)));
    const int yc = static_cast<int>(std::lround(b0 + u * (b1 - b0)));
    if (above0)
        Segment(x0, t0, b0, xc, yc, yc);
    else
        Segment(xc, yc, yc, x1, t1, b1);
}

// Fills the curtain first and draws the curve over it, so the fill hides what was painted behind
// but not its own outline. The pen supplies only the width, while the colour comes from LineColor;
// a pen of style NoPen leaves the bare fill, which DrawIdealEnvelope relies on.
void T3D::Segment(int x0, int t0, int b0, int x1, int t1, int b1) {
    if (!canvas_) return;
    QPainter& p = *canvas_;
    const QPen pen = p.pen();
    if (FillCurtains && (t0 < b0 || t1 < b1)) {
        const QPoint quad[4] = {{x0, t0}, {x0, b0}, {x1, b1}, {x1, t1}};
        p.setPen(Qt::NoPen);
        p.setBrush(FillColor);
        p.drawConvexPolygon(quad, 4);
        p.setPen(pen);
    }
    if (pen.style() == Qt::NoPen) return;
    p.setPen(QPen(LineColor, pen.widthF()));
    p.drawLine(x0, t0, x1, t1);
    // The foot of the curtain is outlined only together with a fill, so a highlighted selection
    // shows just its curve.
    if (FillCurtains) p.drawLine(x0, b0, x1, b1);
    p.setPen(pen);
}

// --- data -------------------------------------------------------------------------------------------------

void T3D::Adopt(WaterfallResultPtr Result) {
    // Each kind of result has its own slot, so adopting one leaves the other in place. A null
    // result or another type changes nothing.
    if (!Result) return;
    if (Result->Type == kWaterfallCsd)
        csd_ = std::move(Result);
    else if (Result->Type == kWaterfallEnergyStorage)
        es_ = std::move(Result);
}

// H is the plot height returned by DrawFrame; LevelOffset is in dB, LevelShift in plot units. With
// floor 9, H = 90, 10 divisions of 5 dB, ZeroDivision 8 and no offsets, one dB is 1.8 units, so 0
// dB lies at 81 and -10 dB at 63.
double T3D::LevelToY(double DB, double H, double LevelOffset) const {
    const double perDB = H / (LevelDivisions * DBPerDivision);
    return DB * perDB + plotFloor_ + H * ZeroDivision / LevelDivisions + LevelOffset * perDB + LevelShift;
}

// Needs 0 < FreqMin < FreqMax, which DrawFrame enforces. Between 20 Hz and 20 kHz, 200 Hz lies a
// third of the way across on the logarithmic axis, but only about 0.9 % on the linear one.
double T3D::FreqToX(double F, bool Log) const {
    if (Log)
        return plotLeft_ + std::log10(F / FreqMin) * (plotRight_ - plotLeft_) / std::log10(FreqMax / FreqMin);
    return plotLeft_ + (F - FreqMin) * (plotRight_ - plotLeft_) / (FreqMax - FreqMin);
}

// --- the frame ----------------------------------------------------------------------------------------

double T3D::DrawFrame(QPainter& P, QSize BoxSize, const QString& Title, double Depth,
                      const QString& DepthUnit) {
    // Sizing comes first because it runs Layout, which also picks up changed angles; each pixel
    // position below depends on that scale.
    SetWidth(BoxSize.width() - 4);
    SetHeight(BoxSize.height() - 10);
    FillColor = CurtainColor;
    FillCurtains = true;
    // The window keeps these in range; a drawing must not divide by them all the same.
    LevelDivisions = std::max(LevelDivisions, 1);
    // The negated comparisons also catch NaN. The corrected values stay in the settings after the
    // drawing.
    if (!(DBPerDivision > 0.0)) DBPerDivision = 5.0;
    if (!(FreqMin > 0.0)) FreqMin = 20.0;
    if (!(FreqMax > FreqMin)) FreqMax = FreqMin * 2.0;

    P.setRenderHint(QPainter::Antialiasing, false);
    P.fillRect(QRect(QPoint(0, 0), BoxSize), Qt::white);
    QFont font = P.font();
    // Points at the screen's 96 dpi, given in pixels: a PDF or SVG painter of another resolution gets the
    // same proportions as the screen.
    font.setPixelSize(std::max(
        1, static_cast<int>(std::lround(std::round(FontBase * BoxSize.width() / 1406.0) * 96.0 / 72.0))));
    P.setFont(font);
    const QFontMetrics fm(font, P.device());
    P.setPen(QPen(FrameColor, 1));
    P.drawText((BoxSize.width() - fm.horizontalAdvance(Title)) / 2, 4 + fm.ascent(), Title);

    // Margins in plot units.
    const int w = fm.horizontalAdvance("000.00");
    const int h = fm.height();
    // Label room goes to the right for Azimuth of zero or more, otherwise to the left. With width
    // 1000 and w = 40 the sides are 0 and 95.3 in the first case, 4.4 and 99.7 in the second.
    const int m = Azimuth >= 0.0 ? 0 : w + 4;
    plotLeft_ = m * 100.0 / width_;
    plotRight_ = (width_ + m - w - 7) * 100.0 / width_;
    plotFloor_ = (h + 4) * 100.0 / height_;
    // Fit the labels right of the back right corner: move the sides towards the middle by the factor at
    // which the room would become zero (through the rooms at 1 and at 1/2).
    auto roomRight = [&](double right) {
        return width_ - PointToScreen(right, plotFloor_, 99.0).x() - w - 2.0;
    };
    const double r1 = roomRight(plotRight_);
    if (!(r1 > 0.0)) {
        const double r2 = roomRight((plotRight_ - 50.0) * 0.5 + 50.0);
        // Room grows linearly as the sides move in, apart from pixel rounding. With r1 = -10 and
        // r2 = 190, v = 1 - 0.5 * 10 / 200 = 0.975. If halving gains nothing, or the factor would
        // be smaller still, 0.2 keeps the plot from collapsing.
        const double v = r2 > r1 ? std::clamp(1.0 - 0.5 * r1 / (r1 - r2), 0.2, 1.0) : 0.2;
        plotLeft_ = (plotLeft_ - 50.0) * v + 50.0;
        plotRight_ = (plotRight_ - 50.0) * v + 50.0;
    }
    auto roomBelow = [&](double floor) {
        return height_ - PointToScreen(plotLeft_, floor, 0.0).y() - h - 4.0;
    };
    // Follows the horizontal fit because it measures at the final plotLeft_. Only the floor moves
    // here; the top stays at 99.
    const double b1 = roomBelow(plotFloor_);
    if (!(b1 > 0.0)) {
        const double b2 = roomBelow((plotFloor_ - 50.0) * 0.5 + 50.0);
        const double v = b2 > b1 ? std::clamp(1.0 - 0.5 * b1 / (b1 - b2), 0.2, 1.0) : 0.2;
        plotFloor_ = (plotFloor_ - 50.0) * v + 50.0;
    }
    // Plot height from the final floor to the top, returned so that the curves use the same level
    // scale as the grid.
    const double H = 99.0 - plotFloor_;
    const double L = plotLeft_, R = plotRight_, F = plotFloor_;

    // Axis pixel ends and lines (for the look-ups and hit tests).
    const QPoint fMin = PointToScreen(L, F, 0.0), fMax = PointToScreen(R, F, 0.0);
    // The look-ups work from these stored pixel positions. The axis lines run 15 pixels below the
    // front edge and 15 pixels left of the right edge.
    freqMinX_ = fMin.x();
    freqMaxX_ = fMax.x();
    freqMinY_ = fMin.y() + 15;
    freqMaxY_ = fMax.y() + 15;
    const QPoint dFront = PointToScreen(R, F, 0.0), dBack = PointToScreen(R, F, 99.0);
    depthX_ = dFront.x() - 15;
    depthFrontY_ = dFront.y();
    depthBackY_ = dBack.y();
    auto lineThrough = [](QPoint a, QPoint b) {
        AxisLine l;
        // Two points in one column would divide by zero, so Slope then keeps its default.
        if (b.x() != a.x()) l.Slope = double(b.y() - a.y()) / (b.x() - a.x());
        l.Intercept = a.y() - l.Slope * a.x();
        return l;
    };
    freqLine_ = lineThrough({freqMinX_, freqMinY_}, {freqMaxX_, freqMaxY_});
    depthLine_ = lineThrough({dFront.x() - 15, dFront.y()}, {dBack.x() - 15, dBack.y()});
    // Kept apart from FreqMin and FreqMax, so that FrequencyAt still matches the picture if the
    // settings change before the next drawing.
    drawnFreqMin_ = FreqMin;
    drawnFreqMax_ = FreqMax;

    // Walls.
    const double side = Azimuth >= 0.0 ? L : R;
    auto wall = [&](const QColor& fill, std::initializer_list<std::array<double, 3>> corners) {
        QPolygon poly;
        for (const auto& c : corners) poly << Clamped(c[0], c[1], c[2]);
        P.setBrush(fill);
        P.setPen(QPen(FrameColor, 1));
        P.drawPolygon(poly);
    };
    // Walls go down before grid and curves, since their fills cover whatever lies beneath. The
    // side wall stands on the left for Azimuth of zero or more, otherwise on the right.
    wall(FloorColor, {{L, F, 0}, {R, F, 0}, {R, F, 99}, {L, F, 99}});
    wall(BackWallColor, {{L, F, 99}, {R, F, 99}, {R, 99, 99}, {L, 99, 99}});
    wall(SideWallColor, {{side, F, 0}, {side, F, 99}, {side, 99, 99}, {side, 99, 0}});
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(FrameColor, 1));

    // Frequency limits under the front corners.
    // Centred under its point, but kept inside the box (the corner labels would lose their ends).
    auto textUnder = [&](QPoint at, const QString& text) {
        const int tw = fm.horizontalAdvance(text);
        // The inner max keeps the clamp's upper bound from dropping below 0, which std::clamp does
        // not allow; text wider than the box starts at its left edge.
        const int x = std::clamp(at.x() - tw / 2, 0, std::max(0, BoxSize.width() - tw));
        P.drawText(x, at.y() + 3 + fm.ascent(), text);
    };
    const QString minLabel = SI(FreqMin) + "Hz", maxLabel = SI(FreqMax) + "Hz";
    // Five units below the floor is where the frequency ticks end, so the labels sit under them.
    const QPoint minAt = PointToScreen(L, F - 5.0, 0.0), maxAt = PointToScreen(R, F - 5.0, 0.0);
    textUnder(minAt, minLabel);
    textUnder(maxAt, maxLabel);

    // Level grid.
    const QStringList levels = LevelLabels();
    for (int r = 1; r <= LevelDivisions; ++r) {
        const double y = F + r * H / LevelDivisions;
        // Inner lines reach one unit past the back wall as ticks for their labels; the top line
        // stops at the edge.
        const double right = r == LevelDivisions ? R : R + 1.0;
        Line3D(L, y, 99, right, y, 99);
        Line3D(side, y, 99, side, y, 0);
        const QPoint end = PointToScreen(right, y, 99);
        // LevelLabels returns one entry per division, so this index stays in range.
        const QString label = levels[r - 1];
        // The baseline is placed so that the text box stands on the grid line instead of being cut
        // by it.
        P.drawText(end.x() + 2, end.y() - fm.height() + fm.ascent(), label);
    }

    // Side wall edges, back floor edge and the depth axis.
    Line3D(side, 99, 99, side, 99, 0);
    Line3D(side, F, 0, side, 99, 0);
    Line3D(L, F, 99, R + 1.0, F, 99);
    const QPoint backRight = PointToScreen(R, F, 99);
    // Depth counts from the back, so zero belongs to the back corner.
    P.drawText(backRight.x(), backRight.y() + 3 + fm.ascent(), "0" + DepthUnit);
    if (Depth > 0.0 && std::isfinite(Depth)) {
        const double s = AxisStep125(9, Depth);
        // The tiny tolerance keeps the last line when rounding pushes it past the end: with a step
        // of 0.1 and Depth 0.3, 3 * 0.1 comes out slightly above 0.3. A step that is not positive
        // ends the loop at once.
        for (int r = 1; r <= 9 && r * s <= Depth * (1.0 + 1e-12) && s > 0.0; ++r) {
            const double z = 100.0 - r * s / Depth * 100.0;
            const QString label = SI(r * s);
            if (Azimuth >= 0.0) {
                // Right of the grid line's end (it reaches one unit past the edge), so that the line
                // does not cross the label.
                const QPoint at = PointToScreen(R + 1.0, F, z);
                P.drawText(at.x() + 2, at.y() + fm.ascent() / 2, label);
            } else {
                const QPoint at = PointToScreen(L, F, z);
                P.drawText(at.x() - 2 - fm.horizontalAdvance(label), at.y() + fm.ascent() / 2, label);
            }
            Line3D(R + 1.0, F, z, L, F, z);
            Line3D(side, F, z, side, 104, z);
        }
    }

    // Frequency grid: the two edges, then (logarithmic axis) every digit of every decade.
    for (const double x : {L, R}) {
        Line3D(x, 104, 99, x, F, 99);
        Line3D(x, F, 0, x, F - 5.0, 0);
    }
    if (LogFrequency) {
        double D = 1.0;
        double f = TruncToOneDigit(D, FreqMin);
        // Right end of the last label drawn, starting with the lower limit's. An inner label
        // appears only with more than 4 pixels free on both sides, so the two limit labels have
        // priority.
        int prevRight = minAt.x() + fm.horizontalAdvance(minLabel) / 2;
        const int maxLeft = maxAt.x() - fm.horizontalAdvance(maxLabel) / 2;
        // The bound ends the loop even if f should stop growing.
        for (int guard = 0; guard < 1000; ++guard) {
            const double x = FreqToX(f, true);
            if (!(x < R)) break;
            // Truncating FreqMin can give a start at or left of the plot edge; such values are
            // stepped over without a line.
            if (x > L) {
                Line3D(x, 104, 99, x, F, 99);
                Line3D(x, F, 99, x, F, 0);
                Line3D(x, F, 0, x, F - 5.0, 0);
                // Rounding to whole hertz removes the small errors that repeated adding of D can
                // leave, so the exact comparison below can succeed.
                const double rounded = std::round(f);
                if (rounded == RoundTo125(f)) {
                    const QString label = SI(rounded) + "Hz";
                    const QPoint at = PointToScreen(x, F - 5.0, 0.0);
                    const int half = fm.horizontalAdvance(label) / 2;
                    if (at.x() - half > prevRight + 4 && at.x() + half < maxLeft - 4) {
                        textUnder(at, label);
                        prevRight = at.x() + half;
                    }
                }
            }
            f = TruncToOneDigit(D, f + D);
        }
    }
    return H;
}

// Uses the same zero as LevelToY. With 10 divisions of 5 dB and ZeroDivision 8 the values run from
// -35 at the first line through 0 at the eighth to 5 at the ninth; the top line carries ZeroLabel
// instead of a number.
QStringList T3D::LevelLabels() const {
    QStringList labels;
    for (int r = 1; r <= LevelDivisions; ++r)
        labels << (r == LevelDivisions ? ZeroLabel : SI((r - ZeroDivision) * DBPerDivision));
    return labels;
}

// Rings the point and repeats its height as a 5 pixel tick on the right edge of the back wall,
// where it can be read against the level labels. Leaves the painter with the red pen.
void T3D::MarkPoint(QPainter& P, double X, double Y, double Z) {
    const QPoint c = Clamped(X, Y, Z);
    P.setPen(QPen(kRed, 1));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(c, 3, 3);
    const QPoint level = Clamped(plotRight_, Y, 99.0);
    P.drawLine(level.x(), level.y(), level.x() + 5, level.y());
}

// --- cumulative spectral decay ----------------------------------------------------------------------

void T3D::DrawCsdSlice(const WaterfallResult& R, std::size_t k, std::size_t first, double H) {
    // Needs the canvas that DrawingScope set, and a positive TimeSpan, which DrawCSD checks.
    QPainter& P = *canvas_;
    const DataArray& slice = R.CSDSlices[k];
    // Time 0 lies at the back and TimeSpan at the front: 0.002 of 0.004 s gives z = 49.5.
    const double z = 99.0 - R.SliceTimes[k] * 99.0 / TimeSpan;
    // The shortest of the three lengths bounds the index. A negative FreqCount is raised to 0
    // first, since the cast would turn it into a huge number.
    const std::size_t count =
        std::min({static_cast<std::size_t>(std::max(R.FreqCount, 0)), R.Freqs.size(), slice.size()});
    const QColor line = LineColor;
    const qreal width = P.pen().widthF();
    bool started = false;
    for (std::size_t i = first; i < count; ++i) {
        const double x = FreqToX(R.Freqs[i], LogFrequency);
        const double y = LevelToY(slice[i], H, R.LevelOffset);
        if (!started) {
            // Leading points outside the box or not above the floor are skipped, so the coloured
            // edge stands where the slice first becomes visible. After that, dips below the floor
            // are left to ColumnStep.
            if (x > plotLeft_ && y > plotFloor_ && x < plotRight_) {
                P.setPen(QPen(StartEdgeColor, width));
                BeginCurve(x, y, z);
                P.setPen(QPen(line, width));
                started = true;
            }
            continue;
        }
        // Frequencies ascend, so no later point can come back inside the plot.
        if (x >= plotRight_) break;
        CurveTo(x, y, z);
    }
    P.setPen(QPen(EndEdgeColor, width));
    EndCurve();
    P.setPen(QPen(line, width));
}

// The scope is the first statement, so each return below restores painter and colours. The frame
// is drawn even without data.
void T3D::DrawCSD(QPainter& Painter, QSize BoxSize, const WaterfallSelection& Selection) {
    DrawingScope scope(*this, Painter);
    esView_ = false;
    const WaterfallResultPtr data = csd_; // the adopted result, held for the whole drawing
    QString title = "Cumulative Spectral Decay";
    if (data && data->Settings.EQFlat) title += " (EQ)";
    const double H = DrawFrame(Painter, BoxSize, title, TimeSpan, "sec");
    drawn_ = Picture::Csd;
    drawnDepth_ = TimeSpan;
    if (!data || !(TimeSpan > 0.0)) return;
    const WaterfallResult& R = *data;

    Painter.setPen(QPen(LineColor, 2));
    SetPlotBox(plotLeft_, plotRight_, plotFloor_);
    const std::size_t freqs = std::min(static_cast<std::size_t>(std::max(R.FreqCount, 0)), R.Freqs.size());
    // The binary search needs Freqs in ascending order. If none reaches FreqMin, only the frame
    // remains.
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(R.Freqs.begin(), R.Freqs.begin() + freqs, FreqMin) - R.Freqs.begin());
    if (first >= freqs) return;
    const std::size_t slices = std::min(
        {static_cast<std::size_t>(std::max(R.SliceCount, 0)), R.SliceTimes.size(), R.CSDSlices.size()});
    // Slices are drawn from back to front, each curtain covering parts of those behind it. The
    // loop ends at the first slice later than TimeSpan, so the times have to ascend.
    for (std::size_t k = 0; k < slices && R.SliceTimes[k] <= TimeSpan; ++k) DrawCsdSlice(R, k, first, H);

    // Selection: the slice again, without curtain, and the marks.
    if (!Selection.SliceSelected || Selection.SelectedSliceIndex < 0 ||
        static_cast<std::size_t>(Selection.SelectedSliceIndex) >= slices)
        return;
    const std::size_t k = static_cast<std::size_t>(Selection.SelectedSliceIndex);
    // Repeated after the other slices, so nearer curtains cannot hide it, and without a fill, so
    // it hides none of them.
    FillCurtains = false;
    LineColor = HighlightColor;
    Painter.setPen(QPen(LineColor, 3));
    const double z = 99.0 - R.SliceTimes[k] * 99.0 / TimeSpan;
    if (R.SliceTimes[k] <= TimeSpan) DrawCsdSlice(R, k, first, H);
    Painter.setPen(QPen(kRed, 1));
    const QPoint tick = PointToScreen(plotRight_, plotFloor_, z);
    Painter.drawLine(tick.x(), tick.y(), tick.x() + 5, tick.y());
    const int fi = Selection.SelectedFreqIndex;
    if (Selection.FreqSelected && fi >= 0 && static_cast<std::size_t>(fi) < freqs &&
        static_cast<std::size_t>(fi) < R.CSDSlices[k].size()) {
        const double x = FreqToX(R.Freqs[fi], LogFrequency);
        const QPoint under = PointToScreen(x, plotFloor_, 0.0);
        Painter.drawLine(under.x(), under.y(), under.x(), under.y() + 5);
        const double y = LevelToY(R.CSDSlices[k][fi], H, R.LevelOffset);
        // A level below the floor has no visible curve point, so it gets no ring.
        if (y >= floorY_) MarkPoint(Painter, x, y, z);
    }
}

// --- toneburst energy storage -----------------------------------------------------------------------

void T3D::DrawEsCurve(const WaterfallResult& R, std::size_t i, double H) {
    // Here x is fixed and the curve runs in depth: cycle 0 at the back, later cycles towards the
    // viewer.
    QPainter& P = *canvas_;
    const std::vector<CyclePoint>& curve = R.ESSlices[i];
    const double x = FreqToX(R.ESFreqs[i], true);
    const QColor line = LineColor;
    const qreal width = P.pen().widthF();
    bool started = false;
    for (const CyclePoint& c : curve) {
        const double z = 99.0 - c.Cycles * 99.0 / Cycles;
        // Reaching the front edge ends the curve, which relies on cycles in ascending order.
        if (z <= 0.0) break;
        const double y = LevelToY(c.DB, H, R.LevelOffset);
        if (!started) {
            P.setPen(QPen(StartEdgeColor, width));
            BeginCurve(x, y, z);
            P.setPen(QPen(line, width));
            started = true;
        } else {
            CurveTo(x, y, z);
        }
    }
    P.setPen(QPen(EndEdgeColor, width));
    EndCurve();
    P.setPen(QPen(line, width));
}

// Fills the shape of an ideal burst over the measured curve just drawn at the same frequency:
// measured points up to the peak, then a raised-cosine fall. Measured energy above that shape
// stays visible over it.
void T3D::DrawIdealEnvelope(const WaterfallResult& R, std::size_t i, double H) {
    const std::vector<CyclePoint>& curve = R.ESSlices[i];
    if (curve.empty()) return;
    std::size_t p = 0;
    double peak = -1000.0;
    for (std::size_t t = 0; t < curve.size(); ++t)
        if (curve[t].DB > peak) {
            peak = curve[t].DB;
            p = t;
        }
    // Half the peak amplitude, as the cosine term below runs from 2 to 0. A 0 dB peak gives a =
    // 0.5, so the amplitude falls from 1 through 0.5 halfway to 0 at the end.
    const double a = std::sqrt(std::pow(10.0, peak / 10.0)) / 2.0;
    // The envelope starts at the peak's own cycle value (equal to 0.2·p while no sample was skipped).
    const double c0 = curve[p].Cycles;
    const double c1 = R.ComputedBurstCycles / 2.0 + c0;
    const double x = FreqToX(R.ESFreqs[i], true);
    QPainter& P = *canvas_;
    const QPen saved = P.pen();
    // Without a pen the edges and outlines vanish and only the fill remains. The fill colour and
    // the pen are put back at the end, before the next measured curve.
    P.setPen(Qt::NoPen);
    FillColor = IdealColor;
    bool started = false;
    // Adds one point and reports false at the front edge, which stops both loops below.
    auto point = [&](double cycles, double db) {
        const double z = 99.0 - cycles * 99.0 / Cycles;
        if (z <= 0.0) return false;
        const double y = LevelToY(db, H, R.LevelOffset);
        if (!started) {
            BeginCurve(x, y, z);
            started = true;
        } else {
            CurveTo(x, y, z);
        }
        return true;
    };
    bool inside = true;
    for (std::size_t t = 0; t < p && inside; ++t) inside = point(curve[t].Cycles, curve[t].DB);
    // Steps are at most about 0.1 cycle, with at least 8: a 6.5 cycle burst falls over 3.25 cycles
    // and gets 33 steps.
    const int steps = std::max(8, static_cast<int>(std::ceil((c1 - c0) / 0.1)));
    for (int s = 0; s <= steps && inside; ++s) {
        const double c = c0 + (c1 - c0) * s / steps;
        const double phi = std::numbers::pi * s / steps;
        inside = point(c, AmplitudeToDB((std::cos(phi) + 1.0) * a));
    }
    EndCurve();
    FillColor = CurtainColor;
    P.setPen(saved);
}

void T3D::DrawEnergyStorage(QPainter& Painter, QSize BoxSize, const WaterfallSelection& Selection) {
    DrawingScope scope(*this, Painter);
    esView_ = true;
    const WaterfallResultPtr data = es_;
    // Frequencies and curves share one index, so their counts have to match.
    const bool valid = data && data->ESFreqs.size() > 1 && data->ESSlices.size() == data->ESFreqs.size();
    if (!valid) {
        Painter.fillRect(QRect(QPoint(0, 0), BoxSize), Qt::white);
        drawn_ = Picture::None;
        return;
    }
    const WaterfallResult& R = *data;
    QString title = QString("Toneburst Energy Storage, %1 cycles").arg(R.ComputedBurstCycles);
    if (R.Settings.EQFlat) title += R.Settings.ESInverseF ? " (EQ 1/f)" : " (EQ)";
    // Cycles divides each depth position, so zero, negative or infinite values give a frame
    // without depth lines or curves.
    const bool depth = Cycles > 0.0 && std::isfinite(Cycles);
    const double H = DrawFrame(Painter, BoxSize, title, depth ? Cycles : 0.0, "cyc");
    drawn_ = Picture::EnergyStorage;
    drawnDepth_ = depth ? Cycles : 0.0;
    if (!depth) return; // no depth range: the frame only

    Painter.setPen(QPen(LineColor, 2));
    SetPlotBox(plotLeft_, plotRight_, plotFloor_);
    const DataArray& f = R.ESFreqs;
    const std::size_t first =
        static_cast<std::size_t>(std::lower_bound(f.begin(), f.end(), FreqMin) - f.begin());
    std::size_t last = static_cast<std::size_t>(std::lower_bound(f.begin(), f.end(), FreqMax) - f.begin());
    // The search returns the size when all frequencies lie below FreqMax; the cap keeps the
    // inclusive loop inside the vector.
    last = std::min(last, f.size() - 1);
    for (std::size_t i = first; i <= last && first < f.size(); ++i) {
        DrawEsCurve(R, i, H);
        DrawIdealEnvelope(R, i, H);
    }

    const int fi = Selection.SelectedFreqIndex;
    if (!Selection.FreqSelected || fi < 0 || static_cast<std::size_t>(fi) >= f.size()) return;
    FillCurtains = false;
    LineColor = HighlightColor;
    Painter.setPen(QPen(LineColor, 3));
    // Drawn after all curves and envelopes so that nothing covers it; it gets no ideal envelope.
    DrawEsCurve(R, static_cast<std::size_t>(fi), H);
    const double x = FreqToX(f[fi], true);
    Painter.setPen(QPen(kRed, 1));
    const QPoint under = PointToScreen(x, plotFloor_, 0.0);
    Painter.drawLine(under.x(), under.y(), under.x(), under.y() + 5);
    const std::vector<CyclePoint>& curve = R.ESSlices[fi];
    const int ci = Selection.SelectedCyclesIndex;
    if (!Selection.CyclesSelected || ci < 0 || static_cast<std::size_t>(ci) >= curve.size()) return;
    const double z = 99.0 - curve[ci].Cycles * 99.0 / Cycles;
    const QPoint tick = PointToScreen(plotRight_, plotFloor_, z);
    Painter.drawLine(tick.x(), tick.y(), tick.x() + 5, tick.y());
    const double y = LevelToY(curve[ci].DB, H, R.LevelOffset);
    // The ring needs a visible point: not below the floor, and short of the front edge, where
    // DrawEsCurve stops.
    if (y >= floorY_ && z > 0.0) MarkPoint(Painter, x, y, z);
}

// --- look-ups -------------------------------------------------------------------------------------------

AxisLookUp T3D::TimeAt(int PixelY) const {
    // Returns the slice nearest to the cursor, the first of equals. With the back at row 200, the
    // front at row 600 and TimeSpan 0.004, row 300 means 0.001 s.
    const WaterfallResultPtr data = csd_;
    if (!data || data->SliceTimes.empty() || depthFrontY_ == depthBackY_ || !(TimeSpan > 0.0)) return {};
    const double t = (PixelY - depthBackY_) / (double(depthFrontY_ - depthBackY_) / TimeSpan);
    AxisLookUp best;
    double distance = 1e9;
    for (std::size_t k = 0; k < data->SliceTimes.size(); ++k)
        if (std::fabs(data->SliceTimes[k] - t) < distance) {
            distance = std::fabs(data->SliceTimes[k] - t);
            best = {data->SliceTimes[k], static_cast<int>(k)};
        }
    return best;
}

AxisLookUp T3D::CyclesAt(int PixelY, int FreqIndex) const {
    const WaterfallResultPtr data = es_;
    if (!data || FreqIndex < 0 || static_cast<std::size_t>(FreqIndex) >= data->ESSlices.size() ||
        depthFrontY_ == depthBackY_ || !(Cycles > 0.0))
        return {};
    // Works like TimeAt, along one frequency's curve. If the curve ends at 20 cycles, a cursor at
    // 25 still finds that last point (0.7 * 25 = 17.5), while one at 30 (0.7 * 30 = 21) returns 30
    // with index -1, meaning no data point.
    const std::vector<CyclePoint>& curve = data->ESSlices[FreqIndex];
    if (curve.empty()) return {};
    const double c = (PixelY - depthBackY_) / (double(depthFrontY_ - depthBackY_) / Cycles);
    AxisLookUp best;
    double distance = 1e9;
    for (std::size_t t = 0; t < curve.size(); ++t)
        if (std::fabs(curve[t].Cycles - c) < distance) {
            distance = std::fabs(curve[t].Cycles - c);
            best = {curve[t].Cycles, static_cast<int>(t)};
        }
    // Far beyond the curve's data: the cursor's own value (a cursor at cycle 0 still finds point 0).
    if (c > 0.0 && 0.7 * c >= best.Value) return {c, -1};
    return best;
}

AxisLookUp T3D::FrequencyAt(int PixelX) const {
    // The last drawing decides which result is searched, so the index returned belongs to the
    // picture shown.
    const WaterfallResultPtr data = drawn_ == Picture::EnergyStorage ? es_ : csd_;
    if (!data || freqMaxX_ == freqMinX_) return {};
    const DataArray& freqs = drawn_ == Picture::EnergyStorage ? data->ESFreqs : data->Freqs;
    if (freqs.empty()) return {};
    // Pixels per decade. With ends at 100 and 700 for 20 Hz to 20 kHz this is 200, so pixel 300
    // means 200 Hz. The nearest entry is then chosen by its distance in hertz.
    const double perDecade = (freqMaxX_ - freqMinX_) / std::log10(drawnFreqMax_ / drawnFreqMin_);
    const double f = drawnFreqMin_ * std::pow(10.0, (PixelX - freqMinX_) / perDecade);
    AxisLookUp best{drawnFreqMin_, 0};
    double distance = 1e30;
    for (std::size_t i = 0; i < freqs.size(); ++i)
        if (std::fabs(freqs[i] - f) < distance) {
            distance = std::fabs(freqs[i] - f);
            best = {freqs[i], static_cast<int>(i)};
        }
    return best;
}

} // namespace kel
