#pragma once
// Drawing of the polar response view: the frame (plot rectangle, colour bar, axes, title, product
// label), the rectangular map and the perspective view painted pixel by pixel into a 32-bit plot bitmap,
// and the caption of mirrored pictures. The window (PolarForm) and the snapshot both draw through these.

#include "views3d/PolarModel.h"

#include <QImage>
#include <QString>

class QPainter;

namespace kel {

// The plot bitmap of one picture, with what the caption needs.
struct PolarPicture {
    PolarStatus Status = PolarStatus::TooFewCurves;
    bool Mirrored = false;
};

// The rectangular map (frequency across, angle down) into Bitmap, sized W x H of the layout. Without a
// picture (Status not Ok) the bitmap is left white.
PolarPicture PaintPolarRectangular(const PolarCurveSource& Source, const PolarSettings& S,
                                   const PolarLayout& L, QImage& Bitmap);
// The perspective view (angle around a disc, level as radius, frequency as height) into Bitmap. Its
// rows are drawn in up to Parts runs side by side (0: as many as the 3-D views' workers allow; 1: one
// after the other on the calling thread); the picture is the same either way.
PolarPicture PaintPolarPerspective(const PolarCurveSource& Source, const PolarSettings& S,
                                   const PolarLayout& L, QImage& Bitmap, int Parts = 0);
// The grid index of the direction facing away from the viewer (the first of equals).
int PolarBackIndex(const DataArray& Angles, double Rotation);

// The frame: white box with its border, the bitmap (when given) at (X0 + 1, Y0 + 1), product label, plot
// and colour-bar frames, colour bar, title and the axes of the current picture.
void DrawPolarFrame(QPainter& P, const PolarLayout& L, const PolarSettings& S, const QString& Title,
                    const QImage* Bitmap);
// "Polar Response (mirrored)" (with the rotation in the perspective view) above the plot.
QString PolarMirroredCaption(const PolarSettings& S);
void DrawPolarCaption(QPainter& P, const PolarLayout& L, const QString& Text);
// Why there is no picture (empty for Ok and for the too-few-angles message, which has its own box).
QString PolarStatusText(PolarStatus Status);

} // namespace kel
