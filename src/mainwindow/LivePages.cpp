// The shared part of the live pages and the builders they use.

#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "dsp/Colors.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kel {

QColor Bgr(std::int32_t bgr) {
    return QColor::fromRgb(RgbHexFromBgr(bgr));
}

KChartView* NewChart(QWidget* parent, const char* name, bool logBottom, const QString& bottomTitle,
                     const QString& leftTitle, AxisRange bottom, AxisRange left) {
    auto* c = new KChartView(parent);
    c->setObjectName(name);
    c->SetLegendVisible(false);
    c->BottomAxis().SetLogarithmic(logBottom);
    c->BottomAxis().SetAutomatic(false);
    c->LeftAxis().SetAutomatic(false);
    c->BottomAxis().SetMinMax(bottom.min, bottom.max);
    c->LeftAxis().SetMinMax(left.min, left.max);
    c->BottomAxis().SetTitle(bottomTitle);
    c->LeftAxis().SetTitle(leftTitle);
    c->setMinimumSize(200, 120);
    return c;
}

ChartSeries* NewSeries(KChartView* c, const char* title, std::int32_t bgr, int width, SeriesStyle style) {
    ChartSeries& s = c->AddSeries(style, QString::fromLatin1(title));
    s.SetColor(Bgr(bgr));
    s.SetPenWidth(width);
    return &s;
}

QComboBox* NewSmoothingBox(QWidget* parent, const char* name, const char* lastItem) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems({"none", "1/96 octave", "1/48 octave", "1/24 octave", "1/12 octave", "1/6 octave",
                   "1/3 octave", QString::fromLatin1(lastItem)});
    box->setCurrentIndex(5);
    return box;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption, bool checked) {
    auto* b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
}

void KeepRoomWhenHidden(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
    }
}

double At(Values v, std::size_t i, double fallback) {
    return i < v.size() ? v[i] : fallback;
}

void SetVisible(QLabel* l, bool on) {
    if (l != nullptr) l->setVisible(on);
}

namespace {

// The controls beside a page's chart. On a small window the column scrolls instead of squeezing its
// controls until they overlap; it is as wide as its widest control plus room for the scroll bar. With
// roomForHidden the hidden controls count as well, so that a view choice that shows and hides some of
// them keeps the column's width (and the chart's, and the place of the choice itself under the pointer),
// and the column asks for more room when a control's text grows rather than cut it off.
class SideColumnArea : public QScrollArea {
public:
    explicit SideColumnArea(bool roomForHidden) : roomForHidden_(roomForHidden) {
        setObjectName("SideColumn");
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    void Hold(QWidget* holder) {
        setWidget(holder);
        if (roomForHidden_) holder->installEventFilter(this);
    }
    QSize sizeHint() const override {
        const QWidget* w = widget();
        int width = w != nullptr ? w->sizeHint().width() : 0;
        if (w != nullptr && w->layout() != nullptr && roomForHidden_)
            for (int i = 0; i < w->layout()->count(); ++i) {
                QLayoutItem* item = w->layout()->itemAt(i);
                if (const QWidget* c = item->widget(); c != nullptr)
                    width = std::max(width, c->sizeHint().width());
                else if (const QLayout* inner = item->layout(); inner != nullptr)
                    width = std::max(width, inner->sizeHint().width());
            }
        return {width + verticalScrollBar()->sizeHint().width(), 0};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A control's text changed (a band edge): the column asks its row for the width again.
        if (watched == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, e);
    }

private:
    bool roomForHidden_;
};

} // namespace

QVBoxLayout* SideColumn(QHBoxLayout* row, bool roomForHidden) {
    auto* area = new SideColumnArea(roomForHidden);
    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    area->Hold(holder);
    row->addWidget(area);
    return col;
}

LivePage::LivePage(Page kind, const char* objectName, const PageHost& host)
    : widget_(new QWidget), host_(host), kind_(kind) {
    widget_->setObjectName(objectName);
}

void LivePage::ReadOptions(TLiveViewOptions&) const {}

void LivePage::PassFinished(bool, int) {}

ChartSeries* LivePage::Own(SeriesRole role, ChartSeries* s) {
    series_[static_cast<std::size_t>(role)] = s;
    return s;
}

KChartView* LivePage::MainChart() const {
    TLiveViewTargets t;
    FillCharts(t);
    return t.*(InfoOf(kind_).MainChart);
}

void LivePage::FillTargets(TLiveViewTargets& t) const {
    FillCharts(t);
    for (std::size_t i = 0; i < series_.size(); ++i)
        if (series_[i] != nullptr) t.Series[i] = series_[i];
}

bool Inside(const ChartAxis& a, double v) {
    return v >= std::min(a.Minimum(), a.Maximum()) && v <= std::max(a.Minimum(), a.Maximum());
}

namespace {

class PressFilter : public QObject {
public:
    PressFilter(QObject* parent, std::function<bool(QObject*, QMouseEvent*)> f)
        : QObject(parent), f_(std::move(f)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        return e->type() == QEvent::MouseButtonPress && f_(watched, static_cast<QMouseEvent*>(e));
    }

private:
    std::function<bool(QObject*, QMouseEvent*)> f_;
};

} // namespace

void OnMousePress(QObject* owner, std::function<bool(QObject*, QMouseEvent*)> f,
                  std::initializer_list<QWidget*> widgets) {
    auto* presses = new PressFilter(owner, std::move(f));
    for (QWidget* w : widgets) w->installEventFilter(presses);
}

} // namespace kel
