#pragma once
// A one-line label that always shows its whole text: its width comes from the layout (the room left
// beside the other controls), never from the text, so that a new text moves nothing; a text wider than
// the label is drawn in a smaller font (down to MinPointSize) until it fits. Window thread only.

#include <QLabel>

namespace kel {

class FitLabel final : public QLabel {
public:
    static constexpr double MinPointSize = 7.0;

    explicit FitLabel(const QString& text, QWidget* parent = nullptr);

    // The text, in the font size asked for where it fits, else in the largest size down to
    // MinPointSize that fits.
    void SetFittedText(const QString& text, double pointSize);
    double WantedPointSize() const { return wanted_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Fit();

    double wanted_;
};

} // namespace kel
