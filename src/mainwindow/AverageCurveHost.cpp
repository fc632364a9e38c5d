#include "mainwindow/AverageCurveHost.h"
#include "mainwindow/FrequencyResponsePage.h"

#include "curves/AverageCurveFeature.h"
#include "curves/OverlayCurves.h"
#include "dsp/FirstOrderFilter.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/UiText.h"
#include "windows/V3Drivers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QRadioButton>
#include <QTabWidget>

namespace kel {

AverageCurveFeature* InstallAverageCurve(TEasyAnalyzerForm& form) {
    AveragePageLinks links;
    links.Chart = form.FResp().chFResp;
    links.Live = form.Series(SeriesRole::FRMagnitude);
    links.LivePhase = form.Series(SeriesRole::FRPhase);
    links.Average = form.Series(SeriesRole::FRAverage);
    links.cbShowPhase = form.FResp().cbShowPhase;
    links.rbAll = form.FResp().rbAll;
    links.Waterfalls1 = form.Menus().Waterfalls1;
    links.IsFrequencyResponsePage = [&form] { return form.CurrentPage() == Page::FResp; };
    links.Closing = [&form] { return form.FinalShutdown(); };
    // The right button takes the newest overlay; the overlay feature is built later, so it is looked up
    // when the button is pressed.
    links.LastAddedCurve = [&form]() -> std::optional<CurvePoints> {
        const OverlayCurves* overlays = form.Parts().Overlays;
        return overlays != nullptr ? overlays->LastAddedCurve() : std::nullopt;
    };
    // The driver-measurement window is built later too.
    links.AdjPhaseIndex = [&form] {
        const TV3DrvForm* driver = form.Parts().Driver;
        return driver != nullptr ? driver->AdjPhaseIndex() : 0;
    };
    auto* feature = new AverageCurveFeature(form, std::move(links), &form);
    feature->setObjectName("AverageCurve");

    // An average hides the phase box; its place stays, so the buttons below do not move under the
    // pointer between two presses.
    QSizePolicy keep = form.FResp().cbShowPhase->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    form.FResp().cbShowPhase->setSizePolicy(keep);
    // The averaging buttons sit in the page's side column, below the stimulus choice.
    QWidget* stimulus = form.FResp().pFRStim;
    if (QBoxLayout* col = LayoutHolding(stimulus->parentWidget()->layout(), stimulus))
        col->insertWidget(col->indexOf(form.FResp().pFRStim) + 1, feature->Panel());

    QObject::connect(form.Menus().LoadToAvgCurve1, &QAction::triggered, feature,
                     [feature] { feature->LoadToAvgCurve1Click(); });
    QObject::connect(form.Menus().PhaseRestore1, &QAction::triggered, feature,
                     [feature] { feature->PhaseRestore1Click(); });
    QObject::connect(form.Menus().FilesintoAverage1, &QAction::triggered, feature,
                     [feature] { feature->FilesintoAverage1Click(); });
    // The phase box, the view choice and the page decide what the averaging controls show.
    QObject::connect(form.FResp().cbShowPhase, &QCheckBox::clicked, feature,
                     [feature] { feature->UpdateAverageControls(); });
    QObject::connect(form.FResp().rbAll, &QRadioButton::toggled, feature,
                     [feature] { feature->UpdateAverageControls(); });
    QObject::connect(form.PageControl(), &QTabWidget::currentChanged, feature,
                     [feature] { feature->UpdateAverageControls(); });
    // A new smoothing width makes later curves incomparable with the average: counting starts again.
    QObject::connect(form.FResp().cbSmoothFR, &QComboBox::activated, feature,
                     [feature] { feature->SmoothingChanged(); });
    feature->UpdateAverageControls();
    return feature;
}

} // namespace kel
