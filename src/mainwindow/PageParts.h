#pragma once
// Small builders the pages share: a chart with its axes, a series, a smoothing box, a check box and the
// column of controls beside a chart; and small helpers of their drawing. Window thread only.

#include "mainwindow/LiveViews.h"
#include "mainwindow/ViewSettings.h"
#include "widgets/ChartSeries.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QLabel;
class QComboBox;
class QMouseEvent;
class QObject;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace kel {

class ChartAxis;
class KChartView;

QColor Bgr(std::int32_t bgr);
KChartView* NewChart(QWidget* parent, const char* name, bool logBottom, const QString& bottomTitle,
                     const QString& leftTitle, AxisRange bottom, AxisRange left);
ChartSeries* NewSeries(KChartView* c, const char* title, std::int32_t bgr, int width = 1,
                       SeriesStyle style = SeriesStyle::Line);
QComboBox* NewSmoothingBox(QWidget* parent, const char* name, const char* lastItem);
QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption, bool checked = false);
// The column of controls beside a page's chart (it scrolls on a small window); with roomForHidden it is
// as wide as its widest control also while that control is hidden.
QVBoxLayout* SideColumn(QHBoxLayout* row, bool roomForHidden = false);
// These widgets keep their room in the layout while hidden, so that the controls beside and below them
// do not move under the pointer when they come and go.
void KeepRoomWhenHidden(std::initializer_list<QWidget*> widgets);

// For the pages' drawing: element i of a result's array, or the fallback past its end; a label shown or
// hidden (a null label is skipped); the red of the markers and the impulse response ($0000FF).
double At(Values v, std::size_t i, double fallback = 0.0);
// Whether v lies within the axis's limits (either way round).
bool Inside(const ChartAxis& a, double v);
// Mouse presses on these widgets reach f before the widget sees them (on a button: a right press, which
// Qt turns into no click, or a press with Shift); f returns true to use the press up. The filter is a
// child of owner.
void OnMousePress(QObject* owner, std::function<bool(QObject*, QMouseEvent*)> f,
                  std::initializer_list<QWidget*> widgets);
void SetVisible(QLabel* l, bool on);
inline const QColor kTraceRed{0xFF, 0x00, 0x00};

} // namespace kel
