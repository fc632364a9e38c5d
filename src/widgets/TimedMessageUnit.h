#pragma once
// A window that shows a text for a given time and then hides itself.

#include <QWidget>

class QLabel;
class QTimer;

namespace kel {

class TTimedMessageForm : public QWidget {
    Q_OBJECT
public:
    explicit TTimedMessageForm(QWidget* parent = nullptr);

    // Shows text at fontSize (points) for durationMs (a negative duration counts as 0).
    void ShowFor(const QString& text, int durationMs, int fontSize);

    QLabel* Panel1() const { return panel1_; }
    QTimer* Timer1() const { return timer1_; }

    // The program's one timed message window, created on first use (GUI thread).
    static TTimedMessageForm* Instance();

private:
    QLabel* panel1_;
    QTimer* timer1_;
};

// Shows msg in the timed message window for durationMs at fontSize, through the Prompter seam.
void ShowTimedMessage(const QString& msg, int durationMs, int fontSize);

} // namespace kel
