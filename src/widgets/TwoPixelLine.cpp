#include "widgets/TwoPixelLine.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kel {

namespace {

double Manhattan(const QPointF& a, const QPointF& b) {
    return std::fabs(a.x() - b.x()) + std::fabs(a.y() - b.y());
}

} // namespace

bool TwoPixelLine::Draw(QPainter& p, const QPen& thin, const QPointF* points, int n) {
    // Qt hands polylines of more points than this to another stroker.
    if (n < 2 || n > 0xffff) return false;
    if (thin.style() != Qt::SolidLine || thin.widthF() != 0 || thin.brush().style() != Qt::SolidPattern ||
        thin.color().alpha() != 255)
        return false;
    // Every shifted copy paints the same opaque colour, so overlaps between them (and between the
    // runs filled below) change nothing; with any blending but plain source-over they would.
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0 ||
        p.testRenderHint(QPainter::Antialiasing))
        return false;
    QPaintEngine* engine = p.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || engine->paintDevice() == nullptr)
        return false;
    const QPaintDevice& device = *engine->paintDevice();
    if (device.devicePixelRatio() != 1.0) return false;
    const QTransform t = p.deviceTransform();
    const QTransform world = p.worldTransform();
    if (t.type() > QTransform::TxTranslate || world.type() > QTransform::TxTranslate) return false;
    // The device's offset of the painter's coordinates (a widget inside its window): whole pixels.
    const double offX = t.dx() - world.dx(), offY = t.dy() - world.dy();
    if (offX != std::round(offX) || offY != std::round(offY)) return false;
    const int w = device.width(), h = device.height();
    if (w < 8 || h < 8) return false;

    // Qt's line drawing is the same in every place, shifted by whole pixels, as long as it neither
    // clips a line against the device's edge nor meets negative coordinates (every point of every
    // shifted copy stays a pixel inside the device) and the copies' coordinates agree where Qt
    // looks at them: in its steps of 1/64 pixel, and in whether a segment is a pixel long.
    const double dx = t.dx(), dy = t.dy();
    const int ox = int(offX), oy = int(offY);
    bool rounded = false; // adding a shift rounded somewhere
    for (int i = 0; i < n; ++i) {
        const double px = points[i].x(), py = points[i].y();
        const double xa = px + dx, xb = px + (dx - 1), ya = py + (dy - 1), yc = py + dy;
        if (!(xa >= 2 && xa <= w - 2 && yc >= 2 && yc <= h - 2)) return false;
        if (xb != xa - 1 || yc != ya + 1) {
            if (int(xb * 64.) != int(xa * 64.) - 64 || int(yc * 64.) != int(ya * 64.) + 64) return false;
            rounded = true;
        }
    }

    if (scratch_.width() < w || scratch_.height() < h) {
        scratch_ = QImage(std::max(w, scratch_.width()), std::max(h, scratch_.height()),
                          QImage::Format_ARGB32_Premultiplied);
        if (scratch_.isNull()) return false;
        scratch_.fill(0);
        top_.assign(std::size_t(scratch_.width()), INT_MAX);
        bottom_.assign(std::size_t(scratch_.width()), INT_MIN);
    }

    // The rows each column may hold: around every segment Qt can have drawn, with room for its
    // rounding, the half-pixel caps and the pixel it adds against gaps (two and a half steps along
    // the segment's main direction, the same times the slope across it).
    const double sx0 = dx, sy0 = dy - 1;
    int firstCol = INT_MAX, lastCol = INT_MIN;
    auto unmark = [&]() {
        if (firstCol > lastCol) return;
        std::fill(top_.begin() + firstCol, top_.begin() + lastCol + 1, INT_MAX);
        std::fill(bottom_.begin() + firstCol, bottom_.begin() + lastCol + 1, INT_MIN);
    };
    auto mark = [&](const QPointF& a, const QPointF& b) {
        double x1 = a.x() + sx0, y1 = a.y() + sy0, x2 = b.x() + sx0, y2 = b.y() + sy0;
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const double ax = x2 - x1, ay = std::fabs(y2 - y1);
        const double tx = 0.1 + 2.5 * std::min(1.0, (ax + 0.05) / std::max(ay - 0.05, 1.0 / 64));
        const double ty = 0.1 + 2.5 * std::min(1.0, (ay + 0.05) / std::max(ax - 0.05, 1.0 / 64));
        // Coordinates here are above -1, so truncation floors wherever the result is kept.
        const int c0 = std::max(0, int(x1 - tx));
        const int c1 = std::min(w - 1, int(x2 + tx));
        firstCol = std::min(firstCol, c0);
        lastCol = std::max(lastCol, c1);
        const double slope = ax > 0 ? (y2 - y1) / ax : 0;
        for (int c = c0; c <= c1; ++c) {
            const double ya = ax > 0 ? y1 + (std::clamp(c - tx, x1, x2) - x1) * slope : y1;
            const double yb = ax > 0 ? y1 + (std::clamp(c + 1 + tx, x1, x2) - x1) * slope : y2;
            const int r0 = std::max(0, int(std::min(ya, yb) - ty));
            const int r1 = std::min(h - 1, int(std::max(ya, yb) + ty));
            top_[std::size_t(c)] = std::min(top_[std::size_t(c)], r0);
            bottom_[std::size_t(c)] = std::max(bottom_[std::size_t(c)], r1);
        }
    };
    // Where a shift rounded, a segment a hair's breadth from a pixel long could be one in one copy
    // and not in another.
    auto unsure = [&](const QPointF& a, const QPointF& b) {
        return rounded && std::fabs(Manhattan(a, b) - 1) < 1e-6;
    };
    for (int i = 0; i + 1 < n; ++i) {
        if (unsure(points[i], points[i + 1])) {
            unmark();
            return false;
        }
        mark(points[i], points[i + 1]);
        // After a segment of less than a pixel that drew nothing, Qt starts the next one where that
        // one started: any earlier point less than a pixel away may be where it starts.
        for (int j = i - 1; j >= 0 && Manhattan(points[j], points[i]) < 2; --j) {
            if (i - j > 64 || unsure(points[j], points[i + 1])) {
                // A crowd of points on a few pixels, or a doubtful length: left to Qt.
                unmark();
                return false;
            }
            if (Manhattan(points[j], points[i]) < 1) mark(points[j], points[i + 1]);
        }
    }

    // The copy shifted by (0, -1), drawn exactly as on the target (the same transform, pen and
    // points); the other two copies are this one moved left, and moved left and down.
    {
        QPainter sp(&scratch_);
        // A rectangular clip lets Qt write the pixels straight away, as it does on the chart's plot.
        sp.setClipRect(QRect(0, 0, w, h));
        sp.setTransform(t);
        sp.translate(0, -1);
        QPen white(thin);
        white.setColor(Qt::white);
        sp.setPen(white);
        sp.drawPolyline(points, n);
    }

    // Read each column's runs back (clearing them) and fill the three copies: a run of rows a..b in
    // column c is in the target at c (shifted by (0, -1) already) and at c - 1 from a to b + 1.
    // Device coordinates from here on; the painter's without its transform are these less the offset.
    p.save();
    p.setWorldTransform(QTransform());
    const QRect deviceRect(0, 0, w, h);
    // Where the target is a picture of 32-bit pixels under one clip rectangle, the runs are written
    // into it directly (Qt fills a run of one pixel's width a row at a time, at several times the cost).
    QImage* image =
        device.devType() == QInternal::Image ? static_cast<QImage*>(engine->paintDevice()) : nullptr;
    QRect clip = deviceRect;
    if (image != nullptr &&
        (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32)) {
        QRegion region(deviceRect);
        if (p.hasClipping()) region &= p.clipRegion().translated(ox, oy);
        const QRegion system = engine->systemClip();
        if (!system.isEmpty()) region &= system;
        if (region.rectCount() <= 1)
            clip = region.boundingRect();
        else
            image = nullptr;
    } else {
        image = nullptr;
    }
    const quint32 pixel = thin.color().rgba64().toArgb32();
    uchar* const target = image != nullptr ? const_cast<uchar*>(image->constBits()) : nullptr;
    const qsizetype targetStride = image != nullptr ? image->bytesPerLine() : 0;
    // A run of rows a..b in column c: there, and one column left from a to b + 1 (both columns in
    // one pass down the rows, as they mostly share their memory).
    auto fill = [&](int c, int a, int b) {
        const bool here = c >= clip.left() && c <= clip.right();
        const bool left = c - 1 >= clip.left() && c - 1 <= clip.right();
        const int r0 = std::max(a, clip.top()), r1 = std::min(b, clip.bottom());
        quint32* at = reinterpret_cast<quint32*>(target + qsizetype(r0) * targetStride) + c;
        const qsizetype step = targetStride / 4;
        if (here && left) {
            // Both pixels of a row with one store.
            const quint64 pair = quint64(pixel) << 32 | pixel;
            for (int r = r0; r <= r1; ++r, at += step) std::memcpy(at - 1, &pair, sizeof pair);
        } else if (here || left) {
            const int k = here ? 0 : -1;
            for (int r = r0; r <= r1; ++r, at += step) at[k] = pixel;
        }
        if (left && b + 1 >= clip.top() && b + 1 <= clip.bottom())
            reinterpret_cast<quint32*>(target + qsizetype(b + 1) * targetStride)[c - 1] = pixel;
    };

    rects_.clear();
    const int stride = int(scratch_.bytesPerLine() / 4);
    quint32* bits = reinterpret_cast<quint32*>(scratch_.bits());
    for (int c = firstCol; c <= lastCol; ++c) {
        int& r0 = top_[std::size_t(c)];
        int& r1 = bottom_[std::size_t(c)];
        // Down the column: past the clear pixels, then along a run (clearing it), and so on.
        int r = r0;
        quint32* at = r <= r1 ? bits + c + std::ptrdiff_t(r) * stride : nullptr;
        while (r <= r1) {
            if (*at == 0) {
                ++r;
                at += stride;
                continue;
            }
            const int runStart = r;
            do {
                *at = 0;
                ++r;
                at += stride;
            } while (r <= r1 && *at != 0);
            if (target != nullptr) {
                fill(c, runStart, r - 1);
            } else {
                rects_.emplace_back(c - ox, runStart - oy, 1, r - runStart);
                rects_.emplace_back(c - 1 - ox, runStart - oy, 1, r - runStart + 1);
            }
        }
        r0 = INT_MAX;
        r1 = INT_MIN;
    }
    if (!rects_.empty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(thin.color());
        p.drawRects(rects_.data(), int(rects_.size()));
    }
    p.restore();
    return true;
}

} // namespace kel
