#pragma once
// The width at which a number box shows its widest value whole: all its significant digits, the sign
// when it takes negative values, the decimal mark, a prefix letter and its units ("-888.88888 k[Hz]").
// A box laid out at a fixed or least width is widened to it, so that the operator never reads a value
// cut at either end.
//
// Window thread only.

namespace kel {

class TEditRealSpin;

// The whole control's width (the up-down, the edit with its frame and margins, and the dot spin when
// shown) for the widest text the box can show at its font, format and limits.
int NumberBoxWidth(const TEditRealSpin& Box);

// Widens the box to NumberBoxWidth: a fixed-width box stays fixed at the larger width, any other gets it
// as its least width. A box wide enough already keeps its width. Call once its units, limits and
// format are set.
void FitNumberBox(TEditRealSpin& Box);

} // namespace kel
