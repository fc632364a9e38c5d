/*
 * Composes a chart, its legend rows and its note into one picture and writes it as a bitmap, PDF
 * or SVG. WriteSnapshot sizes the picture, then hands WritePicture a callback to PaintSnapshot,
 * which draws the chart and, when there are legends or note lines, the block below it. Sizing and
 * painting use the same height helpers, so a change to the block's layout has to go through them
 * or the picture is cut. The encoded bytes gather in a memory buffer and reach the disk in a
 * single step at the end.
 */
#include "curves/ChartSnapshot.h"

#include "dsp/Colors.h"
#include "io/FileReplace.h"
#include "widgets/KChartView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>

namespace kel {

namespace {

// The entries of the save dialog in the order shown; PNG is the one chosen at start.
struct FilterEntry {
    const char* Text;
    const char* Extension;
};
constexpr FilterEntry kFilters[] = {
    {"Bitmap Files (*.bmp)", "bmp"},      {"SVG files (*.svg)", "svg"}, {"PNG files (*.png)", "png"},
    {"JPEG files (*.jpg *.jpeg)", "jpg"}, {"PDF files (*.pdf)", "pdf"},
};

QColor ColorOfBgr(std::int32_t bgr) {
    if (bgr < 0) return QColor(Qt::black); // a system colour: no meaning off the original platform
    return QColor(static_cast<QRgb>(RgbHexFromBgr(bgr)));
}

// The note is drawn this far in from the block's left and top edges.
constexpr int kNoteInset = 3;

// Both SnapshotNoteHeight and PaintBlock take the line pitch from here, so the space reserved for
// the note matches the lines drawn in it.
int NoteLineHeight(const SnapshotContent& C) {
    return QFontMetrics(C.NoteFont).height();
}

// This is the height the chart is laid out at, before PaintSnapshot scales it to 269 rows. At 285
// the frequency-response chart shrinks only to about 94 %, while a chart laid out at 400 is
// squeezed to about 67 %.
int ChartDrawHeight(const SnapshotContent& C) {
    return C.IsFrequencyResponseChart && SnapshotHasBlock(C) ? kSnapshotChartHeightWithBlock
                                                             : kSnapshotChartHeight;
}

// The block below the chart: legend rows, then the note, framed.
void PaintBlock(QPainter& P, const SnapshotContent& C, int Top) {
    const int legendHeight = SnapshotLegendHeight(C.Legends.size());
    const int noteHeight = SnapshotNoteHeight(C);
    const int width = kSnapshotComposedWidth;
    P.save();
    P.translate(0, Top);
    if (legendHeight > 0) {
        P.fillRect(QRect(0, 0, width, legendHeight), C.LegendBackground);
        P.setFont(C.NoteFont);
        // Cuts the legends into rows of four: nine legends give rows of 4, 4 and 1, at 0, 20 and
        // 40 pixels below the top of the block.
        for (std::size_t first = 0, row = 0; first < C.Legends.size();
             first += kSnapshotLegendsPerRow, ++row) {
            const std::size_t last = std::min(C.Legends.size(), first + kSnapshotLegendsPerRow);
            const std::vector<SnapshotLegend> items(C.Legends.begin() + static_cast<std::ptrdiff_t>(first),
                                                    C.Legends.begin() + static_cast<std::ptrdiff_t>(last));
            const int y = static_cast<int>(row) * kSnapshotLegendRowHeight;
            DrawLegendRow(P, items, QRect(0, y, width, kSnapshotLegendRowHeight), C.LegendBackground);
        }
    }
    if (noteHeight > 0) {
        P.fillRect(QRect(0, legendHeight, width, noteHeight), Qt::white);
        P.setFont(C.NoteFont);
        P.setPen(Qt::black);
        // One line per text height, as the block was measured, so that no line is cut at the bottom.
        const QFontMetrics fm(C.NoteFont, P.device());
        const int lineHeight = NoteLineHeight(C);
        // drawText places the baseline, so the ascent is added to bring the top of the first line
        // to the inset.
        for (int i = 0; i < C.NoteLines.size(); ++i)
            P.drawText(QPoint(3, legendHeight + kNoteInset + i * lineHeight + fm.ascent()), C.NoteLines[i]);
    }
    const int blockHeight = legendHeight + noteHeight;
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so both are
    // reduced by one to keep the right and bottom edges inside the picture.
    P.drawRect(QRect(0, 0, width - 1, blockHeight - 1));
    P.restore();
}

} // namespace

// Only the text after the last dot counts, in lower case: "Plot.v2.JPG" is a Jpeg.
SnapshotKind SnapshotKindOfName(const QString& FileName) {
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == "bmp") return SnapshotKind::Bmp;
    if (ext == "png") return SnapshotKind::Png;
    if (ext == "jpg" || ext == "jpeg") return SnapshotKind::Jpeg;
    if (ext == "pdf") return SnapshotKind::Pdf;
    if (ext == "svg") return SnapshotKind::Svg;
    return SnapshotKind::Unknown;
}

QString SnapshotFileFilter() {
    QStringList all;
    for (const FilterEntry& f : kFilters) all << QString::fromLatin1(f.Text);
    return all.join(";;");
}

QString SnapshotDefaultFilter() {
    // The index is tied to the order of kFilters, so moving the PNG entry means changing it here
    // too.
    return QString::fromLatin1(kFilters[2].Text);
}

// The whole entry text has to match, as SnapshotFileFilter hands it out; other text falls back to
// png.
QString SnapshotFilterExtension(const QString& Filter) {
    for (const FilterEntry& f : kFilters)
        if (Filter == QLatin1String(f.Text)) return QString::fromLatin1(f.Extension);
    return "png";
}

std::vector<SnapshotLegend> SnapshotLegendsOf(const AddedCurveStore& Store, bool ShowCurveAngles,
                                              bool ThickTraces, int ThickWidth) {
    std::vector<SnapshotLegend> out;
    for (const TAddedCurve& c : Store.AddedCurves) {
        // Unused slots are skipped without leaving a gap, so a legend's position is not its slot
        // number.
        if (!c.AddedUsed) continue;
        out.push_back({QString::fromStdString(AddedCurveLabel(c, true, ShowCurveAngles)),
                       ColorOfBgr(c.AddedColor), ThickTraces ? ThickWidth : 1});
    }
    return out;
}

bool SnapshotHasBlock(const SnapshotContent& C) {
    return !C.Legends.empty() || !C.NoteLines.isEmpty();
}

int SnapshotLegendHeight(std::size_t Legends) {
    // Rounds up to whole rows: 0 legends take no row, 4 take one (20 pixels) and 5 take two (40
    // pixels).
    const std::size_t rows = (Legends + kSnapshotLegendsPerRow - 1) / kSnapshotLegendsPerRow;
    return static_cast<int>(rows) * kSnapshotLegendRowHeight;
}

int SnapshotNoteHeight(const SnapshotContent& C) {
    if (C.NoteLines.isEmpty()) return 0;
    return static_cast<int>(C.NoteLines.size()) * NoteLineHeight(C) + kNoteInset;
}

QSize SnapshotPictureSize(const SnapshotContent& C) {
    if (!SnapshotHasBlock(C)) return {kSnapshotChartWidth, kSnapshotChartHeight};
    return {kSnapshotComposedWidth,
            kSnapshotComposedChartHeight + SnapshotLegendHeight(C.Legends.size()) + SnapshotNoteHeight(C)};
}

// Draws into the given rectangle and restores the painter afterwards. The starting font is the
// painter's current one, so the caller sets it first, as PaintBlock does.
void DrawLegendRow(QPainter& P, const std::vector<SnapshotLegend>& Items, const QRect& Row,
                   const QColor& Background) {
    // For a row 720 wide, a column is (720 - 4) / 4 = 179 pixels.
    const int w = (Row.width() - 4) / kSnapshotLegendsPerRow;
    const int bottom = Row.top() + Row.height(); // the row's bottom edge as the drawing rules count it
    P.save();
    // The label stands above its colour line: a font taller than that room would lose its descenders
    // and underscores ("spk_0" read as "spk 0") under the line, so it is made small enough to fit.
    int widest = 1;
    for (const SnapshotLegend& item : Items) widest = std::max(widest, item.PenWidth);
    // The height left above the colour line, taking off half of the thickest pen in the row so
    // that all labels share one size. A 20-pixel row with pens 1 wide leaves 20 - 7 - 1 = 12.
    const int room = bottom - 7 - (widest + 1) / 2 - Row.top();
    QFont font = P.font();
    // The painter's own font is tested first and stays if it fits. Otherwise the size goes down
    // pixel by pixel from the room available, and 7 is the smallest tried.
    for (int px = room; px > 6 && QFontMetrics(font, P.device()).height() > room; --px) font.setPixelSize(px);
    P.setFont(font);
    // Items beyond the fourth are ignored, since they would fall outside the row.
    for (std::size_t i = 0; i < Items.size() && i < static_cast<std::size_t>(kSnapshotLegendsPerRow); ++i) {
        const int col = static_cast<int>(i);
        const QRect text(Row.left() + col * w + 4, Row.top(), w - 8, Row.height() - 7);
        P.fillRect(text, Background);
        P.setPen(Qt::black);
        P.drawText(text, Qt::AlignLeft | Qt::AlignTop, Items[i].Label);
        P.setPen(QPen(Items[i].Color, std::max(1, Items[i].PenWidth), Qt::SolidLine, Qt::FlatCap));
        // The line ends short of the next column so that neighbours stay apart: with 179-pixel
        // columns the first runs from 2 to 173 and the second starts at 181. The flat cap keeps
        // thick pens from closing that gap.
        P.drawLine(Row.left() + col * w + 2, bottom - 7, Row.left() + (col + 1) * w + 2 - 8, bottom - 7);
    }
    P.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
    P.drawLine(Row.left(), bottom - 1, Row.right(), bottom - 1);
    P.drawLine(Row.right() - 8, bottom - 1, Row.right() - 8, Row.top());
    P.restore();
}

void PaintSnapshot(QPainter& P, const SnapshotContent& C) {
    if (C.Chart == nullptr) return;
    const QRect chartRect(0, 0, kSnapshotChartWidth, ChartDrawHeight(C));
    if (!SnapshotHasBlock(C)) {
        C.Chart->paint(P, chartRect);
        return;
    }
    P.save();
    // The chart is laid out in its own size and stretched, by 720 / 698 across and 269 / 285 or
    // 269 / 400 down. The scale is undone before PaintBlock, whose measures are already picture
    // pixels.
    P.scale(double(kSnapshotComposedWidth) / chartRect.width(),
            double(kSnapshotComposedChartHeight) / chartRect.height());
    C.Chart->paint(P, chartRect);
    P.restore();
    PaintBlock(P, C, kSnapshotComposedChartHeight);
}

QSize SnapshotPdfPagePoints(QSize Pixels, double ScreenDpi) {
    // Written as a negated comparison so that NaN falls back to 96 along with zero and negative
    // values.
    if (!(ScreenDpi > 0)) ScreenDpi = 96;
    // At 96 dpi a 698 x 400 picture is 523.5 x 300 points, which rounds to 524 x 300.
    return {static_cast<int>(std::lround(Pixels.width() * 72.0 / ScreenDpi)),
            static_cast<int>(std::lround(Pixels.height() * 72.0 / ScreenDpi))};
}

bool WriteSnapshot(const SnapshotContent& C, const QString& FileName, SnapshotKind Kind, double ScreenDpi,
                   QString& Why) {
    if (Kind == SnapshotKind::Unknown) Kind = SnapshotKindOfName(FileName);
    // A kind that is still unknown goes on to WritePicture, which reports the file type; the
    // missing chart is reported only for a kind that could be written.
    if (Kind != SnapshotKind::Unknown && C.Chart == nullptr) {
        Why = "There is no chart to save.";
        return false;
    }
    return WritePicture(
        SnapshotPictureSize(C), [&C](QPainter& p) { PaintSnapshot(p, C); }, FileName, Kind, ScreenDpi,
        "Kelvora chart", Why);
}

bool WritePicture(QSize Size, const std::function<void(QPainter&)>& Paint, const QString& FileName,
                  SnapshotKind Kind, double ScreenDpi, const QString& Title, QString& Why) {
    if (Kind == SnapshotKind::Unknown) Kind = SnapshotKindOfName(FileName);
    if (Kind == SnapshotKind::Unknown) {
        const QString ext = QFileInfo(FileName).suffix();
        Why = QString("Unsupported picture file type \"%1\": use .png, .bmp, .jpg, .pdf or .svg.")
                  .arg(ext.isEmpty() ? QString("(none)") : "." + ext);
        return false;
    }
    if (!(ScreenDpi > 0)) ScreenDpi = 96;
    const QSize size = Size;

    // The picture is made in memory and put in place whole (WriteFileReplacing).
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    // Sets the reason and returns false, so a failing step can leave with a single return. The
    // target file has not been touched when an encoding step fails.
    auto fail = [&](const QString& reason) {
        Why = QString("Cannot write %1: %2").arg(FileName, reason);
        return false;
    };

    switch (Kind) {
    case SnapshotKind::Bmp:
    case SnapshotKind::Png:
    case SnapshotKind::Jpeg: {
        QImage image(size, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and the painting need not cover all of them.
        image.fill(Qt::white);
        // Bitmaps store their resolution in dots per metre: 96 / 0.0254 rounds to 3780.
        const int dpm = static_cast<int>(std::lround(ScreenDpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        {
            // The inner scope ends the painter before the image is read by the writer.
            QPainter p(&image);
            Paint(p);
        }
        const char* format = Kind == SnapshotKind::Bmp ? "bmp" : Kind == SnapshotKind::Png ? "png" : "jpeg";
        QImageWriter writer(&file, format);
        if (Kind == SnapshotKind::Jpeg) writer.setQuality(100);
        if (!writer.write(image)) return fail(writer.errorString());
        break;
    }
    case SnapshotKind::Pdf: {
        const QSize points = SnapshotPdfPagePoints(size, ScreenDpi);
        QPdfWriter pdf(&file);
        pdf.setCreator("Kelvora");
        pdf.setPageSize(QPageSize(QSizeF(points), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Has to come before the viewport is set, because pdf.width() and pdf.height() are counted
        // in dots of this resolution.
        pdf.setResolution(static_cast<int>(std::lround(ScreenDpi)));
        // Declared after the writer so that it is destroyed first, also on the early returns.
        QPainter p;
        if (!p.begin(&pdf)) return fail("the PDF page could not be started");
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // Picture pixels onto the whole page, whatever rounding the page size took.
        p.setViewport(0, 0, pdf.width(), pdf.height());
        p.setWindow(0, 0, size.width(), size.height());
        Paint(p);
        // Finishing the painter completes the document, so a failure here means the buffer is not
        // a whole PDF.
        if (!p.end()) return fail("the PDF could not be finished");
        break;
    }
    case SnapshotKind::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(static_cast<int>(std::lround(ScreenDpi)));
        svg.setTitle(Title);
        QPainter p;
        if (!p.begin(&svg)) return fail("the SVG could not be started");
        Paint(p);
        // Ended before the buffer is closed, because the generator writes its output when painting
        // finishes.
        p.end();
        break;
    }
    case SnapshotKind::Unknown:
        break;
    }
    file.close();
    std::string why;
    // The view points into bytes, which stays alive and unchanged during the call.
    if (!WriteFileReplacing(FileName.toStdString(), {std::string_view(bytes.constData(), bytes.size())}, why))
        return fail(QString::fromStdString(why));
    return true;
}

} // namespace kel
