#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/IrWindow.h"
#include "mainwindow/LivePages.h"

#include <cstdint>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QPainter;
class QToolButton;

namespace kel {

class KChartView;
struct BassDecayResult;

// "Bass Decay": decay times per frequency, the impulse response and the low-frequency response.
class BassDecayPage : public LivePage {
public:
    explicit BassDecayPage(const PageHost& host);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void PassFinished(bool drawn, int measMode) override;

    KChartView *chBassMode = nullptr, *chIRBD = nullptr, *chBassResponse = nullptr;

    // "adjust for response": each decay scaled by the response; a click into the response chart sets
    // the reference level, drawn as a line.
    QCheckBox* cbBDUseResp = nullptr;
    double BDRefLevel = 0.0;
    void cbBDUseRespClick();
    void chBassResponseMouseDown(Qt::MouseButton button, int y);
    void DrawBDReferenceLine(QPainter& p);
    // The bass impulse response of the latest bass-decay result into chIRBD.
    void ShowBassImpulse();
    // chIRBD's time buttons: its start earlier/later (SpeedButton1/2), its end earlier/later
    // (SpeedButton3/4), with the steps of the impulse-response chart's buttons, kept within the
    // response the bass-decay pass delivers.
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr,
                *SpeedButton4 = nullptr;
    IrAxisBounds BassIRBounds{-20.0, 300.0};

private:
    void BuildDecayButtons();
    void BuildResponseControls();
    void BuildImpulseButtons();
    void KeepBassResponseOnChart(const BassDecayResult& r);
    void DrawBassImpulse();
    void BassTimeButton(IrTimeButton which, int step, bool press);

    std::shared_ptr<const BassDecayResult> bassLast_;
    ChartSeries* bassIRSeries_ = nullptr;
    QHBoxLayout* responseBoxRow_ = nullptr; // the line above chBassResponse
    int bassStep_ = 1;
    std::uint64_t bassSequence_ = 0;
};

} // namespace kel
