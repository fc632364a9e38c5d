/*
 * Paints the frame, texts and colour bar around the compression bitmap, and wraps the pixel
 * computation in a QImage. DrawCompressionFrame takes tick positions from the frame but title,
 * limits and axis mode from the settings, so both must belong together. ComputeCompressionMap
 * sizes its image from the same frame, which makes the bitmap fit inside the drawn border.
 */
#include "views3d/CompressionRender.h"
#include "views3d/PaintText.h"

#include "io/DataMathText.h"
#include "views3d/ColorScale.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kel {

namespace {

using views3d::ArialFont;
using views3d::PenColour;
using views3d::TextAt;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void DrawCompressionFrame(QPainter& P, const CompressionFrame& F, const CompressionSettings& S,
                          const QImage* Bitmap, const QColor& Face) {
    const PolarLayout& L = F.L;
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.fillRect(0, 0, L.PW, L.PH, Face);
    // The offset of one pixel keeps the border line free, so the bitmap can be drawn before it.
    if (Bitmap != nullptr && !Bitmap->isNull()) P.drawImage(L.X0 + 1, L.Y0 + 1, *Bitmap);

    P.setFont(ArialFont(10, true));
    P.setPen(Qt::blue);
    TextAt(P, 2, L.PH - 18, "Kelvora");

    P.setPen(Qt::black);
    P.setBrush(Qt::NoBrush);
    P.drawRect(L.X0, L.Y0, L.X1 - L.X0, L.Y1 - L.Y0);
    P.drawRect(L.X1 + 3, L.Y0, 11, L.Y1 - L.Y0);
    // The bar runs from red down to the colour of a quarter of the scale, as the map does.
    for (int i = 0; i < L.H; ++i) {
        // The span of 0.75 matches CompressionMapColor, which starts at table entry 125 of 499,
        // about a quarter up. The first line is at 1.0, full red.
        P.setPen(PenColour(SpectrumColor(1.0 - 0.75 * i / std::max(L.H, 1))));
        P.drawLine(L.X1 + 4, L.Y0 + i + 1, L.X1 + 13, L.Y0 + i + 1);
    }
    P.setPen(Qt::black);

    P.setFont(ArialFont(12));
    const QString title = Q(S.Title);
    if (!title.isEmpty()) TextAt(P, L.CaptionX() - P.fontMetrics().horizontalAdvance(title) / 2, 12, title);
    P.setFont(ArialFont(10));
    TextAt(P, L.X1 + 12, 8, "[dB]");

    P.setFont(ArialFont(7));
    {
        const int th = P.fontMetrics().height();
        for (const CompressionTick& t : F.ScaleTicks) {
            P.drawLine(L.X1 + 14, t.Pos, L.X1 + 17, t.Pos);
            TextAt(P, L.X1 + 20, t.Pos - th / 2, Q(t.Text));
        }
    }

    P.setFont(ArialFont(10));
    const QFontMetrics fm = P.fontMetrics();
    const int th = fm.height();
    const bool drive = CompressionAgainstDrive(S);
    TextAt(P, drive ? 2 : 4, 8, Q(F.AxisCaption));
    for (const CompressionTick& t : F.LevelTicks) {
        P.drawLine(L.X0, t.Pos, L.X0 - 3, t.Pos);
        const QString s = Q(t.Text);
        TextAt(P, L.X0 - 3 - 2 - fm.horizontalAdvance(s), t.Pos - th / 2, s);
    }

    // Frequency axis.
    std::string start, stop;
    FormatSI(5, start, S.StartFreq);
    FormatSI(5, stop, S.StopFreq);
    const QString qStart = Q(start), qStop = Q(stop);
    const QRect startRect(L.X0, L.Y1 + 5, fm.horizontalAdvance(qStart), th);
    const QRect stopRect(L.X1 - fm.horizontalAdvance(qStop), L.Y1 + 5, fm.horizontalAdvance(qStop), th);
    TextAt(P, startRect.x(), startRect.y(), qStart);
    TextAt(P, stopRect.x(), stopRect.y(), qStop);
    // A tick label that would run into the start or stop label, or into the label before it, is left out.
    int lastRight = startRect.right();
    for (const CompressionTick& t : F.FreqTicks) {
        P.drawLine(t.Pos, L.Y1, t.Pos, L.Y1 + 3);
        if (!t.Labelled) continue;
        const QString s = Q(t.Text);
        const QRect r(t.Pos - fm.horizontalAdvance(s) / 2, L.Y1 + 5, fm.horizontalAdvance(s), th);
        // With the last label ending at 60, the next must begin at 64 or later. The tick line
        // above is drawn even when its text is dropped.
        if (r.left() < lastRight + 4 || r.intersects(stopRect.adjusted(-4, 0, 4, 0))) continue;
        TextAt(P, r.x(), r.y(), s);
        lastRight = r.right();
    }
    const QString cap = "frequency [Hz]";
    TextAt(P, L.CaptionX() - fm.horizontalAdvance(cap) / 2, L.PH - 18, cap);
    P.restore();
}

CompressionStatus ComputeCompressionMap(const TDAArray& Set, const CompressionSettings& S,
                                        const CompressionFrame& F, QImage& Bitmap) {
    const int W = static_cast<int>(F.FreqAxis.size()), H = static_cast<int>(F.LevelAxis.size());
    if (W < 2 || H < 2) {
        Bitmap = QImage();
        return CompressionStatus::NoPlot;
    }
    // A fresh image takes the pixels, because a failure may leave it half painted while Bitmap
    // must stay intact.
    QImage next(W, H, QImage::Format_RGB32);
    // Scan lines are addressed in 32-bit pixels, so the byte stride is divided by 4.
    const CompressionStatus st = ComputeCompressionPixels(
        Set, S, F, reinterpret_cast<std::uint32_t*>(next.bits()), static_cast<int>(next.bytesPerLine() / 4));
    // Only success replaces the picture. MathError falls through both branches and keeps the old
    // one.
    if (st == CompressionStatus::Ok)
        Bitmap = std::move(next);
    else if (st != CompressionStatus::MathError)
        Bitmap = QImage();
    return st;
}

} // namespace kel
