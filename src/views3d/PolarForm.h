#pragma once
// TPolarForm: the polar response window. It turns the frequency-response overlays that carry
// measurement angles into a directivity picture, a rectangular map (frequency across, angle down) or a
// perspective view (angle around a disc, level as radius, frequency as height), with its colour scale,
// title, snapshot and print. Created once at start; closing only hides it. It follows the overlays'
// changes while a picture is up. The same window shows a compression set as the level-compression map
// (LevelCompressionMode), with its own menus and button meanings. Window thread only.

#include "io/CompressionFileSet.h"
#include "views3d/CompressionMap.h"
#include "views3d/PolarModel.h"
#include "views3d/PolarRender.h"

#include <QImage>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class QToolButton;

namespace kel {

class FeatureHost;
class OverlayCurves;

class TPolarPaintBox;

class TPolarForm : public QMainWindow {
    Q_OBJECT
public:
    // Adds its window to the host and its entry to the "3Dplot" menu.
    TPolarForm(FeatureHost& Host, OverlayCurves& Overlays);
    ~TPolarForm() override;

    // State of the view (nothing of it is stored).
    PolarSettings Settings;
    QString PolarTitle;
    bool PolarTooFewCurves = false;
    bool PolarViewActive = false;
    bool PolarBitmapValid = false;
    bool PolarResized = false;
    // The last picture's outcome and the plot bitmap.
    PolarPicture LastPicture;
    const QImage& PlotBitmap() const { return bitmap_; }
    PolarLayout Layout() const;
    QWidget* PaintBox() const;

    // Menu entries and buttons, named as the handlers know them.
    QAction *PolarType1 = nullptr, *Contours1 = nullptr, *Low1 = nullptr, *Mid1 = nullptr, *High1 = nullptr,
            *Title1 = nullptr, *Snapshot1 = nullptr, *Print1 = nullptr, *Polar1 = nullptr;
    QMenu* Density1 = nullptr;
    // The level-compression map's menus and entries.
    QMenu *SPLorW = nullptr, *CompContour = nullptr, *Options1 = nullptr;
    QAction *Fileselect1 = nullptr, *dBSPL1 = nullptr, *Voltsrms1 = nullptr, *Wat4ohm1 = nullptr,
            *Wat8ohm1 = nullptr, *cont1dB = nullptr, *ContHalfdB = nullptr, *ContOff = nullptr,
            *ForceMonotonic1 = nullptr, *Comnpression1 = nullptr;
    QToolButton *sbAngleCollapse = nullptr, *sbAngleExpand = nullptr, *sbDBCollapse = nullptr,
                *sbDBExpand = nullptr, *sbStartFreqUp = nullptr, *sbStartFreqDown = nullptr,
                *sbStopFreqUp = nullptr, *sbStopFreqDown = nullptr, *btnRotCW = nullptr, *btnRotCCW = nullptr,
                *btnCylLFDn = nullptr, *btnCylLFUp = nullptr, *btnCylHFDn = nullptr, *btnCylHFUp = nullptr,
                *sbSPLup = nullptr, *sbSPLdn = nullptr;
    QLabel* stRot = nullptr;
    QTimer* Timer1 = nullptr;

    // The main window's polar command: the window with a picture of the added curves, or the reason
    // why not; pauses the measurement.
    void btnPolarClick();
    // Recomputes and repaints (nothing while the too-few-curves message is up).
    void Redraw();
    // Redraws when a picture is up (the overlays changed).
    void UpdatePolarView();
    void ShowPolarCurvesMissing();

    // The level-compression map: its mode, settings, the set it shows and the last outcome.
    bool LevelCompressionMode = false;
    CompressionSettings Compression;
    TDAArray CompressionSet;
    CompressionStatus LastCompression = CompressionStatus::TooFewLevels;
    const CompressionFrame& CompressionFrameNow() const { return compFrame_; }
    // Shows Set (read whole by the set reader) as the map; its header settles the drive reference.
    void ShowCompressionMap(const CompressionFileSet& Set);
    // The play level window's set selection (it loads a set and shows it through ShowCompressionMap).
    std::function<void()> SelectCompressionSet;

    // Handlers.
    void FormShow();
    void Comnpression1Click();
    void Fileselect1Click();
    void ContourClick(double Step); // cont1dB 1, ContHalfdB 0.5, ContOff -1
    void ForceMonotonic1Click();
    void dBSPL1Click();
    void PlotVsDriveClick(int Ohms); // Voltsrms1 0, Wat4ohm1 4, Wat8ohm1 8
    void sbSPLupClick();
    void sbSPLdnClick();
    void PolarType1Click();
    void btnRotCCWClick() { Rotate(15.0); }
    void btnRotCWClick() { Rotate(-15.0); }
    void Low1Click(double Density); // Low1, Mid1, High1: 0.5, 1, 2
    void Contours1Click();
    void sbAngleCollapseClick() { StepAngle(true); }
    void sbAngleExpandClick() { StepAngle(false); }
    void sbDBCollapseClick() { StepRange(false); }
    void sbDBExpandClick() { StepRange(true); }
    void sbStartFreqUpClick() { StepStart(true); } // also btnCylLFUp
    void sbStartFreqDownClick() { StepStart(false); }
    void sbStopFreqUpClick() { StepStop(true); } // also btnCylHFUp
    void sbStopFreqDownClick() { StepStop(false); }
    void Title1Click();
    void Snapshot1Click();
    void Print1Click();

    // The snapshot into a named file (kind by its extension): false with the reason in Why, the file
    // then left as it was.
    bool SaveSnapshot(const QString& FileName, QString& Why);
    // The window's picture, as the paint box shows it.
    QImage PictureImage();
    // Prints the picture on a printer already set up.
    bool PrintTo(QPrinter& Printer);
    // The file dialog of the snapshot (a test replaces it): empty when cancelled.
    std::function<QString()> ChooseSnapshotFile;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TPolarPaintBox;
    void PaintPicture(QPainter& P);
    void Rotate(double By);
    void StepAngle(bool Up);
    void StepRange(bool Up);
    void StepStart(bool Up);
    void StepStop(bool Up);
    void PlaceControls();
    void ApplyControlVisibility();
    double MaxFreqB() const;
    void SetMaxFreqB(double F);

    FeatureHost& host_;
    OverlayCurves& overlays_;
    std::unique_ptr<AddedCurveSource> source_;
    TPolarPaintBox* pbPolar_ = nullptr;
    QImage bitmap_;
    QString reason_;
    CompressionFrame compFrame_;
    bool redrawQueued_ = false;
};

} // namespace kel
