/*
 * Builds a small modal entry dialog in which the button and Enter lead to the same accepting
 * result.
 */
#include "widgets/TitleEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

TTitleEditForm::TTitleEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TitleEditForm");
    setWindowTitle(" ");
    auto* col = new QVBoxLayout(this);
    stInstruction = new QLabel(this);
    stInstruction->setObjectName("stInstruction");
    stInstruction->setWordWrap(true);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setMinimumWidth(320);
    BitBtn1 = new QPushButton("ok", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    col->addWidget(stInstruction);
    col->addWidget(Edit1);
    col->addWidget(BitBtn1, 0, Qt::AlignRight);
    // A caller must compare the result with 1: cancelling gives 2, which is also non-zero and,
    // unlike QDialog::Rejected, emits no rejected().
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { done(1); });
}

void TTitleEditForm::SetInstruction(const QString& text) {
    stInstruction->setText(text);
}

// Returned as typed, untrimmed; an empty edit can be accepted too.
QString TTitleEditForm::Text() const {
    return Edit1->text();
}

} // namespace kel
