#pragma once
// "Make Weighted Average curve from FRD files": 22 rows of a stored curve and its weight. The window
// only shows the rows and reports presses; the average feature owns the rows' model and answers them.
//
// Window thread only.

#include "curves/WeightedAverage.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kel {

class TEditRealSpin;

class TAvgConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit TAvgConfigForm(QWidget* parent = nullptr);

    // Row numbers are 0-based here (the captions count from 1).
    std::function<void(int row)> OnLoad;                  // BitBtn1Click
    std::function<void(int row)> OnClearRow;              // SpeedButton1Click
    std::function<void(int row, double weight)> OnWeight; // EditRealSpin1ValChange
    std::function<void()> OnClearAll;                     // btnClearClick

    // Shows each row's name (hint: its full path) and weight.
    void ShowRows(const WeightedAverage& Model);

    QPushButton* LoadButton(int row) const { return load_.at(static_cast<std::size_t>(row)); }
    QToolButton* ClearButton(int row) const { return clear_.at(static_cast<std::size_t>(row)); }
    TEditRealSpin* WeightBox(int row) const { return weight_.at(static_cast<std::size_t>(row)); }
    QLabel* NameLabel(int row) const { return name_.at(static_cast<std::size_t>(row)); }
    QPushButton* btnClear() const { return btnClear_; }

private:
    std::array<QPushButton*, WeightedRowCount> load_{};
    std::array<QLabel*, WeightedRowCount> name_{};
    std::array<TEditRealSpin*, WeightedRowCount> weight_{};
    std::array<QToolButton*, WeightedRowCount> clear_{};
    QPushButton* btnClear_ = nullptr;
};

} // namespace kel
