#pragma once
// The legend panel beside the frequency-response chart: a row per overlay with its label and a line in
// its colour, the rows lined up with the chart's plot area. Window thread only.

#include "curves/AddedCurveStore.h"

#include <QWidget>

#include <cstdint>
#include <functional>

namespace kel {

class TLegendPaintBox : public QWidget {
public:
    TLegendPaintBox(const AddedCurveStore& Store, std::function<int()> ChartTop,
                    std::function<int()> PenWidth, std::function<std::int32_t()> Background, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const AddedCurveStore& store_;
    std::function<int()> chartTop_, penWidth_;
    std::function<std::int32_t()> background_;
};

} // namespace kel
