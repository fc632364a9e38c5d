#include "widgets/ReadoutLabel.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kel {
namespace {

// Counts the layout requests that reach a widget.
class EventCounter : public QObject {
public:
    int layoutRequests = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest) ++layoutRequests;
        return false;
    }
};

// A readout on a page of a tab widget, as the meter's readouts sit in the main window.
struct Page {
    QTabWidget tabs;
    QWidget* page = new QWidget;
    TReadoutLabel* readout = new TReadoutLabel("--.--", page);
    QLabel* caption = new QLabel("dBSPL", page);
    EventCounter counter;

    Page() {
        auto* col = new QVBoxLayout(page);
        col->addWidget(readout);
        col->addWidget(caption);
        col->addStretch();
        tabs.addTab(page, "SPL");
        tabs.resize(300, 200);
        tabs.show();
        Settle();
        tabs.installEventFilter(&counter);
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

TEST(ReadoutLabel, NewNumbersRepaintOnlyTheReadout) {
    Page p;
    // A wider text grows the hint (the layout makes room once) ...
    const QSize first = p.readout->sizeHint();
    p.readout->setText("-188.888 dBSPL");
    Page::Settle();
    const QSize wide = p.readout->sizeHint();
    EXPECT_GT(wide.width(), first.width());
    EXPECT_GE(p.readout->width(), wide.width());
    EXPECT_GE(p.counter.layoutRequests, 1);

    // ... and the numbers that follow, no wider, never make the tab widget lay out again (which would
    // repaint it whole).
    p.counter.layoutRequests = 0;
    for (const char* t : {"72.50", "1.0", "88.12", "-188.888 dBSPL", "5"}) {
        p.readout->setText(t);
        Page::Settle();
        EXPECT_EQ(p.readout->text(), t);
    }
    EXPECT_EQ(p.readout->sizeHint(), wide);
    EXPECT_EQ(p.counter.layoutRequests, 0);

    // A plain label's new text, for comparison, makes the tab widget lay out again.
    p.caption->setText("dBSPL, A weighted, long");
    Page::Settle();
    EXPECT_GT(p.counter.layoutRequests, 0);
}

} // namespace
} // namespace kel
