/*
 * Pops up a frameless message window under an entry field and hides it when a one-shot timer ends
 * or the field is hidden. Each new text is placed afresh and restarts the countdown.
 */
#include "widgets/InputNote.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace kel {

InputNote::InputNote(QWidget* field)
    : QLabel(field, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), field_(field) {
    setObjectName(QStringLiteral("InputNote"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &InputNote::Withdraw);
    field_->installEventFilter(this);
}

int InputNote::ShowMs(const QString& text) {
    // The length counts only past 5 s: 71 characters still get 5000 ms, 100 get 7000.
    return std::max(5000, 70 * static_cast<int>(text.size()));
}

void InputNote::Tell(const QString& text) {
    setText(text);
    // Sized before placing, since the position below depends on the note's width and height.
    adjustSize();
    QPoint at = field_->mapToGlobal(QPoint(0, field_->height() + 2));
    if (const QScreen* screen = field_->screen()) {
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
        // forbids, when the note is wider than the screen; it then starts at the left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - width())));
        if (at.y() + height() > room.bottom()) at.setY(field_->mapToGlobal(QPoint(0, 0)).y() - height() - 2);
    }
    move(at);
    show();
    timer_.start(ShowMs(text));
}

void InputNote::Withdraw() {
    timer_.stop();
    hide();
}

QString InputNote::Shown() const {
    return isVisible() ? text() : QString();
}

bool InputNote::eventFilter(QObject* watched, QEvent* e) {
    // The note goes with its field: a closed dialog takes it along.
    if (watched == field_ && e->type() == QEvent::Hide) Withdraw();
    return QLabel::eventFilter(watched, e);
}

} // namespace kel
