#pragma once
// The impulse-response window of the frequency-response page as the user sets it: its edges (clicked
// into the impulse-response chart), the long 250 ms window, the time buttons that move the chart's
// visible range and the text of the window-length box. Plain values and rules, no widgets, so that the
// page and the tests share them. Times in milliseconds from the impulse peak.
//
// Window thread only.

#include <QString>

namespace kel {

struct IrWindowState {
    double WindowRight = 4.0;      // end of the window
    double WindowLeft = -1.0;      // start of the window
    double SavedWindowRight = 4.0; // the last end below 249 ms, back when the long window goes off
    int IRPreTime = 1;             // the start may not lie more than this before the peak
    bool LongWindow = false;       // "use long window (250msec)"
};

// A click into the impulse-response chart at time t: the start (Shift or Ctrl held) or the end. The
// edges keep 0.5 ms apart; the end is at least 0.5 ms after the peak; with the long window the end
// becomes 250 ms. True when an edge moved.
bool IrWindowClick(IrWindowState& s, double t, bool startMode);

// The long-window box: on puts the end at 250 ms, off brings back the last shorter end.
void IrLongWindow(IrWindowState& s, bool on);

// The window-length box: the window's length less the 1 ms before the peak, as "4msec".
QString IrWindowLengthText(double right, double left);

// The visible time range of the impulse-response chart and its buttons.
struct IrAxisRange {
    double Min = -1.0;
    double Max = 10.0;
};
enum class IrTimeButton { EarlyLeft, EarlyRight, LateLeft, LateRight };
constexpr double kIrAxisMaxEnd = 75.0; // the buttons never show more than 75 ms

// How far the time buttons may take a chart: its start never before Floor, its end never after Cap.
// The frequency-response page's chart: from -IRPreTime to 75 ms.
struct IrAxisBounds {
    double Floor = -1.0;
    double Cap = kIrAxisMaxEnd;
};

// A press on a time button: returns the step of the press (20 with the right button or Shift, else
// 1); a step of 20 is applied at once.
int IrTimeButtonPress(IrAxisRange& r, IrTimeButton b, bool rightOrShift, const IrAxisBounds& bounds);
// A click (a left-button release over the button): moves by the step of the press.
void IrTimeButtonClick(IrAxisRange& r, IrTimeButton b, int step, const IrAxisBounds& bounds);
// The same for the frequency-response page's chart (start not before -preTime, end not after 75 ms).
inline int IrTimeButtonPress(IrAxisRange& r, IrTimeButton b, bool rightOrShift, int preTime) {
    return IrTimeButtonPress(r, b, rightOrShift, IrAxisBounds{-static_cast<double>(preTime), kIrAxisMaxEnd});
}
inline void IrTimeButtonClick(IrAxisRange& r, IrTimeButton b, int step, int preTime) {
    IrTimeButtonClick(r, b, step, IrAxisBounds{-static_cast<double>(preTime), kIrAxisMaxEnd});
}
// The long-window box is offered only while the chart reaches 15 ms or the box is checked.
bool IrLongWindowOffered(const IrAxisRange& r, bool checked);

} // namespace kel
