/*
 * Drives the equaliser search from the form. StartSearch prepares the data and starts the engine,
 * then Timer1Timer advances the search tick by tick and redraws when a step returns true. Both
 * share the engine's EqOptimizing flag, from which UpdateOptimizeControls derives what is enabled
 * or visible.
 */
#include "curves/BiQuadControls.h"

#include "io/DataMathText.h"
#include "widgets/AppMessage.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace kel {

namespace {

QString DotText(double v) {
    std::string s;
    FloatToStrDot(s, v);
    return QString::fromStdString(s);
}

} // namespace

void TBQForm::UpdateOptimizeControls() {
    const bool running = eq_.EqOptimizing;
    for (QGroupBox* b : GroupBoxes) b->setEnabled(!running);
    btnViewBQs->setEnabled(!running);
    btnInitAutoEQ->setVisible(!running);
    Optimize->setVisible(!running);
    btnStopOpt->setVisible(running);
    if (!running) Timer1->stop();
}

void TBQForm::StartSearch(bool Seed) {
    // Raised before PrepareEqData so that the edits are already locked while the data is gathered.
    eq_.EqOptimizing = true;
    UpdateOptimizeControls();
    PrepareEqData();
    const bool ok = eq_.Start(Seed);
    ShowEdits();
    RefreshEqCurve();
    if (!ok) {
        UpdateOptimizeControls();
        ShowAppMessage(QString::fromStdString(eq_.StartMessage()));
        return;
    }
    lbErrVal->setText(DotText(eq_.EqBestError));
    // The flag is read again because a search may be over by the time Start returns.
    if (eq_.EqOptimizing) Timer1->start();
    UpdateOptimizeControls();
}

void TBQForm::btnInitAutoEQClick() {
    StartSearch(true);
}

void TBQForm::OptimizeClick() {
    StartSearch(false);
}

void TBQForm::btnStopOptClick() {
    eq_.Stop();
    UpdateOptimizeControls();
    // What is drawn and exported is the accepted point the edits show.
    ShowEdits();
    RefreshEqCurve();
}

void TBQForm::Timer1Timer() {
    if (eq_.EqStopRequest) {
        // The request is used up here, and this tick takes no step.
        eq_.EqStopRequest = false;
        Timer1->stop();
        return;
    }
    if (eq_.OptimizerStep()) {
        ShowEdits();
        RefreshEqCurve();
        lbErrVal->setText(DotText(eq_.EqBestError));
    }
    if (!eq_.EqOptimizing) {
        UpdateOptimizeControls();
        if (eq_.RestartFailed) ShowAppMessage(QString::fromStdString(eq_.StartMessage()));
    }
}

} // namespace kel
