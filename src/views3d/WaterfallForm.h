#pragma once
// TWFform ("Kelvora - Waterfall"): the waterfall view of the current impulse response, as cumulative
// spectral decay, toneburst energy storage or wavelet spectrogram. The main window opens it in its own
// place and lends it the impulse-response frame, the tool strip and the overdrive alarm (the hand-over,
// features/WaterfallView.h); it hands them back when it closes. After every frequency-response pass the
// window draws the picture the analysis thread published last (adopting it whole, so a computation never
// changes what is being drawn) and asks for the next one. Window thread only.

#include "curves/ChartSnapshot.h"
#include "features/WaterfallView.h"
#include "views3d/WaterfallFrame.h"
#include "views3d/WaterfallRules.h"

#include <QImage>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPrinter;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QWidget;

namespace kel {

class FeatureHost;
struct LiveUpdateInfo;
class TWFPaintBox;

// The smallest paint box in which its buttons stay apart and every label of the pictures can be read
// (the 3-D pictures' text shrinks with the box's width, the wavelet's frequency labels need about 200
// pixels of plot height for 10 Hz .. 40 kHz), and the room the picture leaves for the buttons at the
// right and at the bottom.
inline constexpr int WaterfallBoxMinWidth = 970;
inline constexpr int WaterfallBoxMinHeight = 300;
inline constexpr int WaterfallButtonColumn = 27;
inline constexpr int WaterfallButtonRow = 21;

class TWFform : public QMainWindow, public WaterfallViewWindow {
    Q_OBJECT
public:
    explicit TWFform(FeatureHost& Host);
    ~TWFform() override;

    // --- WaterfallViewWindow --------------------------------------------------------------------------
    QWidget* Window() override { return this; }
    QWidget* FrameHost() override { return frameHost_; }
    QWidget* Panel() override { return WFPanel; }
    void EnsureRenderer() override;
    void ComputeWaterfall() override;
    void DrawWaveletFrame() override;
    void RestoreFormBounds() override;
    void ApplyWaterfallType() override;
    void SetIRChoices(int polarityMode, bool linear) override;
    int IRPolarityMode() const override { return IRPolarity; }
    bool IRLinear() const override { return IRLinearScale; }
    void SetHandOverCallbacks(std::function<void()> onClose,
                              std::function<void(int, bool)> onIRChoices) override;

    // --- state ------------------------------------------------------------------------------------------
    WaterfallViewSettings S;
    WaterfallHandShake HandShake;
    WaterfallSelection Selection;
    int IRPolarity = 0;
    bool IRLinearScale = false;
    T3D* Renderer() const { return Waterfall3D.get(); }
    // The wavelet frame's layout for the paint box as it is now.
    WaterfallFrameLayout FrameLayout() const;
    // The picture the paint box shows (types 1 and 2 the whole box, type 3 the map inside the frame).
    const QImage& BackBitmap() const { return backBitmap_; }
    QWidget* PaintBox() const;

    // --- controls, named as the handlers know them ------------------------------------------------------
    QWidget* WFPanel = nullptr;
    QAction *Print1 = nullptr, *Snapshot1 = nullptr, *CSD1 = nullptr, *EnergyStorage1 = nullptr,
            *WaveletSpectrogram1 = nullptr, *ReturntoFR1 = nullptr, *Help1 = nullptr, *About1 = nullptr;
    QMenu *WaterfallType1 = nullptr, *Smoothing1 = nullptr;
    QToolButton *sbVUpFResp = nullptr, *sbVDnFResp = nullptr, *sbVExpFResp = nullptr, *sbVComFResp = nullptr,
                *sbLowFRespLt = nullptr, *sbLowFRespRt = nullptr, *sbHighFRespLt = nullptr,
                *sbHighFRespRt = nullptr, *sbDepthDecr = nullptr, *sbDepthIncr = nullptr,
                *sbWSTimeDown = nullptr, *sbWSTimeUp = nullptr, *sbDBExpand = nullptr,
                *sbDBCollapse = nullptr, *sbWSFMaxup = nullptr, *sbWSFMaxdn = nullptr, *sbWSFMinDn = nullptr,
                *sbWSFMinup = nullptr;
    QComboBox* cbSmoothWS = nullptr;
    QCheckBox *AutoWFt = nullptr, *cbEQ = nullptr;
    QSpinBox* seCycles = nullptr;
    QWidget *prbPol = nullptr, *prbLogLin = nullptr;
    QRadioButton *rbPosNegW = nullptr, *rbPosW = nullptr, *rbNegW = nullptr, *rbLogW = nullptr,
                 *rbLinW = nullptr;

    // --- commands ----------------------------------------------------------------------------------------
    // "CSD", "Energy Storage", "Wavelet Spectrogram": 1, 2, 3.
    void PickType(int Type);
    void SmoothingClick(int Item);
    // Draws the published picture (adopted when new) into the back bitmap and shows it.
    void RepaintBBMP();
    // The live update's part (after every pass): draw, or skip once after a type change, then ask for
    // the next computation; the view's settings are handed to the computation first.
    void LiveUpdate(const LiveUpdateInfo& Info);
    // A left click on the picture at (X, Y).
    void PaintBox1MouseDown(int X, int Y);
    void Snapshot1Click();
    void Print1Click();

    // The picture as the paint box shows it, drawn afresh on P (any paint device) in a box of Size.
    // BesideButtons: the picture on screen, drawn clear of the paint box's own buttons.
    void PaintPicture(QPainter& P, QSize Size, bool BesideButtons = false);
    // The snapshot into FileName as Kind (Unknown: by the name's extension): false with the reason in Why.
    bool SaveSnapshot(const QString& FileName, SnapshotKind Kind, QString& Why);
    // Prints the window's picture on a printer already set up.
    bool PrintTo(QPrinter& Printer);
    // The snapshot's file dialog ("Save Graph or Data to File"; a test replaces it): the chosen name and
    // the kind of the chosen filter; an empty name when cancelled.
    std::function<std::pair<QString, SnapshotKind>()> ChooseSnapshotFile;
    // The print dialog (a test replaces it): true when confirmed.
    std::function<bool(QPrinter&)> AskPrinter;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TWFPaintBox;
    void BuildMenus();
    void BuildControls();
    void PlaceControls();
    void PublishSettings();
    void PublishType();
    void AdoptLatest();
    void AfterStep(bool Taken);
    void SetRadios();
    void StepDepthButton(bool Deeper, bool Shift);
    void CheckTypeItems();
    WaveletFrameSettings FrameSettings() const;
    void DrawLabel(QPainter& P) const;

    FeatureHost& host_;
    std::unique_ptr<T3D> Waterfall3D;
    TWFPaintBox* PaintBox1 = nullptr;
    QWidget* frameHost_ = nullptr;
    QImage backBitmap_;
    WaterfallResultPtr wavelet_; // the wavelet map adopted and not yet painted
    WaterfallResultPtr adopted_; // the last published result taken
    QRect savedBounds_;
    bool wasMaximized_ = false;
    std::function<void()> onClose_;
    std::function<void(int, bool)> onIRChoices_;
    bool settingRadios_ = false;
};

// The factory the program registers at start (features/WaterfallView.h).
std::unique_ptr<WaterfallViewWindow> MakeWaterfallForm(FeatureHost& Host);
// Registers MakeWaterfallForm as the program's waterfall window.
void RegisterWaterfallForm();

} // namespace kel
