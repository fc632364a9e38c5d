/*
 * Applies chart clicks and time-button presses to window edges and an axis range that the caller
 * owns; nothing is kept here between calls. A refused edge returns false and leaves the state as
 * it was. A time button works in two stages: the press yields a step, which the caller holds and
 * hands to the click.
 */
#include "mainwindow/IrWindow.h"

#include "io/DataMathText.h"

#include <algorithm>
#include <string>

namespace kel {

bool IrWindowClick(IrWindowState& s, double t, bool startMode) {
    if (startMode) {
        t = std::max(t, -static_cast<double>(s.IRPreTime));
        // Too early a start is pulled in, not refused: with IRPreTime 1, -3 becomes -1.
        if (t > s.WindowRight - 0.5) return false;
        s.WindowLeft = t;
        return true;
    }
    if (t < 0.5 || t < s.WindowLeft + 0.5) return false;
    if (s.LongWindow) t = 250.0;
    s.WindowRight = t;
    if (t < 249.0) s.SavedWindowRight = t;
    return true;
}

void IrLongWindow(IrWindowState& s, bool on) {
    s.LongWindow = on;
    s.WindowRight = on ? 250.0 : s.SavedWindowRight;
}

QString IrWindowLengthText(double right, double left) {
    std::string t;
    // Edges 4 and -1 give 4 ms, formatted as 0.004.
    FormatSI4(t, (right - left - 1.0) / 1000.0);
    return QString::fromStdString(t) + QStringLiteral("sec");
}

namespace {

bool IsEarly(IrTimeButton b) {
    return b == IrTimeButton::EarlyLeft || b == IrTimeButton::EarlyRight;
}
bool MovesDown(IrTimeButton b) {
    return b == IrTimeButton::EarlyLeft || b == IrTimeButton::LateLeft;
}

} // namespace

int IrTimeButtonPress(IrAxisRange& r, IrTimeButton b, bool rightOrShift, const IrAxisBounds& bounds) {
    if (!rightOrShift) return 1;
    const double d = MovesDown(b) ? -20.0 : 20.0;
    if (IsEarly(b)) {
        const double v = r.Min + d;
        if (v >= bounds.Floor && v < r.Max) r.Min = v;
    } else {
        const double v = r.Max + d;
        // A jump past Cap is dropped whole: with Cap 75, an end at 60 stays, while a click of step
        // 20 takes it to 75.
        if (v <= bounds.Cap && v > r.Min) r.Max = v;
    }
    return 20;
}

void IrTimeButtonClick(IrAxisRange& r, IrTimeButton b, int step, const IrAxisBounds& bounds) {
    const double d = MovesDown(b) ? -step : step;
    if (IsEarly(b)) {
        const double v = std::max(r.Min + d, bounds.Floor);
        if (v < r.Max) r.Min = v;
    } else {
        const double v = std::min(r.Max + d, bounds.Cap);
        if (v > r.Min) r.Max = v;
    }
}

bool IrLongWindowOffered(const IrAxisRange& r, bool checked) {
    return r.Max >= 15.0 || checked;
}

} // namespace kel
