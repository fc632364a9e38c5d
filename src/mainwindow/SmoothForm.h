#pragma once
// TSmoothingForm: the smoothing of added curves, from none through fractions of an octave to ERB.
// With the curve-properties window open a choice goes to it; otherwise every added curve in use
// takes it at once.
//
// Window thread only.

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QPushButton;

namespace kel {

inline constexpr int kSmoothItems = 8;
// The width of each item in octaves; 1.0 stands for ERB.
inline constexpr std::array<double, kSmoothItems> SmoothItemWidths = {
    0.0, 1.0 / 48.0, 1.0 / 24.0, 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0, 0.5, 1.0};
// The item a stored width selects; -1 for a width of 2 or more (the choice stays as it is).
int SmoothItemOfWidth(double width);

class TSmoothingForm : public QDialog {
    Q_OBJECT
public:
    explicit TSmoothingForm(QWidget* parent = nullptr);

    QButtonGroup* rgSmooth = nullptr;
    QPushButton *btnOK = nullptr, *btnApply = nullptr, *btnCancel = nullptr;

    // The curve-properties window is visible; its SetCurveSmoothing; and the change of every added
    // curve in use (recomputed, the polar view redrawn).
    std::function<bool()> PropertiesVisible;
    std::function<void(double width)> SetCurveSmoothing;
    std::function<void(double width)> SmoothAllCurves;

    void ShowFraction(double width);
    int ItemIndex() const;
    double Width() const;
    // A click on an item.
    void rgSmoothClick();
    void reject() override { done(2); }
};

} // namespace kel
