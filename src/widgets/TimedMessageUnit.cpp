/*
 * Keeps one window for passing messages: a request goes through the prompter to the shared form,
 * which replaces its text, sizes itself and starts a timer whose timeout hides it. A new message
 * reuses the same window and starts the time again.
 */
#include "widgets/TimedMessageUnit.h"

#include "widgets/Prompter.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

TTimedMessageForm::TTimedMessageForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TimedMessageForm"));
    panel1_ = new QLabel(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setAlignment(Qt::AlignCenter);
    panel1_->setWordWrap(true);
    panel1_->setFrameShape(QFrame::Panel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel1_);
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setSingleShot(false);
    // The timer repeats, so its first timeout must stop it or it would keep firing on a hidden
    // window.
    connect(timer1_, &QTimer::timeout, this, [this] {
        timer1_->stop();
        hide();
    });
}

void TTimedMessageForm::ShowFor(const QString& text, int durationMs, int fontSize) {
    timer1_->stop();
    timer1_->setInterval(std::max(0, durationMs));
    panel1_->setText(text);
    QFont f = panel1_->font();
    // A size of 0 or less keeps the label's current font, which is the one the previous message
    // left.
    if (fontSize > 0) f.setPointSize(fontSize);
    panel1_->setFont(f);
    adjustSize();
    show();
    timer1_->start();
}

TTimedMessageForm* TTimedMessageForm::Instance() {
    // QPointer turns null if the form is destroyed, so the next call builds a new one.
    static QPointer<TTimedMessageForm> form;
    if (!form) form = new TTimedMessageForm;
    return form;
}

void Prompter::ShowTimedMessage(const QString& text, int durationMs, int fontSize) {
    TTimedMessageForm::Instance()->ShowFor(text, durationMs, fontSize);
}

void ShowTimedMessage(const QString& msg, int durationMs, int fontSize) {
    GetPrompter().ShowTimedMessage(msg, durationMs, fontSize);
}

} // namespace kel
