// Every chart of every page keeps a usable place when the window is made small or large, when pages are
// switched between sizes, and after the window was parked for a snapshot.
#include "mainwindow/Relayout.h"

#include "engine/session/EngineFacade.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/QuietForm.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"
#include "windows/WindowTestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QToolButton>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kel {
namespace {

class RelayoutTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        form = test::MakeQuietForm(engine_);
        form->show();
        QApplication::processEvents();
        // The views show after the first watchdog tick; here at once.
        form->findChild<QTabWidget*>("PageControl1")->setVisible(true);
    }
    void TearDown() override {
        form.reset();
        WindowTestHome::TearDown();
    }
    // Each visible chart of the page lies inside it and is big enough to draw a grid in.
    void ExpectChartsLaidOut(Page p, QSize size) {
        QWidget* page = form->PageWidget(p);
        int charts = 0;
        for (KChartView* c : page->findChildren<KChartView*>()) {
            if (!c->isVisibleTo(page)) continue;
            ++charts;
            const QRect r(c->mapTo(page, QPoint(0, 0)), c->size());
            EXPECT_GE(c->width(), 150)
                << c->objectName().toStdString() << " at " << size.width() << "x" << size.height();
            EXPECT_GE(c->height(), 80)
                << c->objectName().toStdString() << " at " << size.width() << "x" << size.height();
            EXPECT_TRUE(page->rect().contains(r)) << c->objectName().toStdString() << " leaves its page at "
                                                  << size.width() << "x" << size.height();
        }
        EXPECT_GT(charts, 0) << "page " << static_cast<int>(p);
    }
    // The controls beside the charts keep their height (a squeezed radio group draws its buttons over
    // each other) and do not overlap.
    void ExpectControlsUnsqueezed(Page p, QSize size) {
        QWidget* page = form->PageWidget(p);
        std::vector<std::pair<QAbstractButton*, QRect>> seen;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(page) || qobject_cast<QToolButton*>(b) != nullptr) continue;
            const QString at = QString("%1 at %2x%3")
                                   .arg(b->objectName().isEmpty() ? b->text() : b->objectName())
                                   .arg(size.width())
                                   .arg(size.height());
            EXPECT_GE(b->height(), b->minimumSizeHint().height()) << at.toStdString();
            const QRect r(b->mapTo(page, QPoint(0, 0)), b->size());
            for (const auto& [other, o] : seen)
                EXPECT_FALSE(r.intersects(o))
                    << at.toStdString() << " overlaps " << other->text().toStdString();
            seen.emplace_back(b, r);
        }
    }
    EngineFacade engine_;
    std::unique_ptr<TEasyAnalyzerForm> form;
};

TEST_F(RelayoutTest, ChartsAndControlsStayLaidOutSmallLargeAndAcrossPages) {
    for (QSize size : {QSize(800, 600), QSize(1920, 1080), form->minimumSize(), QSize(1280, 720)}) {
        form->resize(size);
        PostResizeMessage(*form);
        QApplication::processEvents();
        for (int i = 0; i < kPageCount; ++i) {
            const Page p = static_cast<Page>(i);
            form->ShowPage(p, PageChangeSender::Control);
            QApplication::processEvents();
            ExpectChartsLaidOut(p, size);
            ExpectControlsUnsqueezed(p, size);
        }
    }
}

TEST_F(RelayoutTest, ParkingRemembersTheBoundsAndRestoringPutsThemBack) {
    form->setGeometry(40, 50, 900, 650);
    QApplication::processEvents();
    const QRect before = form->geometry();
    SavedBounds saved;
    ParkAndRelayout(*form, saved);
    EXPECT_EQ(saved.Rect(), before);
    EXPECT_EQ(form->size(), before.size()) << "parking keeps the size";
    EXPECT_TRUE(form->updatesEnabled());
    RestoreBounds(*form, saved);
    QApplication::processEvents();
    EXPECT_EQ(form->geometry(), before);
    ExpectChartsLaidOut(form->CurrentPage(), form->size());

    const QRect now = form->geometry();
    RestoreBounds(*form, SavedBounds{}); // nothing remembered: the window stays
    EXPECT_EQ(form->geometry(), now);
}

} // namespace
} // namespace kel
