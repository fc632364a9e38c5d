#pragma once
// The few lines every small dialog of the main window builds its spin boxes and buttons with.

#include "widgets/EditReal.h"

#include <QPushButton>
#include <QString>

#include <functional>

namespace kel {

inline TEditRealSpin* NewSpin(QWidget* parent, const char* name, double minV, double maxV, double value) {
    auto* s = new TEditRealSpin(parent);
    s->setObjectName(name);
    s->SetMinValue(minV);
    s->SetMaxValue(maxV);
    s->SetRealValue(value);
    s->setMinimumSize(110, 24);
    return s;
}

inline QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

inline void OnValue(TEditRealSpin* spin, std::function<void(double)> f) {
    spin->EditReal()->OnValChange = [f = std::move(f)](TEditReal*, double v) { f(v); };
}

} // namespace kel
