#pragma once
// Chart snapshots: one chart turned into a picture file (PNG, BMP, JPEG, PDF or SVG), optionally with a
// block of overlay-curve legends and a text note below it.
//
// The chart is drawn straight at the picture's size through KChartView::paint, so the widget on screen
// is never resized for a snapshot and nothing has to be put back afterwards. Every picture is made in
// memory and written through WriteFileReplacing (io/FileReplace.h): a temporary file beside the target
// replaces the target only when complete; a failed write leaves the old file and no temporary file
// behind, and any name the file system allows can be saved.
//
// Window thread only.

#include "curves/AddedCurveStore.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

namespace kel {

class KChartView;

// Size of the chart in a picture without a block below it, and while a block follows a snapshot of the
// frequency-response chart (the others keep their full height and are squeezed).
inline constexpr int kSnapshotChartWidth = 698;
inline constexpr int kSnapshotChartHeight = 400;
inline constexpr int kSnapshotChartHeightWithBlock = 285;
// A picture with a block: this wide, the chart stretched into its top kSnapshotComposedChartHeight rows.
inline constexpr int kSnapshotComposedWidth = 720;
inline constexpr int kSnapshotComposedChartHeight = 269;
// Legend rows and how many legends share one.
inline constexpr int kSnapshotLegendRowHeight = 20;
inline constexpr int kSnapshotLegendsPerRow = 4;

enum class SnapshotKind { Unknown, Bmp, Png, Jpeg, Pdf, Svg };

// The kind a file name asks for, by its extension in any case: ".bmp", ".png", ".jpg" or ".jpeg",
// ".pdf", ".svg". Anything else (".wmf" and ".emf" included: there is no metafile writer here) is
// Unknown.
SnapshotKind SnapshotKindOfName(const QString& FileName);
// The save dialog's filter list, and the entry chosen at start (PNG).
QString SnapshotFileFilter();
QString SnapshotDefaultFilter();
// The extension of a filter entry ("png" for "PNG files (*.png)"), to complete a name typed without one.
QString SnapshotFilterExtension(const QString& Filter);

// One overlay legend: its label, colour and line width.
struct SnapshotLegend {
    QString Label;
    QColor Color;
    int PenWidth = 1;
};

// The legends of the used overlay slots, labelled as the legend panel labels them (file name, offset
// prefix, angle when ShowCurveAngles), drawn ThickWidth wide when ThickTraces.
std::vector<SnapshotLegend> SnapshotLegendsOf(const AddedCurveStore& Store, bool ShowCurveAngles,
                                              bool ThickTraces, int ThickWidth);

// What goes into one picture.
struct SnapshotContent {
    KChartView* Chart = nullptr;
    // The frequency-response chart: its drawing height shrinks while a block follows.
    bool IsFrequencyResponseChart = false;
    std::vector<SnapshotLegend> Legends; // empty: no legend rows
    QStringList NoteLines;               // empty: no note
    QFont NoteFont;
    QColor LegendBackground{Qt::white};
};

// True when a legend or note block follows the chart.
bool SnapshotHasBlock(const SnapshotContent& C);
// Height of the legend rows and of the note (a text height of the note's font per line, and the inset
// the text is drawn at, so that the last line is not cut).
int SnapshotLegendHeight(std::size_t Legends);
int SnapshotNoteHeight(const SnapshotContent& C);
// The picture's size in pixels: 698 x 400 without a block, 720 x (269 + block) with one.
QSize SnapshotPictureSize(const SnapshotContent& C);
// Draws the picture with its top left corner at the painter's origin, in pixels.
void PaintSnapshot(QPainter& P, const SnapshotContent& C);
// Draws one row of up to four legends into Row (the legend block's own drawing, usable on its own).
void DrawLegendRow(QPainter& P, const std::vector<SnapshotLegend>& Items, const QRect& Row,
                   const QColor& Background);

// Writes the picture to FileName as Kind (Unknown: taken from the name). PDF pages measure the picture's
// pixels at ScreenDpi (a pixel is 72/ScreenDpi points); PNG, BMP and JPEG (quality 100) are bitmaps of the
// picture's size; SVG has the picture's size as its view box. False with the reason in Why when the kind
// is unknown or the file cannot be written; an existing file is then left as it was.
bool WriteSnapshot(const SnapshotContent& C, const QString& FileName, SnapshotKind Kind, double ScreenDpi,
                   QString& Why);

// Writes any picture of Size pixels, drawn by Paint from the origin, as WriteSnapshot writes a chart's:
// through a temporary file that replaces FileName only when complete. Title names an SVG's content.
bool WritePicture(QSize Size, const std::function<void(QPainter&)>& Paint, const QString& FileName,
                  SnapshotKind Kind, double ScreenDpi, const QString& Title, QString& Why);

// The PDF page of a picture in points: round(pixels x 72 / dpi).
QSize SnapshotPdfPagePoints(QSize Pixels, double ScreenDpi);

} // namespace kel
