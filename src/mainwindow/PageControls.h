#pragma once
// The controls of the live pages that feed the next analysis pass: the impulse-response window of the
// frequency-response page (edges clicked into the chart, time buttons, the long window, the window
// mode, automatic windowing and its parameters), the level meter's and the spectrum's weighting, the
// reverberation page's view, band, smoothing and speech-index choices with the slope readout, and the
// bass-decay page's reference level with its line and impulse response.
//
// The rules are in IrWindow, ReverbControls and MeterControls; this class binds them to the window's
// widgets, which it finds by their names. Owned by the main window (a child object). Window thread
// only.

#include "mainwindow/IrWindow.h"
#include "mainwindow/ReverbControls.h"

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;
class QWidget;

namespace kel {

class ChartSeries;
class KChartView;
class TChIRframe;
class TEasyAnalyzerForm;
struct BassDecayResult;

class TPageControls : public QObject {
    Q_OBJECT
public:
    explicit TPageControls(TEasyAnalyzerForm& form);

    // --- impulse-response window ---
    IrWindowState Ir;
    TChIRframe* Frame = nullptr;
    QLineEdit* edWinEdge = nullptr;
    // A press into the impulse-response chart at pixel (x, y).
    void chIRMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y);
    void rbAllClick();
    void rbFullWindowClick();
    void cbAutWEClick();
    // A plain click on the window-length box: the focus goes to the impulse response (or the window).
    void edWinEdgeClick();
    // Ctrl-click on the window-length box: the three parameters of the automatic window, one dialog
    // after the other. The dialog is a seam: tests answer it (caption, unit, min, max, step, value ->
    // the value chosen).
    void edWinEdgeMouseDown(Qt::KeyboardModifiers mods);
    std::function<double(const QString& caption, const QString& unit, bool prefixes, double min, double max,
                         double step, double value)>
        AskAutoWinValue;
    void SetAutoWinMinLength(double v);
    void SetAutoWinHeightRatio(double v);
    void SetAutoWinBeforePeak(double v);
    // The settings file was read: the automatic-window box and the window-length box follow it.
    void SettingsRead();
    // The window-length box after automatic edges arrived.
    void ShowWindowLength();

    // The stimulus of the frequency-response page: pseudo noise or sweep.
    void rgFRStimClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildIrFrame();
    void BuildMeter();
    void IrTimeButtonPressed(QToolButton* b, IrTimeButton which, bool rightOrShift);
    void WriteAutoWindowing();
    void WindowToSnapshot();

    TEasyAnalyzerForm& form_;
    KChartView* chIR_ = nullptr;
    int irStep_ = 1;
};

// Creates the controls on the window's pages; the main window's creation calls it once.
TPageControls* InstallPageControls(TEasyAnalyzerForm& form);

} // namespace kel
