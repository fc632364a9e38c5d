/*
 * Asks the user how the average curve is to be saved. Ask fills the controls from the given
 * options, runs the dialog modally and copies the controls back only after OK. The inversion group
 * is visible only while the 0 dB adjustment is checked, so cbAdj0dBClick has to run after every
 * change of that check box.
 */
#include "curves/FormSaveAvg.h"

#include "widgets/EditReal.h"
#include "widgets/NumberBoxWidth.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kel {

TFormSaveAvg::TFormSaveAvg(QWidget* parent) : QDialog(parent) {
    setObjectName("TFormSaveAvg");
    setWindowTitle("Save Average Curve: options");
    auto* col = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    adj0dB_ = new QCheckBox("Adjust for 0dB at", this);
    adj0dB_->setObjectName("cbAdj0dB");
    maxFreq_ = new TEditRealSpin(this);
    maxFreq_->setObjectName("ersMaxFreq");
    maxFreq_->SetUnits("Hz");
    maxFreq_->SetMinValue(1.0);
    maxFreq_->SetMaxValue(40000.0);
    maxFreq_->SetStepMode(sm125);
    maxFreq_->SetRealValue(1000.0);
    maxFreq_->setFixedWidth(110);
    FitNumberBox(*maxFreq_);
    row->addWidget(adj0dB_);
    row->addWidget(maxFreq_);
    row->addStretch();
    col->addLayout(row);
    invert_ = new QGroupBox("with curve", this);
    invert_->setObjectName("rgInvert");
    invert_->setToolTip("Invert the curve to make an equalization target file");
    auto* items = new QVBoxLayout(invert_);
    // Both radio buttons have invert_ as parent, which makes them exclude each other.
    inverted_ = new QRadioButton("Inverted (flipped)", invert_);
    notInverted_ = new QRadioButton("Not Inverted", invert_);
    inverted_->setChecked(true);
    items->addWidget(inverted_);
    items->addWidget(notInverted_);
    col->addWidget(invert_);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("btnOk");
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    col->addLayout(buttons);
    // The clicked signal comes from the user and not from setChecked, so the constructor and
    // SetOptions call the handler themselves.
    connect(adj0dB_, &QCheckBox::clicked, this, [this] { cbAdj0dBClick(); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    cbAdj0dBClick();
}

void TFormSaveAvg::cbAdj0dBClick() {
    invert_->setVisible(adj0dB_->isChecked());
}

AverageSaveOptions TFormSaveAvg::Options() const {
    AverageSaveOptions o;
    o.Adjust0dB = adj0dB_->isChecked();
    o.RefFreq = maxFreq_->RealValue();
    // The choice is read even while its group is hidden, so Invert can be true although Adjust0dB
    // is false.
    o.Invert = inverted_->isChecked();
    return o;
}

void TFormSaveAvg::SetOptions(const AverageSaveOptions& o) {
    adj0dB_->setChecked(o.Adjust0dB);
    maxFreq_->SetRealValue(o.RefFreq);
    (o.Invert ? inverted_ : notInverted_)->setChecked(true);
    cbAdj0dBClick();
}

bool TFormSaveAvg::Ask(AverageSaveOptions& o) {
    SetOptions(o);
    if (exec() != QDialog::Accepted) return false;
    o = Options();
    return true;
}

} // namespace kel
