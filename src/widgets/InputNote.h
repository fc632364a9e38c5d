#pragma once
// A short note beside an entry field (why typed text was refused) that stays in view for a few seconds
// whatever the focus and the mouse do, unlike a tool tip, which goes with the next focus change or click.
// It is a window of its own that never takes the focus; it goes with its field (hidden or destroyed).
// GUI thread only.

#include <QLabel>
#include <QTimer>

namespace kel {

class InputNote : public QLabel {
    Q_OBJECT
public:
    explicit InputNote(QWidget* field);

    // Shows the text just below the field for ShowMs(text) milliseconds (a new text starts anew).
    void Tell(const QString& text);
    void Withdraw();
    // The text while it is shown, else empty.
    QString Shown() const;
    // Long enough to read: at least 5 s, more for a long text.
    static int ShowMs(const QString& text);
    int RemainingMs() const { return timer_.remainingTime(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* field_;
    QTimer timer_;
};

} // namespace kel
