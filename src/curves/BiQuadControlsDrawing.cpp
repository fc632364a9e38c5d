#include "curves/BiQuadControls.h"

#include "curves/AverageCurveFeature.h"
#include "widgets/AppMessage.h"
#include "widgets/ChartSeries.h"
#include "widgets/EditReal.h"
#include "widgets/UseHTMLHelp.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>

namespace kel {

namespace {

const char* const kNoAverageMessage =
    "Equalizer available ONLY when Average Curve is shown!\r\n(you can load an Average Curve from the "
    "\"File\"->\"Load To Avg Curve\" or \"Make Weighted Average\" menus)";
constexpr int kHelpContext = 115;
const double kRates[3] = {48000.0, 96000.0, 192000.0};

// Two panels that take one place: the one going is hidden before the other shows. Showing a widget lays
// out its window at once, and a layout that saw both panels for that moment would grow the window by
// one panel's height, which hiding the other never gives back.
void ShowOneOf(QWidget* Shown, QWidget* Hidden) {
    Hidden->hide();
    Shown->show();
}

} // namespace

void TBQForm::ShowEdits() {
    for (int n = 0; n < EqSectionCount; ++n) {
        const EqSectionEdits& e = eq_.Edits[n];
        {
            const QSignalBlocker block(KindBoxes[n]);
            KindBoxes[n]->setCurrentIndex(e.KindIndex);
        }
        ModeGroups[n]->button(static_cast<int>(e.Mode))->setChecked(true);
        FreqEdits[n]->SetMaxValue(eq_.MaxFrequency());
        FreqEdits[n]->SetRealValue(e.Freq);
        QEdits[n]->SetRealValue(e.Q);
        GainEdits[n]->SetRealValue(e.GainDB);
        const bool bypassed = e.Mode == EqMode::Byp;
        const bool manual = e.Mode == EqMode::Man;
        for (QWidget* w :
             std::initializer_list<QWidget*>{KindBoxes[n], FreqEdits[n], QEdits[n], GainEdits[n]}) {
            w->setVisible(!bypassed);
            w->setEnabled(manual);
        }
    }
}

void TBQForm::SectionModeChanged(int n) {
    eq_.SetMode(n, static_cast<EqMode>(ModeGroups[n]->checkedId()));
    ShowEdits();
    RefreshEqCurve();
    SyncAutoCheck();
}

void TBQForm::SyncAutoCheck() {
    const bool any = eq_.AnyAuto();
    if (chbAutoEQ->isChecked() == any) return;
    chbAutoEQ->setChecked(any);
    chbAutoEQClick();
}

bool TBQForm::AverageUsable() const {
    const CurveSeries& a = average_.Hold().Average;
    return a.Active && a.size() > 2;
}

void TBQForm::ReadAverage() {
    const CurveSeries& a = average_.Hold().Average;
    if (a.Active)
        eq_.SetAverage(a.X, a.Y);
    else
        eq_.SetAverage({}, {});
}

void TBQForm::ShowEqualizer1Click() {
    if (!AverageUsable()) {
        ShowAppMessage(kNoAverageMessage);
        hide();
        if (ShowEqualizer1 != nullptr) ShowEqualizer1->setChecked(false);
        if (links_.EQdCurve != nullptr) links_.EQdCurve->SetActive(false);
        return;
    }
    if (isVisible()) {
        hide();
        return;
    }
    if (!activated_) {
        // Opens centred on the desktop.
        adjustSize();
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    if (ShowEqualizer1 != nullptr) ShowEqualizer1->setChecked(true);
}

void TBQForm::AverageChanged() {
    if (!AverageUsable()) {
        // The curves go with the average they were designed on.
        for (ChartSeries* s : {links_.EQdCurve, links_.EQTargetCurve}) {
            if (s == nullptr) continue;
            s->Clear();
            s->SetActive(false);
        }
        hide();
        return;
    }
    if (isVisible()) {
        chbAutoEQClick();
        RefreshEqCurve();
    }
}

void TBQForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!activated_) activated_ = true;
    // The equalized curve is drawn last, so the designer opens showing it whatever the modes.
    chbAutoEQClick();
    RefreshEqCurve();
}

void TBQForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A search left running would draw the equalized curve again with the designer closed.
    if (eq_.EqOptimizing) btnStopOptClick();
    if (ShowEqualizer1 != nullptr) ShowEqualizer1->setChecked(false);
    for (ChartSeries* s : {links_.EQdCurve, links_.EQTargetCurve})
        if (s != nullptr) s->SetActive(false);
}

void TBQForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1) {
        ShowHelpContext(kHelpContext);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TBQForm::ApplyHeight() {
    const bool full = cbShowEQFilters->isChecked();
    GroupBox1->setVisible(full);
    // Full height with the sections, compact (down to "show parametric EQ filters") without.
    if (layout() != nullptr) layout()->activate();
    resize(width(), sizeHint().height());
}

void TBQForm::chbAutoEQClick() {
    ApplyHeight();
    ersMaxPer->setVisible(chbAutoEQ->isChecked());
    lblMaxPer->setVisible(chbAutoEQ->isChecked());
    if (!chbAutoEQ->isChecked()) {
        for (ChartSeries* s : {links_.EQTargetCurve, links_.EQdCurve}) {
            if (s == nullptr) continue;
            s->Clear();
            s->SetActive(false);
        }
    }
    PrepareEqData();
}

void TBQForm::PrepareEqData() {
    ReadAverage();
    if (!eq_.PrepareEqData()) return;
    if (ChartSeries* s = links_.EQTargetCurve) {
        const CurveSeries& t = eq_.TargetCurve();
        s->Replace(t.X, t.Y);
        s->SetActive(true);
    }
    const QString note = QString::fromStdString(eq_.CoverageNote());
    lbCoverage->setText(note);
    lbCoverage->setVisible(!note.isEmpty());
    // The error shown belongs to the target it was reached against.
    if (!eq_.EqOptimizing) lbErrVal->clear();
}

void TBQForm::RefreshEqCurve() {
    if (!activated_) return;
    ReadAverage();
    if (!eq_.HasAverage()) return;
    const CurveSeries out = eq_.EqualizedCurve();
    if (ChartSeries* s = links_.EQdCurve) {
        s->Replace(out.X, out.Y);
        s->SetActive(true);
    }
}

void TBQForm::rgTargetCurveClick() {
    const bool file = rbTargetFile->isChecked();
    ShowOneOf(file ? pTargetFile : pTargetSlope, file ? pTargetSlope : pTargetFile);
    eq_.TargetFromFile = file;
    if (file)
        OpenTargFileBtnClick();
    else
        PrepareEqData();
}

void TBQForm::rgBoostLimitsClick() {
    const bool file = rbBoostFile->isChecked();
    ShowOneOf(file ? pBoostFile : pBoostFixed, file ? pBoostFixed : pBoostFile);
    eq_.BoostFromFile = file;
    if (file) OpenBoostFileBtnClick();
}

void TBQForm::ddboxSRChange(int index) {
    if (index < 0 || index > 2) return;
    eq_.SetBiquadRate(kRates[index]);
    // Frequencies above the new limit were lowered to it: the edits and the curve follow.
    ShowEdits();
    RefreshEqCurve();
}

} // namespace kel
