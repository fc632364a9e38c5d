#include "mainwindow/CalStationMainSide.h"

#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/PageTable.h"
#include "mainwindow/SplReadout.h"
#include "widgets/ChartSeries.h"
#include "widgets/KChartView.h"
#include "windows/CalCtl.h"
#include "windows/PlaySlider.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTabWidget>

#include <memory>

namespace kel {

namespace {

// Where a lent widget came from, so that it goes back to the same place.
struct Slot {
    QPointer<QWidget> widget;
    QPointer<QWidget> parent;
    QPointer<QBoxLayout> layout;
    int index = -1;
    int stretch = 0;
    QRect geometry;
    bool visible = true;

    void Lend(QWidget* w, QWidget* host) {
        if (!w || !host || widget) return;
        widget = w;
        parent = w->parentWidget();
        layout = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
        index = layout ? layout->indexOf(w) : -1;
        stretch = (layout && index >= 0) ? layout->stretch(index) : 0;
        geometry = w->geometry();
        visible = w->isVisibleTo(parent);
        if (layout && index >= 0) layout->removeWidget(w);
        w->setParent(host);
        if (host->layout()) host->layout()->addWidget(w);
        w->show();
    }
    void Return() {
        if (!widget) return;
        if (host()) host()->removeWidget(widget);
        widget->setParent(parent);
        if (layout && index >= 0)
            layout->insertWidget(index, widget, stretch);
        else
            widget->setGeometry(geometry);
        widget->setVisible(visible);
        widget = nullptr;
    }
    QLayout* host() const {
        return widget && widget->parentWidget() ? widget->parentWidget()->layout() : nullptr;
    }
};

class TCalStationMainSide final : public CalStationMainSide {
public:
    TCalStationMainSide(TEasyAnalyzerForm& form, TPlayLevelForm* playLevel)
        : form_(form), playLevel_(playLevel) {}

    KChartView* LendChart(QWidget* host) override {
        KChartView* c = form_.FResp().chFResp;
        chart_.Lend(c, host);
        return c;
    }
    void LendSmoothingBox(QWidget* host) override {
        QComboBox* box = form_.FResp().cbSmoothFR;
        // Both smoothing boxes at 1/6 octave: the station measures on the distortion page.
        for (QComboBox* b : {box, form_.Disto().cbSmoothHD})
            if (b && b->count() > 5) b->setCurrentIndex(5);
        smooth_.Lend(box, host);
    }
    void GiveBack() override {
        chart_.Return();
        smooth_.Return();
        meter_.Return();
        if (TLiveViewHost* h = CurrentLiveViews(); h && h->Meter) h->Meter->OnReading = nullptr;
    }
    void HideStationControls() override {
        if (QCheckBox* phase = form_.FResp().cbShowPhase) {
            phase->setChecked(false);
            phase->hide();
        }
        // The lent chart shows the station's curves only: the page's own live traces stay empty.
        for (SeriesRole r : {SeriesRole::FRMagnitude, SeriesRole::FRPhase, SeriesRole::FRAverage,
                             SeriesRole::FRShifted, SeriesRole::FREqualized, SeriesRole::FREqTarget})
            if (ChartSeries* s = form_.Series(r)) s->Clear();
    }
    void ShowMeasurementPage(bool spl) override {
        form_.PageControl()->setCurrentWidget(form_.PageWidget(PageOfMeasMode(spl ? 0 : 3)));
    }
    void LendSplReadout(QWidget* group, std::function<void(double)> onReading) override {
        TLiveViewHost* h = CurrentLiveViews();
        if (!h || !h->Meter) return;
        h->Meter->OnReading = std::move(onReading);
        meter_.Lend(h->Meter, group);
    }
    void HideSyncWarnings() override {
        if (TLiveViewHost* h = CurrentLiveViews()) {
            for (QLabel* l : {h->Views.T.lbSynch, h->Views.T.lbSynchHD})
                if (l) l->hide();
        }
    }
    void HideMainWindow() override { form_.hide(); }
    void ResetSystem() override { form_.RESETSYSTEM1Click(); }
    void SelectPlayDevice() override {
        if (QAction* a = form_.Menus().Playbacksoundcard1) a->trigger();
    }
    void PlaySettings() override {
        if (QAction* a = form_.Menus().mnPBMixer) a->trigger();
    }
    void CloseProgram() override { form_.close(); }
    void RegisterPlayBox(QCheckBox* box) override {
        if (playLevel_) playLevel_->RegisterPlayBox(box);
    }
    void SyncSoundcardPlay() override {
        if (playLevel_) playLevel_->SyncSoundcardPlay(false);
    }

private:
    TEasyAnalyzerForm& form_;
    QPointer<TPlayLevelForm> playLevel_;
    Slot chart_, smooth_, meter_;
};

} // namespace

void InstallCalStationSide(TEasyAnalyzerForm& form, TPlayLevelForm* playLevel) {
    form.CalStationSide = std::make_shared<TCalStationMainSide>(form, playLevel);
}

bool OpenCalStationWindow(TEasyAnalyzerForm& form) {
    // One side per main window, living as long as the window.
    if (!form.CalStationSide) InstallCalStationSide(form, nullptr);
    return OpenCalStation(form, *form.CalStationSide) != nullptr;
}

} // namespace kel
