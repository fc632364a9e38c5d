#pragma once
// Drawing of the level-compression map in the polar window: the frame (captions, colour bar and its
// scale, the vertical and frequency axes, title and product label) and the map's plot bitmap.

#include "views3d/CompressionMap.h"

#include <QColor>
#include <QImage>

class QPainter;

namespace kel {

// The frame with the plot bitmap (when given) at (X0 + 1, Y0 + 1); Face fills the paint box.
void DrawCompressionFrame(QPainter& P, const CompressionFrame& F, const CompressionSettings& S,
                          const QImage* Bitmap, const QColor& Face);

// Computes the map of Set into Bitmap (sized W x H of the frame). Ok: the new picture; a set that
// cannot make a map leaves Bitmap null (the frame alone is shown); a resampling failure (reported)
// leaves Bitmap as it was.
CompressionStatus ComputeCompressionMap(const TDAArray& Set, const CompressionSettings& S,
                                        const CompressionFrame& F, QImage& Bitmap);

} // namespace kel
