#pragma once
// Small helpers the main window's labels, titles and layouts share: number text in the program's "."
// formats as QString, and the box layout that holds a widget.

#include "io/DataMathText.h"

#include <QBoxLayout>
#include <QString>

#include <string>

namespace kel {

// FloatToStrFixedDot as a QString: Digits decimals, "." whatever the locale.
inline QString FixedDotText(int Digits, double X) {
    std::string s;
    FloatToStrFixedDot(Digits, s, X);
    return QString::fromStdString(s);
}

// FloatToStrTrimmed as a QString: at most Digits decimals, trailing zeros dropped.
inline QString TrimmedText(int Digits, double X) {
    std::string s;
    FloatToStrTrimmed(Digits, s, X);
    return QString::fromStdString(s);
}

} // namespace kel
