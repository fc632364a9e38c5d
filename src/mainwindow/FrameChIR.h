#pragma once
// TChIRframe: the impulse-response chart of the frequency-response page with the controls beside it
// (the window-edge buttons, lin/log, the long window, the sync polarity, automatic windowing, and
// which part of the response the frequency response is taken from). Its own behaviour is small: the
// four edge buttons are enabled or disabled together, and mouse presses and moves over the chart go
// to the main window's chart handlers. The drawing belongs to the frequency-response page.
//
// Window thread only.

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QRadioButton;
class QToolButton;

namespace kel {

class ChartSeries;
class KChartView;

class TChIRframe : public QWidget {
    Q_OBJECT
public:
    explicit TChIRframe(QWidget* parent = nullptr);

    KChartView* chIR = nullptr; // "Impulse Response" (its series belong to the frequency-response page)
    QToolButton *sbEarlyIRLt = nullptr, *sbEarlyIRRt = nullptr, *sbLateIRLeft = nullptr,
                *sbLateIRRt = nullptr;
    QRadioButton *rbLinear = nullptr, *rbLog = nullptr;
    QCheckBox* rbFullWindow = nullptr; // "use long window (250msec)"
    QWidget* pSynchPol = nullptr;
    QRadioButton *rbPosNeg = nullptr, *rbPos = nullptr, *rbNeg = nullptr;
    QCheckBox* cbAutIR = nullptr;  // "auto"
    QLabel* stAutoIRwin = nullptr; // "auto IR windowing"
    // The part of the response the frequency response is taken from.
    QRadioButton *rbAll = nullptr, *rbWindowed = nullptr, *rbBlended = nullptr;
    QCheckBox* cbAutWE = nullptr;
    QLineEdit* edWinEdge = nullptr; // the window's length; Ctrl-click: the automatic window's settings

    // The main window's handlers of a mouse press and a move over the chart.
    std::function<void(QMouseEvent*)> ChartMouseDown;
    std::function<void(QMouseEvent*)> ChartMouseMove;

    void EnableEdgeButtons(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace kel
