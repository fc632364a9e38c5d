#pragma once
// A one-line text readout for values that change with every measurement pass. It looks like a plain
// label, but a new text only repaints the readout itself: its size hint grows to the widest text it has
// shown and never shrinks, so a changing number does not make every layout up to the window recompute
// (and the page behind it repaint) twenty times a second.

#include <QWidget>

namespace kel {

class TReadoutLabel : public QWidget {
public:
    explicit TReadoutLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment a);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    int TextWidth(const QString& text) const;

    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    int hintWidth_ = 0; // the widest text shown so far, in pixels
};

} // namespace kel
