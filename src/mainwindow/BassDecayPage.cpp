#include "mainwindow/LivePages.h"
#include "mainwindow/PageParts.h"

#include "widgets/KChartView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kel {

BassDecayPage::BassDecayPage(TEasyAnalyzerForm&) : LivePage(Page::BD, "tsBD") {
    QWidget* page = widget_;
    auto* grid = new QVBoxLayout(page);
    chBassMode = NewChart(page, "chBassMode", true, "Frequency [Hz]", "[msec]", {5, 600}, {0, 1000});
    BD0dB = NewSeries(chBassMode, "BD0dB", 0x000000, 2);
    BD5dB = NewSeries(chBassMode, "BD5dB", 0x0000FF);
    BD10dB = NewSeries(chBassMode, "BD10dB", 0x008000);
    BD15dB = NewSeries(chBassMode, "BD15dB", 0xFF0000);
    auto* lower = new QHBoxLayout;
    chIRBD = NewChart(page, "chIRBD", false, "Time [msec]", "", {-10, 500}, {-1, 1});
    seIRBD = NewSeries(chIRBD, "seIRBD", 0x000000);
    chBassResponse = NewChart(page, "chBassResponse", true, "Frequency [Hz]", "[dBSPL]", {5, 600}, {20, 95});
    seBassResponse = NewSeries(chBassResponse, "seBassResponse", 0x000000, 2);
    lower->addWidget(chIRBD, 1);
    lower->addWidget(chBassResponse, 1);
    grid->addWidget(chBassMode, 3);
    grid->addLayout(lower, 2);
}

KChartView* BassDecayPage::Chart(ChartRole role) const {
    switch (role) {
    case ChartRole::BassDecay:
        return chBassMode;
    case ChartRole::BassImpulse:
        return chIRBD;
    case ChartRole::BassResponse:
        return chBassResponse;
    default:
        return nullptr;
    }
}

void BassDecayPage::FillTargets(TLiveViewTargets& t) const {
    t.chBassMode = chBassMode;
    t.chBassResponse = chBassResponse;
    t.BD0dB = BD0dB;
    t.BD5dB = BD5dB;
    t.BD10dB = BD10dB;
    t.BD15dB = BD15dB;
    t.seBassResponse = seBassResponse;
}

} // namespace kel
