/*
 * Lends the main window's chart, smoothing box, level meter and alarm label to the station window,
 * carries out the station's requests on the main window and puts everything back afterwards. Each
 * lent widget travels in a Slot that knows its former place. RememberView and RememberPage save
 * the user's settings before the first change, and GiveBack returns the widgets and then restores
 * those settings. The saved copies are dropped on restoring, so the next lending takes fresh ones.
 */
#include "mainwindow/CalStationMainSide.h"

#include "curves/OverlayCurves.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/RecordGain.h"
#include "engine/session/HeavyLiftingThread.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/FrequencyResponsePage.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/LiveViewsHost.h"
#include "mainwindow/PageTable.h"
#include "mainwindow/SpectrumPage.h"
#include "mainwindow/SplReadout.h"
#include "widgets/ChartSeries.h"
#include "widgets/KChartView.h"
#include "windows/CalCtl.h"
#include "windows/PlaySlider.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>

#include <array>
#include <memory>
#include <optional>

namespace kel {

namespace {

// Where a lent widget came from, so that it goes back to the same place.
struct Slot {
    // These pointers turn null by themselves if the widget, its parent or its layout is deleted
    // while lent. A set widget also marks the slot as in use.
    QPointer<QWidget> widget;
    QPointer<QWidget> parent;
    QPointer<QBoxLayout> layout;
    // Stays -1 when the widget was not in a box layout; Return then goes by the geometry instead.
    int index = -1;
    int stretch = 0;
    QRect geometry;
    bool visible = true;

    // Records the old place, then moves the widget. All of it must be read before removeWidget and
    // setParent, which destroy that information. A slot in use ignores a second call, so the true
    // origin is not overwritten.
    void Lend(QWidget* w, QWidget* host) {
        if (!w || !host || widget) return;
        widget = w;
        parent = w->parentWidget();
        // Only box layouts are remembered, since going back needs an index and a stretch factor.
        layout = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
        index = layout ? layout->indexOf(w) : -1;
        stretch = (layout && index >= 0) ? layout->stretch(index) : 0;
        geometry = w->geometry();
        // Asks whether the widget itself was hidden, regardless of whether its page was on screen
        // at the time.
        visible = w->isVisibleTo(parent);
        if (layout && index >= 0) layout->removeWidget(w);
        w->setParent(host);
        if (host->layout()) host->layout()->addWidget(w);
        // setParent hides a widget, so it has to be shown again.
        w->show();
    }
    // Undoes Lend, and does nothing for an empty slot or a widget deleted meanwhile.
    void Return() {
        if (!widget) return;
        // Must come before setParent: host() finds the layout through the present parent, which
        // would afterwards be the home one.
        if (host()) host()->removeWidget(widget);
        widget->setParent(parent);
        if (layout && index >= 0)
            layout->insertWidget(index, widget, stretch);
        else
            widget->setGeometry(geometry);
        // Set last, because the change of parent hid the widget.
        widget->setVisible(visible);
        widget = nullptr;
    }
    // The layout of whatever parent the widget has now; null when nothing is lent or that parent
    // has no layout.
    QLayout* host() const {
        return widget && widget->parentWidget() ? widget->parentWidget()->layout() : nullptr;
    }
};

// The main window's settings that the station changes, as the user had them.
struct UserView {
    double bottomMin = 0, bottomMax = 0, leftMin = 0, leftMax = 0;
    bool bottomAuto = false, leftAuto = false;
    int smoothing = 0;
    int damping = 0, weighting = 0;
    IrWindowState ir;
    bool attenuator = false;
    // The label's text without the station's advice.
    QString alarmText;
};
struct UserPage {
    QWidget* page = nullptr;
    bool autHD = false;
    // In the order HD2, HD3, HD4, HD5, THD; saving and restoring both index the boxes this way.
    std::array<bool, 5> harmonics{};
    QRadioButton* windowing = nullptr;
};

// Tolerates a missing button. setChecked emits toggled but not clicked, so work tied to a click
// has to be started separately.
void Check(QAbstractButton* b, bool on) {
    if (b) b->setChecked(on);
}

// Holds the form by reference and must not outlive it; the form owns the object through
// CalStationSide. The play-level window may be absent or go first, hence the guarded pointer.
class TCalStationMainSide final : public CalStationMainSide {
public:
    TCalStationMainSide(TEasyAnalyzerForm& form, TPlayLevelForm* playLevel)
        : form_(form), playLevel_(playLevel) {}

    KChartView* LendChart(QWidget* host) override {
        KChartView* c = form_.FResp().chFResp;
        if (!c) return nullptr;
        // Must precede the changes below, which also use the alarm text it saves.
        RememberView();
        chart_.Lend(c, host);
        // The overload panel shows on the station's chart, near its top, with its advice.
        if (QLabel* alarm = form_.Strip().pAlarm) {
            alarm_.Lend(alarm, c);
            // Built from the saved text, so lending again does not add the advice a second time.
            alarm->setText(view_->alarmText + "\nturn down the volume!");
            // Lend has just shown the label, but it is to stay hidden until there is an overload.
            alarm->hide();
        }
        // The chart shows the station's curves only; the added curves come back with it.
        if (OverlayCurves* o = form_.Parts().Overlays) o->HideAll1Click();
        return c;
    }
    void LendSmoothingBox(QWidget* host) override {
        RememberView();
        QComboBox* box = form_.FResp().cbSmoothFR;
        smooth_.Lend(box, host);
        // Both smoothing boxes at 1/6 octave: the station measures on the distortion page.
        if (box && box->count() > 5) {
            // Entry 5 is the sixth, hence the count test. Setting the index from code emits no
            // activated signal, so the handler is called directly.
            box->setCurrentIndex(5);
            form_.onSmoothingChanged(box);
        }
    }
    void SetUpStationMeasurement() override {
        RememberView();
        SpectrumPage& spl = form_.Spl();
        if (QAbstractButton* b = spl.rgDamping ? spl.rgDamping->button(1) : nullptr) {
            // Unlike ClickItem, this runs the handler even if the button was already checked, so
            // the damping is applied in any case.
            b->setChecked(true);
            spl.rgDampingClick(1);
        }
        FrequencyResponsePage& fr = form_.FResp();
        // The left edge keeps its live value, while the current and the saved right edge are both
        // set to 3.1. WindowToSnapshot has to follow, once all three are in place.
        fr.Ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
        fr.Ir.WindowRight = fr.Ir.SavedWindowRight = 3.1;
        fr.WindowToSnapshot();
        SetAttenuatorUsed(false);
        Worker().AxisRebuildRequested.store(true);
    }
    // Widgets go home first, so the settings are restored on complete pages. With nothing lent or
    // saved, the returns do nothing and only the view settings are stored.
    void GiveBack() override {
        chart_.Return();
        smooth_.Return();
        meter_.Return();
        // Has to run before alarm_.Return(), which clears the mark that the label is lent.
        if (QLabel* alarm = form_.Strip().pAlarm; alarm && alarm_.widget && view_)
            alarm->setText(view_->alarmText);
        alarm_.Return();
        // Drops the station's callback, so that later readings do not reach a window that may be
        // gone.
        if (TLiveViewHost* h = CurrentLiveViews(); h && h->Meter) h->Meter->OnReading = nullptr;
        RestoreUserSettings();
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
        // The user's page must be noted before the tab changes on the next line.
        RememberPage();
        // Measurement mode 0 gives the spectrum page and mode 3 the distortion page.
        form_.PageControl()->setCurrentWidget(form_.PageWidget(PageOfMeasMode(spl ? 0 : 3)));
        if (spl) {
            SpectrumPage& p = form_.Spl();
            ClickItem(p.rgDamping, 1, [&p] { p.rgDampingClick(1); });
            ClickItem(p.rgWeighting, 0, [&p] { p.rgWeightingClick(0); });
            return;
        }
        FrequencyResponsePage& fr = form_.FResp();
        if (fr.rbBlended && !fr.rbBlended->isChecked()) {
            fr.rbBlended->setChecked(true);
            fr.rbAllClick();
        }
        DistortionPage& d = form_.Disto();
        Check(d.cbAutHD, false);
        for (QCheckBox* b : {d.cbHD2, d.cbHD3, d.cbHD4, d.cbHD5, d.cbTHD}) {
            // Only boxes that are on are switched off, each followed by its handler, since
            // setChecked alone does not act as a click.
            if (!b || !b->isChecked()) continue;
            b->setChecked(false);
            d.cbHD2Click(b);
        }
    }
    void LendSplReadout(QWidget* group, std::function<void(double)> onReading) override {
        TLiveViewHost* h = CurrentLiveViews();
        if (!h || !h->Meter) return;
        // Set before lending, and replaced on a repeated call even though the slot then ignores
        // the second lending.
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
        // Triggering the menu entry runs the same handlers as the user's choice, and does nothing
        // while the entry is disabled.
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
    // Acts like a user's click: checks the button and runs the handler, but only on a real change.
    // A missing group or unknown id is ignored, so a saved id of -1, meaning none was checked,
    // restores nothing.
    template <class F> static void ClickItem(QButtonGroup* g, int item, F&& apply) {
        QAbstractButton* b = g ? g->button(item) : nullptr;
        if (!b || b->isChecked()) return;
        b->setChecked(true);
        apply();
    }
    // Taken before the station's first change, once per lending.
    void RememberView() {
        // The first call wins; a later one would record the station's own settings as the user's.
        if (view_) return;
        UserView v;
        if (KChartView* c = form_.FResp().chFResp) {
            v.bottomMin = c->BottomAxis().Minimum();
            v.bottomMax = c->BottomAxis().Maximum();
            v.bottomAuto = c->BottomAxis().Automatic();
            v.leftMin = c->LeftAxis().Minimum();
            v.leftMax = c->LeftAxis().Maximum();
            v.leftAuto = c->LeftAxis().Automatic();
        }
        v.smoothing = form_.FResp().cbSmoothFR ? form_.FResp().cbSmoothFR->currentIndex() : 0;
        SpectrumPage& spl = form_.Spl();
        v.damping = spl.rgDamping ? spl.rgDamping->checkedId() : 0;
        v.weighting = spl.rgWeighting ? spl.rgWeighting->checkedId() : 0;
        v.ir = form_.FResp().Ir;
        // The window edges come from the live snapshot, the values in use, and replace those in
        // the page's copy.
        v.ir.WindowLeft = Worker().LiveSnapshot.WindowLeft;
        v.ir.WindowRight = Worker().LiveSnapshot.WindowRight;
        v.attenuator = Devices().ui.attenuatorUsed;
        if (form_.Strip().pAlarm) v.alarmText = form_.Strip().pAlarm->text();
        view_ = v;
    }
    void RememberPage() {
        if (page_) return;
        UserPage p;
        p.page = form_.PageControl()->currentWidget();
        DistortionPage& d = form_.Disto();
        p.autHD = d.cbAutHD && d.cbAutHD->isChecked();
        const QCheckBox* boxes[] = {d.cbHD2, d.cbHD3, d.cbHD4, d.cbHD5, d.cbTHD};
        for (std::size_t i = 0; i < p.harmonics.size(); ++i)
            p.harmonics[i] = boxes[i] && boxes[i]->isChecked();
        FrequencyResponsePage& fr = form_.FResp();
        // Stays null if none of the three is checked, and restoring then leaves the choice alone.
        for (QRadioButton* b : {fr.rbAll, fr.rbWindowed, fr.rbBlended})
            if (b && b->isChecked()) p.windowing = b;
        page_ = p;
    }
    // Restores the two saved parts independently, since the station may have lent widgets without
    // ever changing the page, and clears each one once it is done.
    void RestoreUserSettings() {
        if (page_) {
            DistortionPage& d = form_.Disto();
            Check(d.cbAutHD, page_->autHD);
            QCheckBox* boxes[] = {d.cbHD2, d.cbHD3, d.cbHD4, d.cbHD5, d.cbTHD};
            for (std::size_t i = 0; i < page_->harmonics.size(); ++i) {
                // Boxes already in the user's state are skipped, so the handler runs only for real
                // changes.
                if (!boxes[i] || boxes[i]->isChecked() == page_->harmonics[i]) continue;
                boxes[i]->setChecked(page_->harmonics[i]);
                d.cbHD2Click(boxes[i]);
            }
            if (page_->windowing && !page_->windowing->isChecked()) {
                page_->windowing->setChecked(true);
                form_.FResp().rbAllClick();
            }
            if (page_->page) form_.PageControl()->setCurrentWidget(page_->page);
            page_.reset();
        }
        if (view_) {
            const UserView& v = *view_;
            SpectrumPage& spl = form_.Spl();
            // v refers to the contents of view_, so the reset has to wait until the last use of v
            // below.
            ClickItem(spl.rgDamping, v.damping, [&spl, &v] { spl.rgDampingClick(v.damping); });
            ClickItem(spl.rgWeighting, v.weighting, [&spl, &v] { spl.rgWeightingClick(v.weighting); });
            FrequencyResponsePage& fr = form_.FResp();
            // The page's window is put back first, then passed on by WindowToSnapshot, the same
            // order as when the station set it.
            fr.Ir = v.ir;
            fr.WindowToSnapshot();
            if (Devices().ui.attenuatorUsed != v.attenuator) SetAttenuatorUsed(v.attenuator);
            if (QComboBox* box = fr.cbSmoothFR; box && box->currentIndex() != v.smoothing) {
                box->setCurrentIndex(v.smoothing);
                form_.onSmoothingChanged(box);
            }
            if (KChartView* c = fr.chFResp) {
                c->BottomAxis().SetAutomatic(v.bottomAuto);
                c->LeftAxis().SetAutomatic(v.leftAuto);
                c->BottomAxis().SetMinMax(v.bottomMin, v.bottomMax);
                c->LeftAxis().SetMinMax(v.leftMin, v.leftMax);
            }
            if (OverlayCurves* o = form_.Parts().Overlays) o->Showall1Click();
            view_.reset();
        }
        // The station's page changes stored its axes on the way: the user's own go back into the file.
        form_.SaveViewSettings();
    }

    TEasyAnalyzerForm& form_;
    QPointer<TPlayLevelForm> playLevel_;
    Slot chart_, smooth_, meter_, alarm_;
    std::optional<UserView> view_;
    std::optional<UserPage> page_;
};

} // namespace

// Replaces any side the form already holds. Without a play-level window, the calls for the play
// boxes have no effect.
void InstallCalStationSide(TEasyAnalyzerForm& form, TPlayLevelForm* playLevel) {
    form.CalStationSide = std::make_shared<TCalStationMainSide>(form, playLevel);
}

bool OpenCalStationWindow(TEasyAnalyzerForm& form) {
    // One side per main window, living as long as the window.
    if (!form.CalStationSide) InstallCalStationSide(form, nullptr);
    // A side installed earlier, perhaps with its play-level window, is used as it is. The result
    // is true only when a station window was obtained.
    return OpenCalStation(form, *form.CalStationSide) != nullptr;
}

} // namespace kel
