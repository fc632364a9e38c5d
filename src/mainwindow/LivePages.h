#pragma once
// What every live page of the main window has: `LivePage`, the base of the six page classes. A page
// builds and owns its charts, series and controls, hands them to the live views (FillTargets), reads its
// controls into the view options and the settings of its pass (ReadOptions), lays out its controls and
// handles them (reaching the window only through its PageHost), draws a pass's result and
// says its caption, mode, capture and menu entries (its PageInfo, in its own file). Its series it keeps
// by role (Series): a series is named in its page's file only. The main window holds the pages in its tab
// control and reaches their parts through them.
//
// To add a page: one file with its class (derived from LivePage) and its PageInfo, plus its kind in
// Page and its line in the page list (PageTable). A page whose controls the window's handlers reach
// declares its class in a header of its own name beside it (FrequencyResponsePage.h, ...). Window thread
// only.

#include "features/FeatureHost.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/PageHost.h"
#include "mainwindow/PageTable.h"

#include <array>

class QWidget;

namespace kel {

class ChartSeries;
class KChartView;
class TEasyAnalyzerForm;

class LivePage {
public:
    LivePage(Page kind, const char* objectName, const PageHost& host);
    virtual ~LivePage() = default;
    LivePage(const LivePage&) = delete;
    LivePage& operator=(const LivePage&) = delete;

    Page Kind() const { return kind_; }
    // The page's widget (the tab control owns it once added).
    QWidget* Widget() const { return widget_; }
    // The page's chart of a role; null when it has none.
    virtual KChartView* Chart(ChartRole role) const = 0;
    // Its main chart (PageInfo::MainChart).
    KChartView* MainChart() const;
    // The page's series of a role; null when it has none.
    ChartSeries* Series(SeriesRole role) const { return series_[static_cast<std::size_t>(role)]; }
    // Its charts, labels and series for the live views.
    void FillTargets(TLiveViewTargets& t) const;
    // Its controls into the options the live views read.
    virtual void ReadOptions(TLiveViewOptions& o) const;
    // After each analysis pass (drawn: the live views drew it; measMode: the mode it ran in).
    virtual void PassFinished(bool drawn, int measMode);
    // Which menu entries and controls it shows.
    PageMenus Menus(const PageMenuInputs& in) const { return PageMenusFor(kind_, in); }

protected:
    // Keeps a series the page made under its role.
    ChartSeries* Own(SeriesRole role, ChartSeries* s);
    virtual void FillCharts(TLiveViewTargets& t) const = 0;

    QWidget* widget_;
    // What the page needs of the window.
    PageHost host_;

private:
    Page kind_;
    std::array<ChartSeries*, kSeriesRoleCount> series_{};
};

} // namespace kel
