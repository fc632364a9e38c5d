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

// The box layout that holds w, searched from root down; nullptr when w is in none of them.
inline QBoxLayout* LayoutHolding(QLayout* root, QWidget* w) {
    if (root == nullptr) return nullptr;
    if (root->indexOf(w) >= 0) return qobject_cast<QBoxLayout*>(root);
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout* found = LayoutHolding(root->itemAt(i)->layout(), w)) return found;
    return nullptr;
}

} // namespace kel
