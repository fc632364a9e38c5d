#pragma once
// A spin box of whole numbers that reads typed text by the one rule of the number boxes (EditReal.h):
// "," and "." are decimal marks whatever the locale, so "2,5" is two and a half and refused as no whole
// number rather than read as 25; "+3", "1e2", blanks around and its own unit ("3 cycles") are taken.
// The value changes when the text is confirmed (Enter, leaving the box, a step), not with every key; a
// refusal keeps the value and says why beside the box for a few seconds. GUI thread only.

#include "widgets/EditReal.h"

#include <QSpinBox>

namespace kel {

class InputNote;

class WholeSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit WholeSpinBox(QWidget* parent = nullptr);

    // The text read as this box reads it (its suffix is its unit).
    EditRealParse ParseEntry(const QString& text) const;
    // The reason of the last refusal while it is in view, else empty.
    QString ShownNote() const;
    // A step confirms the text first, as Enter does.
    void stepBy(int steps) override;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Says why when the text standing in the box is about to be refused.
    void TellIfRefused();
    QString Shown(int value) const;

    InputNote* note_ = nullptr;
};

} // namespace kel
