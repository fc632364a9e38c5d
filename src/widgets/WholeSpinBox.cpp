#include "widgets/WholeSpinBox.h"

#include "widgets/InputNote.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace kel {

WholeSpinBox::WholeSpinBox(QWidget* parent) : QSpinBox(parent) {
    // A value other than the one confirmed must not take effect while it is typed ("25" passes 2).
    setKeyboardTracking(false);
}

EditRealParse WholeSpinBox::ParseEntry(const QString& text) const {
    QString t = text;
    // The prefix and suffix shown are the box's own (typed over, the suffix comes back behind the keys).
    if (!prefix().isEmpty() && t.startsWith(prefix())) t.remove(0, prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix())) t.chop(suffix().size());
    return ParseEditRealText(t, true, minimum(), maximum(), false, suffix().trimmed());
}

QString WholeSpinBox::ShownNote() const {
    return note_ ? note_->Shown() : QString();
}

QValidator::State WholeSpinBox::validate(QString& text, int&) const {
    // Every key stays where it is typed; what is no whole number in range is refused on confirming.
    return ParseEntry(text).status == kParseValid ? QValidator::Acceptable : QValidator::Intermediate;
}

int WholeSpinBox::valueFromText(const QString& text) const {
    const EditRealParse p = ParseEntry(text);
    return p.status == kParseValid ? static_cast<int>(p.value) : value();
}

QString WholeSpinBox::textFromValue(int v) const {
    return QString::number(v); // no group separator, whatever the locale
}

void WholeSpinBox::fixup(QString&) const {
    // Nothing is guessed: an entry that is not taken is refused with its reason.
}

QString WholeSpinBox::Shown(int v) const {
    return prefix() + textFromValue(v) + suffix();
}

void WholeSpinBox::TellIfRefused() {
    const QString t = lineEdit()->displayText();
    const EditRealParse p = ParseEntry(t);
    if (p.status == kParseValid) {
        if (note_) note_->Withdraw();
        return;
    }
    if (!isVisible()) return;
    if (!note_) note_ = new InputNote(this);
    note_->Tell(
        EditRealRefusalText(p, Shown(value()), Shown(minimum()), Shown(maximum()), suffix().trimmed()));
}

void WholeSpinBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) TellIfRefused();
    QSpinBox::keyPressEvent(e);
}

void WholeSpinBox::focusOutEvent(QFocusEvent* e) {
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason) TellIfRefused();
    QSpinBox::focusOutEvent(e);
}

void WholeSpinBox::stepBy(int steps) {
    TellIfRefused();
    QSpinBox::stepBy(steps);
}

} // namespace kel
