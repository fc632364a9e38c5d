/*
 * Averaging commands, whether from the buttons, the menu or the weighted-average window, change
 * one model, hold_, and the screen is then redrawn from it. A handler gathers a curve or a row
 * change, passes it to hold_ or weighted_ with a fresh PageInputs snapshot, and ends in
 * ApplyControls, directly or through AverageChanged. The phase check box runs the other way: its
 * state has to be copied into hold_.Controls before the model works, because ApplyControls writes
 * that field back to the box. The response-tails commands stand beside this: they work on the
 * curve held by the hilbert_ dialog and leave the average alone.
 */
#include "curves/AverageCurveFeature.h"

#include "curves/AvgConfigForm.h"
#include "curves/FormSaveAvg.h"
#include "curves/HilbertConfig.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"
#include "engine/capture/CaptureState.h"
#include "features/FeatureHost.h"
#include "io/ExportLayouts.h"
#include "io/FrdFile.h"
#include "io/TextFile.h"
#include "widgets/AppMessage.h"
#include "widgets/ChartSeries.h"
#include "widgets/KChartView.h"
#include "widgets/Prompter.h"
#include "widgets/SaveFileDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kel {

namespace {

// The open dialog's file kinds for frequency-response files.
const char* const kFrdFilter = "frequency response data file (*.frd);;frequency response text file (*.txt);;"
                               "kvm file (*.kvm);;all frequency responses (*.frd *.kvm *.dat);;"
                               "frequency response dat files (*.dat);;Any file (if legal) (*)";

// Any answer other than IdYes counts as a refusal, so a caller needs just one early return.
bool AskYesNo(const QString& text) {
    MessageBoxRequest r;
    r.text = text;
    r.caption = "Kelvora";
    r.buttons = BoxButtons::YesNo;
    r.icon = BoxIcon::Exclamation;
    return GetPrompter().ShowMessageBox(r) == IdYes;
}

// A grid without octave frequencies gives an empty array, so the target functions are called the
// same way in both cases. The result is a copy and outlives the grid it came from.
DataArray OctaveGridOf(const DisplayGrid& Grid) {
    return Grid.OctaveFreqs ? *Grid.OctaveFreqs : DataArray{};
}

} // namespace

// With a handler set, a left or right press is dealt with here and never reaches QPushButton.
// Other mouse buttons, a disabled button and a button without OnPress take the ordinary path.
void HoldButton::mousePressEvent(QMouseEvent* e) {
    // The press itself acts, for either button (a right click never becomes a "clicked").
    if (isEnabled() && OnPress && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
        // The button stays down while OnPress runs, including the time a question box is open. It
        // is up again before the release is handled, so the release finds no pending press and
        // emits no "clicked".
        setDown(true);
        OnPress(e->button());
        setDown(false);
        e->accept();
        return;
    }
    QPushButton::mousePressEvent(e);
}

// The panel is built first because the closing ApplyControls writes to its buttons. Links to
// controls that do not exist yet may be null here; SetDelayControl and SetRefreshEqualizer supply
// theirs later.
AverageCurveFeature::AverageCurveFeature(FeatureHost& Host, AveragePageLinks Links, QObject* parent)
    : QObject(parent), host_(Host), links_(std::move(Links)) {
    // Created without a parent. Placing it in a page gives it one, and that is what the destructor
    // tests.
    panel_ = new QWidget;
    panel_->setObjectName("pnAverage");
    auto* col = new QVBoxLayout(panel_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    btnHold_ = new HoldButton("new Average", panel_);
    btnHold_->setObjectName("btnHold");
    btnHold_->setToolTip(
        "left click: add the live curve to the average\nright click: add the last added curve");
    btnClearHold_ = new QPushButton("clear Average", panel_);
    btnClearHold_->setObjectName("btnClearHold");
    btnHideMain_ = new QPushButton("Hide Main", panel_);
    btnHideMain_->setObjectName("btnHideMain");
    for (QWidget* w : std::initializer_list<QWidget*>{btnHold_, btnClearHold_, btnHideMain_})
        col->addWidget(w);
    btnHold_->OnPress = [this](Qt::MouseButton b) { btnHoldMouseDown(b); };
    // The keyboard (space on the focused button) acts as the left button; a mouse press never ends in
    // "clicked", so nothing is added twice.
    connect(btnHold_, &QPushButton::clicked, this, [this] { btnHoldMouseDown(Qt::LeftButton); });
    connect(btnClearHold_, &QPushButton::clicked, this, [this] { btnClearHoldClick(); });
    connect(btnHideMain_, &QPushButton::clicked, this, [this] { btnHideMainClick(); });

    // Mind the argument order: this member takes the folder before the filter, ChooseOpenFileName
    // the filter before the folder. Both are strings, so a swap would still compile.
    ChooseOpenFile = [](const QString& caption, const QString& folder, const QString& filter) {
        return ChooseOpenFileName(nullptr, caption, filter, folder);
    };
    ChooseSaveFile = [](const QString& caption, const QString& suggested) {
        return ChooseSaveFileName(nullptr, caption, "Frequency Response data file (*.frd)", "frd", suggested);
    };

    // The three windows have no parent and are handed to the host. This class keeps plain pointers
    // to them and does not delete them.
    avgForm_ = new TAvgConfigForm;
    host_.AddWindow(avgForm_);
    // These callbacks capture this, so the window may report presses only while the feature
    // exists.
    avgForm_->OnLoad = [this](int row) { LoadWeightedRow(row); };
    avgForm_->OnClearRow = [this](int row) { ClearWeightedRow(row); };
    avgForm_->OnWeight = [this](int row, double w) { SetWeightedRowWeight(row, w); };
    avgForm_->OnClearAll = [this] { ClearWeightedRows(); };

    hilbert_ = new THilbertConfig;
    host_.AddWindow(hilbert_);
    formSaveAvg_ = new TFormSaveAvg;
    host_.AddWindow(formSaveAvg_);

    // "Load" reads a file straight into the average; the other entries of these commands are the
    // window's own, which the page connects to the handlers here.
    host_.AddMenuAction(MenuRole::File, "Load", [this] { Load1Click(); });
    // Starts from the width in force. Left at 0.0, the first SmoothingChanged would restart the
    // count even though no new width had been chosen.
    smoothOctaves_ = CurrentGrid()->SmoothOctaves;
    ApplyControls();
}

// The QPointer is null if a page has already destroyed the panel, and a panel with a parent is
// destroyed by that parent. Only an unplaced one is left to free.
AverageCurveFeature::~AverageCurveFeature() {
    if (panel_ && panel_->parent() == nullptr) delete panel_.data();
}

// Takes a new snapshot for each model call, so the model works on the page as it is now. A missing
// link gives the neutral value: "view all" not checked, phase index 0, not closing.
AveragePageInputs AverageCurveFeature::PageInputs() const {
    AveragePageInputs in;
    in.PhotoSyncActive = Capture().PhotosyncActive.load();
    in.ViewAllChecked = links_.rbAll != nullptr && links_.rbAll->isChecked();
    in.AdjPhaseIndex = links_.AdjPhaseIndex ? links_.AdjPhaseIndex() : 0;
    in.Closing = links_.Closing && links_.Closing();
    return in;
}

namespace {

// A curve drawn against the right axis (the live phase, an overlay's phase) needs that scale beside it.
bool DrawsOnRightAxis(KChartView& Chart) {
    for (std::size_t i = 0; i < Chart.SeriesCount(); ++i) {
        const ChartSeries& s = Chart.Series(i);
        // One active series with points is enough. An active series that is still empty does not
        // call for the axis.
        if (s.Active() && s.GetVertAxisKind() == VertAxis::Right && s.Count() > 0) return true;
    }
    return false;
}

} // namespace

// The magnitude series carries no phase, so the phase is filled with zeros to the same length as
// the frequencies. The points are copied, so later changes to the series do not reach the result.
// Without a live series the curve is empty.
CurvePoints AverageCurveFeature::LiveCurve() const {
    CurvePoints c;
    if (links_.Live == nullptr) return c;
    const auto x = links_.Live->XValues();
    const auto y = links_.Live->YValues();
    c.Freq.assign(x.begin(), x.end());
    c.Mag.assign(y.begin(), y.end());
    c.Phase.assign(c.Freq.size(), 0.0);
    return c;
}

// Off the frequency-response page this returns before the check box is read, so neither the model
// nor the controls change there.
void AverageCurveFeature::UpdateAverageControls() {
    if (links_.IsFrequencyResponsePage && !links_.IsFrequencyResponsePage()) return;
    // Has to precede ApplyControls, which sets the box from this field. Without the copy, the
    // operator's click would be undone by the model's older value.
    if (links_.cbShowPhase != nullptr) hold_.Controls.ShowPhaseChecked = links_.cbShowPhase->isChecked();
    hold_.UpdateAverageControls(PageInputs());
    ApplyControls();
}

// Copies the model to the screen and changes nothing in the model, so it can be repeated freely.
// Buttons and series are updated on any page; the phase box, delay entry, right axis and waterfall
// action only on the frequency-response page.
void AverageCurveFeature::ApplyControls() {
    const AverageControlsState& c = hold_.Controls;
    btnHold_->setText(QString::fromStdString(c.HoldCaption));
    btnClearHold_->setEnabled(c.ClearHoldEnabled);
    btnHideMain_->setEnabled(c.HideMainEnabled);
    btnHideMain_->setText(QString::fromStdString(c.HideMainCaption));
    if (links_.Live != nullptr) links_.Live->SetActive(c.MainActive);
    // The phase needs both flags: hiding the main curve hides its phase too, even while ShowPhase
    // is set.
    if (links_.LivePhase != nullptr) links_.LivePhase->SetActive(c.MainActive && c.ShowPhase);
    if (links_.Average != nullptr) {
        // The points are handed over even when the average is inactive, so the series does not
        // keep an older average than the model.
        links_.Average->Replace(hold_.Average.X, hold_.Average.Y);
        links_.Average->SetActive(hold_.Average.Active);
    }
    // A missing page callback counts as being on the page.
    const bool onPage = !links_.IsFrequencyResponsePage || links_.IsFrequencyResponsePage();
    if (onPage) {
        if (links_.cbShowPhase != nullptr) {
            // setChecked emits the box's signals. Blocked, they cannot start a handler while the
            // model's state is only half applied to the screen.
            const QSignalBlocker block(links_.cbShowPhase);
            links_.cbShowPhase->setChecked(c.ShowPhaseChecked);
            links_.cbShowPhase->setVisible(c.ShowPhaseVisible);
        }
        if (links_.ersDelay != nullptr) {
            links_.ersDelay->setVisible(c.DelayVisible);
            links_.ersDelay->setEnabled(c.DelayEnabled);
        }
        // Must follow the SetActive calls above, since DrawsOnRightAxis looks at which series are
        // active. For example, with PhaseAxisVisible false, a single active overlay phase with
        // points still keeps the axis.
        if (links_.Chart != nullptr)
            links_.Chart->RightAxis().SetVisible(c.PhaseAxisVisible || DrawsOnRightAxis(*links_.Chart));
        if (links_.Waterfalls1 != nullptr) links_.Waterfalls1->setVisible(c.WaterfallsVisible);
    }
    if (links_.Chart != nullptr) links_.Chart->Repaint();
}

// The new control has missed every earlier ApplyControls, so the state is applied again at once to
// give it the right visibility and enabling.
void AverageCurveFeature::SetDelayControl(QWidget* ersDelay) {
    links_.ersDelay = ersDelay;
    UpdateAverageControls();
}

// The equalizer is refreshed only while an average exists. A change that leaves none does not
// refresh it from here, which is why btnClearHoldClick makes that call itself.
void AverageCurveFeature::AverageChanged() {
    ApplyControls();
    if (hold_.HasAverage() && links_.RefreshEqualizer) links_.RefreshEqualizer();
}

// Settles first whether a weighted average may be replaced, then picks the source, then adds it.
// The left button takes the live points as they are; the right button interpolates the last
// overlay onto frequencies derived from the live curve and the grid, because its own points need
// not line up with them.
void AverageCurveFeature::btnHoldMouseDown(Qt::MouseButton button) {
    if (hold_.NeedsReplaceConfirmation()) {
        if (!AskYesNo("Replace Weighted Average curve?  Are you SURE?")) return;
        // The rows' own question comes before anything changes: its "No" keeps the weighted average
        // with the rows it is made of.
        if (!ClearWeightedRows()) return;
        // Reached only after both questions allow it. The screen is updated at once because the
        // right-button path below can still return without adding a curve.
        hold_.BeginReplace(PageInputs());
        ApplyControls();
    }
    CurvePoints source;
    if (button == Qt::RightButton) {
        const std::optional<CurvePoints> overlay =
            links_.LastAddedCurve ? links_.LastAddedCurve() : std::nullopt;
        // A spline needs at least two points, so an overlay with none or one is ignored.
        if (!overlay || overlay->size() < 2) return;
        // Holding one snapshot keeps the octave frequencies and the smoothing width from the same
        // grid.
        const GridSnapshot grid = CurrentGrid();
        const DataArray target = OverlayTargetFrequencies(LiveCurve().Freq, OctaveGridOf(*grid),
                                                          grid->SmoothOctaves, CurrentRate()->RateFactor);
        source = SplineMagnitudeOnto(*overlay, target);
    } else {
        source = LiveCurve();
    }
    if (links_.cbShowPhase != nullptr) hold_.Controls.ShowPhaseChecked = links_.cbShowPhase->isChecked();
    hold_.AddToAverage(source, PageInputs());
    AverageChanged();
}

// Here a negative HoldCount stands for a weighted average, and only then are the rows cleared
// first. ClearHold runs in either case, after the rows have been dealt with.
void AverageCurveFeature::btnClearHoldClick() {
    // "No" to clearing the weighted rows leaves the average and its rows as they were.
    if (hold_.HoldCount < 0 && !ClearWeightedRows()) return;
    if (links_.cbShowPhase != nullptr) hold_.Controls.ShowPhaseChecked = links_.cbShowPhase->isChecked();
    hold_.ClearHold(PageInputs());
    ApplyControls();
    // The equalizer's curves go with the average they were designed on.
    if (links_.RefreshEqualizer) links_.RefreshEqualizer();
}

// The exact comparison is sound because smoothOctaves_ is a stored copy of an earlier reading, not
// a computed value. With 0.5 stored, choosing 0.5 again keeps the count, while 0.25 sets it to 0.
// The reset also happens off the page, where UpdateAverageControls returns early.
void AverageCurveFeature::SmoothingChanged() {
    const double now = CurrentGrid()->SmoothOctaves;
    if (now == smoothOctaves_) return;
    smoothOctaves_ = now;
    hold_.HoldCount = 0;
    UpdateAverageControls();
}

void AverageCurveFeature::btnHideMainClick() {
    hold_.ToggleMain();
    ApplyControls();
}

// A failed read gives an empty optional and no message; reporting is left to the caller. The two
// strings LoadFRDCurve fills are not used.
std::optional<CurvePoints> AverageCurveFeature::ReadCurve(const QString& path) const {
    CurvePoints c;
    std::string first, second;
    if (!LoadFRDCurve(c.Freq, c.Mag, c.Phase, path.toStdString(), first, second)) return std::nullopt;
    return c;
}

// Interpolates the file onto the axis chosen by LoadedAverageFrequencies and makes the result the
// average. Load1Click, by contrast, takes the file's own points unchanged.
void AverageCurveFeature::LoadToAvgCurve1Click() {
    const QString path = ChooseOpenFile("Load To Avg Curve", QString(), kFrdFilter);
    if (path.isEmpty()) return;
    const std::optional<CurvePoints> file = ReadCurve(path);
    if (!file) return;
    const GridSnapshot grid = CurrentGrid();
    // Kept in a local because the note below compares the target with it.
    const DataArray live = LiveCurve().Freq;
    const DataArray target = LoadedAverageFrequencies(live, file->size(), OctaveGridOf(*grid),
                                                      grid->SmoothOctaves, CurrentRate()->RateFactor);
    // Only the part of the file the axis spans comes in; the operator hears of the rest.
    const CurvePoints loaded = SplineMagnitudeOnto(*file, target);
    // If nothing of the file falls on the axis, the present average stays, but the note is still
    // produced.
    if (!loaded.empty()) {
        if (links_.cbShowPhase != nullptr) hold_.Controls.ShowPhaseChecked = links_.cbShowPhase->isChecked();
        hold_.SetLoadedAverage(loaded, PageInputs());
        AverageChanged();
    }
    // target == live compares the values, so the note speaks of the live curve only when exactly
    // its frequencies were used. An empty note opens no box.
    const std::string note =
        LeftOutNote(QFileInfo(path).fileName().toStdString(), file->size(), PointsOutside(file->Freq, target),
                    target == live ? "the live curve" : "the display grid", target, !loaded.empty());
    if (!note.empty()) ShowAppMessage(QString::fromStdString(note));
}

// Takes the file's points without interpolation and hands them over as a weighted average. Unlike
// ReadCurve, ReadFrdCurve supplies a reason, which is shown when the file cannot be read.
void AverageCurveFeature::Load1Click() {
    if (links_.IsFrequencyResponsePage && !links_.IsFrequencyResponsePage()) return;
    const QString path = ChooseOpenFile("Load", QString(), kFrdFilter);
    if (path.isEmpty()) return;
    FrdCurve file;
    std::string why;
    if (!ReadFrdCurve(path.toStdString(), FrdDialect::AverageCurve, file, why)) {
        ShowAppMessage(
            QString::fromStdString(CurveLoadErrorText(path.toStdString(), why, "file load error")));
        return;
    }
    // Only frequency and magnitude are taken over; the phase array stays empty.
    CurvePoints c;
    c.Freq = file.Freq;
    c.Mag = file.Mag;
    if (links_.cbShowPhase != nullptr) hold_.Controls.ShowPhaseChecked = links_.cbShowPhase->isChecked();
    hold_.SetWeightedAverage(c, PageInputs());
    AverageChanged();
    // Zero means there is nothing to report. The note follows the update, so the operator sees the
    // loaded curve behind it.
    if (file.ZeroHzLine != 0)
        ShowAppMessage(QString::fromStdString(CurveLoadNoteText(path.toStdString(), file.ZeroHzLine)));
}

// The rows are filled before the window appears. Raising and activating matter when it is already
// open behind another window.
void AverageCurveFeature::FilesintoAverage1Click() {
    ReflectRows();
    avgForm_->show();
    avgForm_->raise();
    avgForm_->activateWindow();
}

void AverageCurveFeature::ReflectRows() {
    avgForm_->ShowRows(weighted_);
}

// With no file in any row this returns true without a question and without calling ClearAll, so
// weights entered in empty rows stay as they are.
bool AverageCurveFeature::ClearWeightedRows() {
    if (!weighted_.AnyFile()) return true;
    if (!AskYesNo("Clear all files and weights?  Are you SURE?")) return false;
    weighted_.ClearAll(hold_, PageInputs());
    ReflectRows();
    ApplyControls();
    return true;
}

// The question comes before the file dialog, so a "No" leaves the row, the average and the
// remembered path untouched.
void AverageCurveFeature::LoadWeightedRow(int row) {
    if (weighted_.NeedsReplaceConfirmation(hold_) &&
        !AskYesNo("Replace existing Average curve?  Are you SURE?"))
        return;
    // The dialog opens where the last file came from.
    const QString last = QString::fromStdString(weighted_.LastLoadedPath);
    const QString path =
        ChooseOpenFile("Load", last.isEmpty() ? QString() : QFileInfo(last).path(), "FRD Files (*.frd)");
    if (path.isEmpty()) return; // the row keeps what it holds
    // An unreadable file is not stopped here: LoadRow receives the path with an empty optional and
    // settles what the row then holds.
    const std::optional<CurvePoints> c = ReadCurve(path);
    weighted_.LoadRow(row, path.toStdString(), c, CurrentGrid()->SmoothOctaves, hold_, PageInputs());
    ReflectRows();
    AverageChanged();
}

// A single row is cleared without a question, unlike ClearWeightedRows.
void AverageCurveFeature::ClearWeightedRow(int row) {
    weighted_.ClearRow(row, hold_, PageInputs());
    ReflectRows();
    AverageChanged();
}

// Runs for each weight change the window reports. ReflectRows then writes the model's weight back,
// so the box shows the value in use.
void AverageCurveFeature::SetWeightedRowWeight(int row, double weight) {
    weighted_.SetWeight(row, weight, hold_, PageInputs());
    ReflectRows();
    AverageChanged();
}

// False covers both an unreadable file and a cancelled dialog. The result stays in hilbert_ and
// has to be read before the next SetCurve.
bool AverageCurveFeature::RunPhaseRestore(const QString& path) {
    const std::optional<CurvePoints> c = ReadCurve(path);
    if (!c) return false;
    hilbert_->SetCurve(*c, path);
    return hilbert_->exec() == QDialog::Accepted;
}

// The dialog works on a copy, and the caller's arrays are assigned only after "ok", so a cancel
// cannot leave them half changed.
bool AverageCurveFeature::RunResponseTails(DataArray& Freq, DataArray& Mag, DataArray& Phase,
                                           const QString& Name) {
    CurvePoints c{Freq, Mag, Phase};
    // The arrays must be equally long. With 500 frequencies and no phase, for instance, the phase
    // becomes 500 zeros.
    if (c.Phase.size() != c.Freq.size()) c.Phase.assign(c.Freq.size(), 0.0);
    hilbert_->SetCurve(c, Name);
    if (hilbert_->exec() != QDialog::Accepted) return false;
    Freq = hilbert_->Curve().Freq;
    Mag = hilbert_->Curve().Mag;
    Phase = hilbert_->Curve().Phase;
    return true;
}

bool AverageCurveFeature::AskAverageOptions(AverageSaveOptions& Options) {
    return formSaveAvg_->Ask(Options);
}

void AverageCurveFeature::PhaseRestore1Click() {
    const QString path = ChooseOpenFile("Phase Restore an FRD file", QString(), kFrdFilter);
    if (path.isEmpty()) return;
    // Only a curve that went through "ok" holds tails and a derived phase; anything else would be
    // written as if it had been restored.
    if (!RunPhaseRestore(path)) return;
    const QFileInfo in(path);
    // completeBaseName drops only the last suffix: "left.old.frd" suggests "left.old_restored.frd"
    // in the same folder.
    const QString target = ChooseSaveFile("Save phase-restored curve",
                                          in.dir().filePath(in.completeBaseName() + "_restored.frd"));
    if (target.isEmpty()) return;
    // A reference to the dialog's own curve, so the dialog must not be given another one before
    // the file is written.
    const CurvePoints& out = hilbert_->Curve();
    std::string why;
    if (!WriteTextLinesReplacing(target.toStdString(), PhaseRestoreExportLines(out.Freq, out.Mag, out.Phase),
                                 why))
        ShowAppMessage("file save error! -- " + QString::fromStdString(why));
}

} // namespace kel
