/*
 * Builds one identical line of controls for each weighted row and reports presses by row number,
 * holding no curve data itself. The loop index is captured by each line's handlers and also
 * selects its widgets in the four arrays, through which ShowRows later writes names and weights.
 * The callbacks are looked up at the moment of a press, so they may be set after construction or
 * left empty.
 */
#include "curves/AvgConfigForm.h"

#include "widgets/EditReal.h"
#include "widgets/NumberBoxWidth.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kel {

TAvgConfigForm::TAvgConfigForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TAvgConfigForm");
    setWindowTitle("Make Weighted Average curve from FRD files");
    auto* col = new QVBoxLayout(this);
    col->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel("file", this), 1);
    head->addWidget(new QLabel("weight", this));
    col->addLayout(head);
    // Arrays and callbacks use k from 0, while object names and captions use k + 1: k = 0 makes
    // "Panel1" and "BitBtn1", and the last of the 22 rows, k = 21, makes "Panel22".
    for (int k = 0; k < WeightedRowCount; ++k) {
        const QString n = QString::number(k + 1);
        auto* panel = new QWidget(this);
        panel->setObjectName("Panel" + n);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        auto* load = new QPushButton("Load", panel);
        load->setObjectName("BitBtn" + n);
        auto* name = new QLabel(panel);
        name->setObjectName("StaticText" + n);
        name->setMinimumWidth(220);
        name->setFrameShape(QFrame::StyledPanel);
        auto* weight = new TEditRealSpin(panel);
        weight->setObjectName("EditRealSpin" + n);
        // Zero is an allowed weight, a negative one is not.
        weight->SetMinValue(0.0);
        weight->SetMaxValue(1000.0);
        weight->SetShowUnits(false);
        weight->SetStepMode(smReal);
        weight->SetRealInc(1.0);
        weight->setFixedWidth(90);
        FitNumberBox(*weight);
        auto* clear = new QToolButton(panel);
        clear->setObjectName("SpeedButton" + n);
        clear->setText("X");
        clear->setToolTip("clear this row");
        auto* number = new QLabel(n, panel);
        number->setFixedWidth(18);
        row->addWidget(number);
        row->addWidget(load);
        row->addWidget(name, 1);
        row->addWidget(weight);
        row->addWidget(clear);
        col->addWidget(panel);
        load_[static_cast<std::size_t>(k)] = load;
        name_[static_cast<std::size_t>(k)] = name;
        weight_[static_cast<std::size_t>(k)] = weight;
        clear_[static_cast<std::size_t>(k)] = clear;
        connect(load, &QPushButton::clicked, this, [this, k] {
            if (OnLoad) OnLoad(k);
        });
        connect(clear, &QToolButton::clicked, this, [this, k] {
            if (OnClearRow) OnClearRow(k);
        });
        // OnValChange is a single function slot on the inner edit, not a signal. Assigning it
        // again elsewhere would replace this handler and cut the row off from the model.
        weight->EditReal()->OnValChange = [this, k](TEditReal*, double v) {
            if (OnWeight) OnWeight(k, v);
        };
    }
    btnClear_ = new QPushButton("Clear all", this);
    btnClear_->setObjectName("btnClear");
    connect(btnClear_, &QPushButton::clicked, this, [this] {
        if (OnClearAll) OnClearAll();
    });
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(btnClear_);
    col->addLayout(foot);

    // Only the height may change.
    const int w = sizeHint().width();
    // The width is measured after all rows are in the layout. The maximum is one pixel above the
    // minimum, so a hint of 480 allows 480 to 481.
    setMinimumWidth(w);
    setMaximumWidth(w + 1);
    resize(w, sizeHint().height());
}

// The loop follows the model's rows but indexes arrays of WeightedRowCount entries, so the model
// must not hold more rows than that.
void TAvgConfigForm::ShowRows(const WeightedAverage& Model) {
    for (std::size_t k = 0; k < Model.Rows.size(); ++k) {
        const WeightedRow& r = Model.Rows[k];
        name_[k]->setText(QString::fromStdString(r.Name));
        name_[k]->setToolTip(QString::fromStdString(r.Path));
        weight_[k]->SetRealValue(r.Weight);
    }
}

} // namespace kel
