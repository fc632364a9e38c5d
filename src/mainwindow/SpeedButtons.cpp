/*
 * Places small tool buttons over a chart's plot area and reads or sets the limits of its left
 * axis. AddSpeedButton positions a button at once and again whenever the plot rectangle changes,
 * using SpeedButtonAt for the coordinates.
 */
#include "mainwindow/SpeedButtons.h"

#include "widgets/KChartView.h"

#include <QToolButton>

#include <utility>

namespace kel {

namespace {

QPoint SpeedButtonAt(SpeedPlace place, const QRect& plot) {
    constexpr int k = kSpeedButtonSize;
    const int bottomRow = plot.bottom() - k - 2;
    switch (place) {
    case SpeedPlace::LowLt:
        return {plot.left() + 2, bottomRow};
    case SpeedPlace::LowRt:
        return {plot.left() + 4 + k, bottomRow};
    case SpeedPlace::HighLt:
        return {plot.right() - 2 * k - 4, bottomRow};
    case SpeedPlace::HighRt:
        return {plot.right() - k - 2, bottomRow};
    // The remaining places stack downwards from the top left, so their enumerators must follow VUp
    // in order.
    default:
        return {plot.left() + 2,
                plot.top() + 2 + (static_cast<int>(place) - static_cast<int>(SpeedPlace::VUp)) * (k + 2)};
    }
}

} // namespace

QToolButton* AddSpeedButton(KChartView* chart, const char* name, const char* text, SpeedPlace place,
                            std::function<void()> onClick) {
    auto* b = new QToolButton(chart);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(text));
    b->setFixedSize(kSpeedButtonSize, kSpeedButtonSize);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    // With b as context, both connections end when the button is deleted.
    QObject::connect(b, &QToolButton::clicked, b, std::move(onClick));
    const auto placeIt = [b, place](const QRect& plot) {
        b->move(SpeedButtonAt(place, plot));
        b->raise();
    };
    QObject::connect(chart, &KChartView::ChartRectChanged, b, placeIt);
    // The signal reports only later changes, so the first placement is made here.
    placeIt(chart->ChartRect());
    return b;
}

AxisLimits LeftLimits(const KChartView* c) {
    return {c->LeftAxis().Minimum(), c->LeftAxis().Maximum(), c->LeftAxis().Increment()};
}

void SetLeft(KChartView* c, const AxisLimits& a) {
    c->LeftAxis().SetMinMax(a.min, a.max);
    // A zero or negative increment leaves the axis's current one.
    if (a.increment > 0) c->LeftAxis().SetIncrement(a.increment);
}

} // namespace kel
