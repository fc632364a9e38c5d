#pragma once
// Where an axis puts its grid lines and labels, and how the labels read. Kept free of any widget so
// that the stepping rules can be checked on their own.

#include <string>
#include <vector>

namespace kel {

struct AxisTick {
    double value = 0;
    // Major ticks carry a grid line; on a logarithmic axis only the powers of ten are major.
    bool major = true;
};

struct AxisTicks {
    std::vector<AxisTick> ticks;
    // Effective distance between linear ticks (0 on a logarithmic axis).
    double step = 0;
    // Decimals of every label of a linear axis; -1 means "as many as the value needs" (logarithmic).
    int decimals = 0;
};

// Linear ticks sit on whole multiples of the step inside [min, max]. A positive increment is the
// smallest step: it grows through 2, 5, 10, 20, ... times the increment until neighbouring ticks are at
// least minSpacingPx apart over pixelSpan pixels. Without an increment (0) the step is the smallest
// 1-2-5 value that keeps that spacing.
AxisTicks LinearTicks(double min, double max, double increment, double pixelSpan, double minSpacingPx);

// Logarithmic (base 10) ticks: the powers of ten, plus 2 and 5 times them, or every digit 1..9 times
// them, whichever is the densest set whose neighbours stay minSpacingPx apart. min must be > 0.
AxisTicks LogTicks(double min, double max, double pixelSpan, double minSpacingPx);

// Decimals needed to show every multiple of step exactly (0.25 -> 2, 0.5 -> 1, 5 -> 0); at most 10.
int DecimalsForStep(double step);

// Axis label text with "." as decimal point whatever the locale; decimals < 0 gives the shortest text
// that reads back as the value. Never writes "-0".
std::string FormatAxisValue(double value, int decimals);

// The next value of the 1-2-5 series at or above x (x > 0).
double NiceStepAtLeast(double x);

} // namespace kel
