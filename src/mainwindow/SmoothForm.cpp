/*
 * Lets the user pick a smoothing degree and hands its width to callbacks, on a click in the list
 * as well as on OK or Apply. The row number ties the parts together: it is the button's id, the
 * index into SmoothItemWidths and the answer of SmoothItemOfWidth. Cancel passes no width on, so
 * one already passed by a click stays.
 */
#include "mainwindow/SmoothForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kel {

int SmoothItemOfWidth(double width) {
    // The ERB width 1.0 must select "ERB": a curve shown as "Half octave" would be changed to 0.5 by
    // the next OK.
    static constexpr double below[kSmoothItems] = {0.02, 1.0 / 27.0, 1.0 / 15.0, 1.0 / 7.0,
                                                   0.25, 0.4,        1.0,        2.0};
    // The limits rise and the first one above the width wins: 1/24 (0.042) is not below 1/27
    // (0.037) but is below 1/15 (0.067), so it gives row 2. A width of 2 or more gives -1.
    for (int i = 0; i < kSmoothItems; ++i)
        if (width < below[i]) return i;
    return -1;
}

TSmoothingForm::TSmoothingForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SmoothingForm");
    setWindowTitle("Curve smoothing");
    auto* col = new QVBoxLayout(this);
    auto* box = new QGroupBox("smoothing degree", this);
    box->setObjectName("rgSmooth");
    auto* b = new QVBoxLayout(box);
    rgSmooth = new QButtonGroup(this);
    int id = 0;
    for (const char* item : {"none", "1/48th octave", "1/24th octave", "1/12th octave", "1/6th octave",
                             "1/3rd octave", "Half octave", "ERB"}) {
        auto* rb = new QRadioButton(item, box);
        rgSmooth->addButton(rb, id++);
        b->addWidget(rb);
    }
    rgSmooth->button(0)->setChecked(true);
    col->addWidget(box);
    auto* row = new QHBoxLayout;
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("btnApply");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* p : {btnOK, btnApply, btnCancel}) row->addWidget(p);
    col->addLayout(row);

    // idClicked comes from clicks only, so ShowFraction can check a row without smoothing
    // anything.
    connect(rgSmooth, &QButtonGroup::idClicked, this, [this] { rgSmoothClick(); });
    auto pass = [this] {
        if (SetCurveSmoothing) SetCurveSmoothing(Width());
        done(1);
    };
    connect(btnOK, &QPushButton::clicked, this, pass);
    connect(btnApply, &QPushButton::clicked, this, pass);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TSmoothingForm::ShowFraction(double width) {
    const int item = SmoothItemOfWidth(width);
    if (item >= 0) rgSmooth->button(item)->setChecked(true);
}

int TSmoothingForm::ItemIndex() const {
    return std::max(0, rgSmooth->checkedId());
}

double TSmoothingForm::Width() const {
    return SmoothItemWidths[static_cast<std::size_t>(ItemIndex())];
}

void TSmoothingForm::rgSmoothClick() {
    // While the properties are visible, an empty SetCurveSmoothing makes the click do nothing; it
    // does not fall back to SmoothAllCurves.
    if (PropertiesVisible && PropertiesVisible()) {
        if (SetCurveSmoothing) SetCurveSmoothing(Width());
    } else if (SmoothAllCurves) {
        SmoothAllCurves(Width());
    }
}

} // namespace kel
