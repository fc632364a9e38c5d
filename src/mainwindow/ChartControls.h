#pragma once
// What every live chart shares: the frequency charts' speed buttons (limits, expand and compress,
// shift), the readout hint that follows the mouse and the numbered markers placed with the digit keys
// and removed by a click on their label (ChartControlsMarkers.cpp), the keyboard commands of the main
// window, the wheel over the frequency-response chart, the repeat of held buttons, pause and run, and
// the thick-trace button of the response and distortion charts. A control of one page is in that
// page's file.
//
// The axis rules themselves are in ChartAxisControls, the texts in ChartReadouts and the key rules in
// KeyCommands; this class binds them to the window's widgets. Owned by the main window (a child
// object). Window thread only.

#include "engine/Clock.h"
#include "mainwindow/KeyCommands.h"
#include "mainwindow/LiveViews.h"
#include "mainwindow/SpeedButtons.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPainter;
class QRadioButton;
class QTimer;
class QToolButton;

namespace kel {

class ChartSeries;
class KChartView;
class TEasyAnalyzerForm;
class TEditRealSpin;

class TChartControls : public QObject {
    Q_OBJECT
public:
    TChartControls(TEasyAnalyzerForm& form, const Clock& clock);
    ~TChartControls() override;

    // --- speed buttons ---
    // The button of that name on any chart (nullptr when there is none).
    QToolButton* SpeedButton(const QString& name) const;
    // The first show's re-snap of the restored vertical axes (the expand handlers without a sender).
    void ResnapRestoredAxes();
    // The level axes the settings file restored get the divisions of their span.
    void FitRestoredDivisions();

    // --- readout and markers ---
    KChartView* ChartUnderMouse = nullptr;
    KChartView* SaveTargetChart = nullptr;
    QLabel* ReadoutHint() const { return hint_; }
    void chSpectrumMouseMove(KChartView* chart, int x, int y);
    void ReleaseHint();
    // Marker table of a chart (nullptr for charts without markers).
    TMarkerTable* MarkerTable(KChartView* chart);
    // Places marker n (1..9) at the chart cursor; false when the chart's live series has no point there.
    bool PlaceMarker(KChartView* chart, int n);
    // The label of a placed marker as drawn on a series (empty when it is not shown there).
    QString MarkerLabel(KChartView* chart, const ChartSeries* series, int n);
    // Where the label of marker n on that series was last drawn (empty: not drawn).
    QRect MarkerLabelRect(KChartView* chart, const ChartSeries* series, int n) const;
    void FormMouseDown(KChartView* chart, Qt::MouseButton button, int x, int y);

    // --- keyboard and wheel ---
    // The key preview: true when the key was a command and is used up.
    bool FormKeyDn(int key, Qt::KeyboardModifiers mods);
    void FormKeyUp(int key, Qt::KeyboardModifiers mods);
    void Help1Click();
    // A wheel notch over a chart; true when it was used up.
    bool FormMouseWheel(KChartView* chart, int delta);

    // --- switches ---
    // Run (true) or pause as the buttons and Space do: the play switch follows (pause holds play off).
    void sbPauseClick(bool run);
    // The buttons, the impulse view's edge buttons and the source prompt for run or pause, and IsPaused;
    // the play switch is left as it is.
    void ShowRunState(bool run);
    QToolButton* ThickLine = nullptr;
    void ThickLineClick();

    // Time of the wheel and the repeat (tests step it).
    const Clock& GetClock() const { return clock_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildSpeedButtons();
    QToolButton* AddSpeed(KChartView* chart, const char* name, const char* text, SpeedPlace place,
                          std::function<void()> onClick);
    void BuildSwitches();
    void ConnectCharts();
    void SaveView();
    void DrawMarkers(KChartView* chart, QPainter& p);
    ChartSeries* MarkerSeries(KChartView* chart) const;
    void RepeatTick();
    // A line edit, combo box or spin box of the window has the focus.
    static bool Editing();

    TEasyAnalyzerForm& form_;
    const Clock& clock_;
    std::vector<QToolButton*> speed_; // the frequency charts' shared speed buttons
    QLabel* hint_ = nullptr;
    QPoint lastMouse_;
    TWheelStep wheel_;
    TAutoRepeat repeat_;
    QTimer* repeatTimer_ = nullptr;
    QToolButton *wheelUp_ = nullptr, *wheelDown_ = nullptr; // the response's trace up and down
    // The button last pressed of each repeating kind: its repeats click it.
    std::array<QPointer<QToolButton>, kAutoRepeatButtons.size()> held_{};
    TMarkerTable ownMarkers_[3];
    // The keys pressed in this window and not yet released.
    std::set<int> keysDown_;
    // The keys last pressed in another window of the program and not released there (Esc that closed a
    // dialog): their repeats reach this window, and they act here only when pressed here anew. A
    // repeat is flagged, or has the time of the release before it (the window system sends each repeat
    // as a release and a press at one time; an event without a time is no repeat).
    std::set<int> heldElsewhere_;
    std::map<int, std::uint64_t> lastRelease_;
    // Label rectangles of the last paint: chart -> (series, marker n) -> rectangle.
    std::map<KChartView*, std::map<std::pair<const ChartSeries*, int>, QRect>> labels_;
};

// Creates the controls on the window's pages; the main window's creation calls it once.
TChartControls* InstallChartControls(TEasyAnalyzerForm& form, const Clock& clock);

} // namespace kel
