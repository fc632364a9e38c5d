#include "widgets/NumberBoxWidth.h"

#include "widgets/EditReal.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// The texts of the widest values the box can hold: its limits, and every significant digit shown with
// each prefix whose values lie within the limits (the digit 8 stands for the widest digit).
int WidestTextWidth(const TEditReal& Edit) {
    EditRealFormat f;
    f.intOnly = Edit.IntOnly();
    f.engUnits = Edit.EngUnits();
    f.defNumChars = Edit.DefNumChars();
    f.showUnits = Edit.ShowUnits();
    f.units = Edit.Units();
    const double lo = Edit.MinValue();
    const double hi = Edit.MaxValue();
    const QFontMetrics fm(Edit.font());
    int widest =
        std::max(fm.horizontalAdvance(EditRealText(lo, f)), fm.horizontalAdvance(EditRealText(hi, f)));
    const int digits = std::clamp(f.defNumChars, 1, 15);
    for (int decade = -15; decade <= 12; ++decade) {
        // 888.88888 x 10^decade: as many eights as the box shows digits, the first three before the mark.
        const double v = 8.8888888888888888 * std::pow(10.0, decade + 2) * (1.0 - std::pow(10.0, -digits));
        for (const double x : {v, -v})
            if (x >= lo && x <= hi) widest = std::max(widest, fm.horizontalAdvance(EditRealText(x, f)));
    }
    return widest;
}

} // namespace

int NumberBoxWidth(const TEditRealSpin& Box) {
    const TEditReal& edit = *Box.EditReal();
    QStyleOptionFrame opt;
    opt.initFrom(&edit);
    opt.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &edit) : 0;
    const QMargins text = edit.textMargins();
    const QMargins contents = edit.contentsMargins();
    // The line edit's own inner margin (2 pixels each side) and room for the caret.
    const int inner =
        WidestTextWidth(edit) + text.left() + text.right() + contents.left() + contents.right() + 4 + 2;
    const int framed =
        edit.style()
            ->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(inner, edit.fontMetrics().height()), &edit)
            .width();
    return TEditRealSpin::kUpDownWidth + framed + (Box.ShowDotSpin() ? TEditRealSpin::kDotSpinWidth : 0);
}

void FitNumberBox(TEditRealSpin& Box) {
    const int need = NumberBoxWidth(Box);
    if (Box.minimumWidth() == Box.maximumWidth()) {
        if (Box.minimumWidth() < need) Box.setFixedWidth(need);
        return;
    }
    if (Box.minimumWidth() < need) Box.setMinimumWidth(need);
    if (Box.maximumWidth() < need) Box.setMaximumWidth(need);
    if (Box.width() < need) Box.resize(need, Box.height());
}

} // namespace kel
