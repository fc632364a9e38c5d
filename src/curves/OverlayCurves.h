#pragma once
// Overlay curves in the main window: the curve store with its frequency-response, energy-time and
// bass-decay tables drawn on the charts; the AddedCurves, AddedETC and AddedBass menus with an entry per
// overlay; adding from files, from the live curve and from a stored curve set; curve lists; remove, hide
// and show; the added-curve references; the properties dialog; and the legend panel beside the
// frequency-response chart. The main window hands in its charts, menus and the few services below.
// Window thread only.
//
// One file a job: OverlayCurves.cpp (building, the shared helpers), OverlayCurvesMenus.cpp (menu entries
// and the legend's set-up), OverlayCurvesRefresh.cpp (chart series from the store), OverlayCurvesAdd.cpp
// (adding and removing), OverlayCurvesLists.cpp (curve lists), OverlayCurvesProperties.cpp (the
// properties dialog), OverlayCurvesRecompute.cpp (references and the live curve's maths),
// OverlayCurvesSaves.cpp (edited and spliced curves), OverlayLegend.h/.cpp (the legend panel).

#include "curves/AddedCurveStore.h"
#include "curves/CurveMaths.h"
#include "curves/OverlayLegend.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace kel {

class ChartSeries;
class KChartView;
class TColorForm;

struct OverlayLinks {
    KChartView* FrChart = nullptr;  // chFResp
    KChartView* EtcChart = nullptr; // chRT60
    QMenu* Curves1 = nullptr;
    QMenu* AddedETC1 = nullptr;
    QMenu* AddedBassCurves1 = nullptr;
    QMenu* Math1 = nullptr; // "MainCurve": the live curve's references, flip and limit evaluation
    // Entries outside this module whose visibility follows the overlay count (Smooth all, Thick traces).
    std::vector<QAction*> CountedActions;
    // The frequency-response page is shown; the Reverb/ETC page is shown on its "ETC" view.
    std::function<bool()> IsFrequencyResponsePage;
    std::function<bool()> IsEtcView;
    std::function<bool()> ShowCurveAngles;
    std::function<void()> ToggleThickTraces;
    // The colour palette of new curves.
    std::array<std::int32_t, 10> Palette{};
    std::function<std::int32_t()> CurrentCurveColor;
    std::function<void()> NextCurveColor;
    std::function<void()> ResetPalette;
    std::function<std::int32_t()> FrBackground;
    std::function<std::int32_t()> EtcBackground;
    // The display axis new curves are resampled onto (700 points, 3 Hz to 42 kHz).
    std::function<std::vector<double>()> DisplayFreqs;
    // The folder the file dialogs open in, and storing a new one (also into the settings file).
    std::function<std::string()> AutoIncFolder;
    std::function<void(const std::string&)> SetAutoIncFolder;
    // File dialogs (empty result: cancelled). Filter in the dialog's form "text (*.x);;text (*.y)".
    std::function<QStringList(const QString& Title, const QString& Filter, const QString& Folder)> OpenFiles;
    std::function<QString(const QString& Title, const QString& Filter, const QString& Start)> OpenFile;
    std::function<QString(const QString& Title, const QString& Filter, const QString& Start)> SaveFile;
    std::function<QString(const QString& Title)> PickFolder;
    // The live curve: its point count, and writing it to a file (true when written).
    std::function<int()> LivePointCount;
    std::function<bool(const std::string& Path)> SaveLiveCurve;
    // The frequency to keep at level for a reference (nothing: cancelled).
    std::function<std::optional<double>(const QString& Label, double Value)> AskFrequency;
    // "Evaluate within": the window's question (enabled, allowed shift in dB); nothing when cancelled.
    std::function<std::optional<std::pair<bool, double>>()> AskEvaluate;
    // The frequency-response chart's frequency axis title changed.
    std::function<void(const QString&)> SetAxisTitle;
    // Header lines for a saved curve (false: cancelled).
    std::function<bool(std::vector<std::string>& Lines)> EditHeader;
    std::function<bool()> RawHeaderMode;
    std::function<void(double Width)> ShowSmoothing;
    std::function<void()> Help;
    std::function<bool()> Closing;
};

class OverlayCurves : public QObject {
    Q_OBJECT
public:
    OverlayCurves(OverlayLinks Links, QWidget* parent);
    ~OverlayCurves() override;

    AddedCurveStore& Store() { return store_; }
    // The services in use; a test replaces the dialogs through it.
    OverlayLinks& Links() { return links_; }
    const AddedCurveStore& Store() const { return store_; }
    TColorForm* ColorForm() const;
    // The colours new curves are offered changed (the chart background did).
    void SetPalette(const std::array<std::int32_t, 10>& Palette);
    TLegendPaintBox* LegendPaintBox() const { return legend_.data(); }

    // Menu entries, named as the window reaches them.
    QAction *Add1 = nullptr, *AddLIVEcurve1 = nullptr, *Loadlist1 = nullptr, *saveList1 = nullptr,
            *removeAll1 = nullptr, *HideAll1 = nullptr, *Showall1 = nullptr, *Normalize2 = nullptr,
            *Filter2 = nullptr, *Sum2 = nullptr, *AdjDelay2 = nullptr;
    QMenu* Remove1 = nullptr;
    QAction *AddEtc = nullptr, *RemoveAllEtc = nullptr;
    QMenu* RemoveEtc = nullptr;
    QAction *Normalize1 = nullptr, *Filter1 = nullptr, *Sum1 = nullptr, *AdjDelay1 = nullptr,
            *Flip1 = nullptr, *Evaluatewithin1 = nullptr;
    QAction *AddBD = nullptr, *RemoveBD = nullptr, *RemoveAllBD = nullptr, *HideAllBD = nullptr,
            *ShowAllBD = nullptr;
    // The overlay entries of the menus, slot by slot.
    std::vector<QAction*> AddedListItems, AddedCurveMenuItems, AddedEtcItems, AddedEtcRemoveItems;

    // Commands.
    enum class AddMode { Interactive, LiveCurve, CurveSet };
    void Add1Click(AddMode Mode = AddMode::Interactive, QStringList Files = {});
    void AddLIVEcurve1Click();
    void LoadCurveSetAsAddedCurves(const std::string& Path);
    void Remove1Click(int Slot);
    void removeAll1Click(bool WithSender = true);
    void HideAll1Click() { ShowAll(false); }
    void Showall1Click() { ShowAll(true); }
    void barClick(int Slot);
    void saveList1Click();
    void Loadlist1Click();
    void SmoothAll(double Width);
    void ReferenceClick(AddedCurveStore::Reference Which);
    void AddEtcClick();
    void ShowEtcCurveProperties(int Slot);
    void RemoveEtcClick(int Slot);
    void RemoveAllEtcClick();
    void ShowAddedEtcCurves(bool Show);
    void SaveModified(int Slot);
    // The live curve's commands (MainCurve menu).
    enum class MainReference { Normalize, Filter, Sum };
    void MainReferenceClick(MainReference Which);
    void Flip1Click();
    void Evaluatewithin1Click();
    // The waterfall view shows the plain response: normalise, filter, sum and "evaluate within" go off
    // (their files and captions stay for the next time) and the delay entry of the sum hides.
    void UncheckMainCurveItems();

    // The live curve's maths, prepared on MainAxis (1/48 octave, 1 Hz to 40 kHz) after every change.
    MainCurveMaths Main;
    DataArray MainAxis;
    double AllowedShift = 0.0; // dB the live curve may move within the limit curves
    void ReloadMainCurve();
    // Applies normalise/filter (level kept at NormFreq) and the vector sum to one live point; false
    // (the point is not shown) where the references in use have no data.
    bool ApplyMainCurve(double Freq, double& MagDB, double& PhaseDeg) const;
    bool MainCurveActive() const;
    // The two limit curves at a frequency (upper, lower); false without them.
    bool MainLimitsAt(double Freq, double& Upper, double& Lower) const;
    void SaveSpliced(int Slot);

    // Redraws everything from the store: chart series, menu entries, command visibility, legend.
    // Both redraws end with CurvesChanged.
    void Refresh();
    // Redraws one slot's series and its entries.
    void RefreshSlot(int Slot);
    void RefreshEtcSlot(int Slot);
    // Overlays drawn 3 pixels wide instead of 1 (off at start: thin overlays keep the chart quick to
    // paint); ApplyTraceWidths after a change.
    bool ThickTraces = false;
    void ApplyTraceWidths() { Refresh(); }
    // The newest overlay's curve (for the average's right button); nothing without overlays.
    std::optional<CurvePoints> LastAddedCurve() const;
    // Set by the curve-set command to clear without its question.
    bool SkipClearConfirm = false;
    // Folder and number of the next live-curve file.
    std::string LiveCurveFolder;
    int LiveCurveCounter = 1;

signals:
    // The frequency-response overlays may have changed (added, removed, their maths, properties or
    // smoothing): views built from them follow.
    void CurvesChanged();

private:
    // Building (each adds its entries to one menu of the window; a menu not handed in is skipped).
    void BuildColorForm(QWidget* parent);
    void BuildCurvesMenu(QMenu& m);
    void BuildEtcMenu(QMenu& m);
    void BuildMainCurveMenu(QMenu& m);
    void BuildBassMenu(QMenu& m);
    void BuildLegend();
    QAction* NewEntry(QMenu& m, const char* name, const QString& caption, std::function<void()> onClick);
    // The properties dialog set up for a new overlay before it is shown.
    void ProposeNewCurve(const std::string& Path, bool Etc);
    void ShowAll(bool Show);
    void RebuildEntries();
    // One slot's entries take its label, colour and shown state.
    void RefreshEntries(int Slot);
    void RefreshEtcEntries(int Slot);
    void ApplyCommandVisibility();
    void SyncFrSeries(int Slot);
    void SyncEtcSeries(int Slot);
    void ReportUnreadable();
    QString FrFilter() const;
    int PenWidth() const;

    OverlayLinks links_;
    AddedCurveStore store_;
    QPointer<TColorForm> colorForm_;
    QPointer<TLegendPaintBox> legend_;
    // The charts may go before this object when the window closes.
    QPointer<KChartView> frChart_, etcChart_;
    std::array<ChartSeries*, AddedCurveSlots> magSeries_{}, phaseSeries_{};
    std::array<ChartSeries*, AddedEtcSlots> etcSeries_{};
    QAction* entriesSeparator_ = nullptr;
    QAction* etcSeparator_ = nullptr;
    bool frOnlyFilter_ = false; // after an energy-time add the add dialog offers ".frd" only
};

} // namespace kel
