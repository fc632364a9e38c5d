#pragma once
// The page's class; the window's handlers reach its charts and controls through it. Window thread only.

#include "mainwindow/LivePages.h"
#include "mainwindow/ReverbControls.h"

#include <QPoint>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPainter;
class QRect;
class QToolButton;
class QLabel;
class QRadioButton;
class QSlider;
class QWidget;

namespace kel {

class KChartView;

// What the RT60 view and its export say when the decay outlasted the expected reverberation time (the
// pass then integrated it as for a longer one).
inline constexpr const char* kDecayLongerThanExpected = "decay longer than the expected RT60: raise it";

// "Reverb/ETC": the decay, the energy-time curve or the logarithmic impulse response.
class ReverbPage : public LivePage {
public:
    explicit ReverbPage(const PageHost& host);
    KChartView* Chart(ChartRole role) const override;
    void FillCharts(TLiveViewTargets& t) const override;
    void ReadOptions(TLiveViewOptions& o) const override;

    void PassFinished(bool drawn, int measMode) override;

    KChartView* chRT60 = nullptr;
    // The view: 0 the decay (RT60), 1 the energy-time curve (ETC), 2 the logarithmic impulse response.
    QRadioButton *rbRT60 = nullptr, *rbETC = nullptr, *rbLogIR = nullptr;
    int View() const;
    void rgEtcRT60Click();
    QWidget *rgEtcRT60 = nullptr, *rgSTI = nullptr;
    // The speech index of the full-band ETC: "STI", "RASTI", "none".
    QRadioButton* rbSTI[3] = {};
    void rgSTIClick(int item);
    QComboBox* cboxSmoothETC = nullptr;
    QLabel* lbETCSmooth = nullptr;
    void cboxSmoothETCChange(int item);
    QCheckBox* cbFullBW = nullptr;
    void cbFullBWClick();
    // The expected reverberation time: position / 10 seconds into ExpectedRT60, the label showing
    // position * 100 + 350 msec.
    QWidget* Panel3 = nullptr;
    QSlider* tbExpRT60 = nullptr;
    QLabel* lbExpRT60 = nullptr;
    void tbExpRT60Change();

    // The band: two bars in third-octave steps, their edges, the centre and the width with its lock.
    ReverbBand Band;
    QWidget* pBand = nullptr;
    QSlider *tbLFLimit = nullptr, *tbHFLimit = nullptr;
    QLabel *lbLFLimit = nullptr, *lbHFLimit = nullptr, *lbCF = nullptr, *lbSpan = nullptr;
    QToolButton *Image1 = nullptr, *btnOctUp = nullptr, *btnOctDown = nullptr;
    void tbLFLimitChange(bool lowBar, int position);
    void pRt60OctClick();
    void btnOctClick(bool up);
    // The band's edges into the captions and the values the pass reads.
    void ShowBand();

    // A click on the decay reads the slope from its start to the click (drawn, and in SlopeHint).
    QLabel* SlopeHint = nullptr;
    void chRT60MouseDown(Qt::MouseButton button, int x, int y);
    void ReleaseSlopeHint();
    // The ETC and LogIR views' start time: 10 ms earlier (sbETCLeft) or later (sbETCRight).
    QToolButton *sbETCLeft = nullptr, *sbETCRight = nullptr;
    // The time span: shorter, longer.
    QToolButton *sbRT60Lt = nullptr, *sbRT60Rt = nullptr;
    void sbETCLeftClick(bool later);

private:
    QWidget* BuildViewChoice();
    QWidget* BuildExpectedRT60();
    QWidget* BuildSti();
    QWidget* BuildBand();
    void BuildSlopeReadout();
    void BuildSpanButtons();
    void BuildEtcButtons();
    void PlaceEtcButtons(const QRect& plot);
    void DrawSlope(QPainter& p);

    QPoint slopeEnd_{-1, -1};
    std::uint64_t slopeSequence_ = 0;
};

} // namespace kel
