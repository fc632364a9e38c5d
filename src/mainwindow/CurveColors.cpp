#include "mainwindow/CurveColors.h"

namespace kel {

void TCurvePalette::SetWhiteBackground(bool white) {
    Colors.back() = white ? kLastCurveColorOnWhite : CurveColors.back();
}

std::int32_t TCurvePalette::CurrentCurveColor() const {
    // An index set from outside the range (a stored value, say) still names a colour.
    const int i =
        CurveColorIndex >= 0 && CurveColorIndex < static_cast<int>(Colors.size()) ? CurveColorIndex : 0;
    return Colors[static_cast<std::size_t>(i)];
}

void TCurvePalette::NextCurveColor() {
    CurveColorIndex += 1;
    if (CurveColorIndex > 9 || CurveColorIndex < 0) CurveColorIndex = 0;
}

} // namespace kel
