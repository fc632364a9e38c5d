#pragma once
// TIEC263 (" IEC 263 Graph"): the live frequency response on a chart of fixed proportions, one decade
// of frequency as long as a chosen number of decibels (10, 25 or 50 dB per decade) over a chosen span
// (20, 40 or 60 dB), with the shown overlay curves beside it. The button IECbtn on the frequency-response
// chart opens and closes it; every live update of the frequency-response page refreshes it. The chart's
// height is fitted to the proportion from its own layout (the window scrolls when the chart is taller
// than the window). Stays on top. Window thread only.

#include "dsp/DataArray.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QPrinter;
class QRadioButton;
class QScrollArea;
class QToolButton;

namespace kel {

class ChartSeries;
class FeatureHost;
class KChartView;
class OverlayCurves;
struct LiveUpdateInfo;

// The chart height that gives the proportion: from a chart of ChartHeight pixels whose decade is
// DecadePx long and whose SpanDB dB take SpanPx, the height at which SpanDB dB take
// DecadePx * SpanDB / DBPerDecade pixels (the margins stay). Nothing when the plot is under 2 pixels
// in either direction.
int IecFittedHeight(int ChartHeight, double DecadePx, double SpanPx, double SpanDB, double DBPerDecade);

class TIEC263 : public QMainWindow {
    Q_OBJECT
public:
    // Adds its window to the host, its button to the host's frequency-response chart and listens to
    // the live updates. Overlays (may be null) are mirrored on its chart.
    TIEC263(FeatureHost& Host, OverlayCurves* Overlays);
    ~TIEC263() override;

    // State.
    int TopDB = 100;
    int BottomDB = 60;
    int SpanDB = 40;
    double DBPerDecade = 25.0;
    bool Refit = true;

    KChartView* chTarlo = nullptr;
    ChartSeries* seDB = nullptr;
    ChartSeries* seDegree = nullptr;
    // The overlay mirrors, one pair per overlay slot (null while the slot is unused).
    std::vector<ChartSeries*> IecMagSeries, IecPhaseSeries;
    QRadioButton *rbMag = nullptr, *rbPhase = nullptr, *rbBoth = nullptr;
    QToolButton *sbVUpFResp = nullptr, *sbVDnFResp = nullptr;
    QToolButton* IECbtn = nullptr; // on the host's frequency-response chart
    QAction *N20dB1 = nullptr, *N40dB1 = nullptr, *N60dB1 = nullptr, *N10dBdecade1 = nullptr,
            *N25dBdecade1 = nullptr, *N50dBdecade1 = nullptr, *PrinterSetup1 = nullptr,
            *PrintGraph1 = nullptr, *Snapshot1 = nullptr, *About1 = nullptr;

    // The button: shows the window (fitted, with the latest curve) or hides it.
    void IECbtnClick();
    // Fits the chart's height to the proportion; false when the plot is too small to fit.
    bool FitChartAspect();
    // Takes the live curve of an update of the frequency-response page (other pages, and curves of
    // fewer than 2 points, leave the last one) and shows it while the window is visible.
    void UpdateGraph(const LiveUpdateInfo& Info);
    // Shows the last live curve taken (nothing while hidden).
    void UpdateGraph();
    void N60dB1Click(int Span);
    void N25dBdecade1Click(double PerDecade);
    void sbVUpFRespClick(bool Up);
    void rgCurveSelectClick();
    void PrinterSetup1Click();
    void PrintGraph1Click();
    void Snapshot1Click();
    void About1Click();
    // Copies the overlays' curves, colours and visibility onto the mirrors.
    void SyncMirrors();

    // Output: the chart as a snapshot file (kind by extension), and on a printer already set up.
    bool SaveSnapshot(const QString& FileName, QString& Why);
    bool PrintTo(QPrinter& Printer);
    // Seams a test replaces: the file dialog (empty: cancelled), the print dialog (false: cancelled)
    // and the printer.
    std::function<QString()> ChooseSnapshotFile;
    std::function<bool(QPrinter&)> AskPrinter;
    std::function<std::unique_ptr<QPrinter>()> MakePrinter;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ApplyAxisColours();
    void PlaceButton();
    void FollowViewport();
    QPrinter& Printer();

    FeatureHost& host_;
    OverlayCurves* overlays_;
    QScrollArea* scroll_ = nullptr;
    QPointer<KChartView> frChart_;
    std::unique_ptr<QPrinter> printer_;
    bool fitting_ = false;
    // The last live curve of the frequency-response page.
    DataArray liveF_, liveMag_, livePhase_;
};

} // namespace kel
