#pragma once
// A solid two-pixel polyline on whole pixels, drawn as the chart draws it (three one-pixel polylines
// shifted by (-1, -1), (0, -1) and (-1, 0)) but with one pass of Qt's line drawing instead of three:
// the one-pixel line is drawn once into a scratch picture, read back column by column, and the
// union of its three shifted copies is filled as vertical runs of pixels. A dense curve decimated
// to per-column spans costs a third of the line drawing that way, and the runs fill fast.

#include <QImage>
#include <QRect>

#include <vector>

class QPainter;
class QPen;
class QPointF;

namespace kel {

class TwoPixelLine {
public:
    // Draws the polyline of n points with the one-pixel pen thin, three times shifted as above, on
    // p's current transform. Returns false, having drawn nothing, where the pixels could come out
    // otherwise than from the three shifted polylines: not a raster target, a transform other than
    // a shift, a colour that is not opaque, blending other than plain source-over, or a point so
    // near the target's edge (or beyond it) that Qt would clip the line before drawing it.
    bool Draw(QPainter& p, const QPen& thin, const QPointF* points, int n);

private:
    QImage scratch_;                // transparent between calls
    std::vector<int> top_, bottom_; // per column: the rows that may hold the line
    std::vector<QRect> rects_;
};

} // namespace kel
