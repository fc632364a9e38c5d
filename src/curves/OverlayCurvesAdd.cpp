/*
 * Adds overlay curves from files, from the live curve or from a stored set, and removes, shows and
 * smooths them. The live-curve and curve-set commands only prepare a file list and pass it to
 * Add1Click, which reads each file, stores it in a slot and lets the properties dialog supply its
 * colour and offsets. Energy-time overlays follow a similar path through their own table. Both
 * kinds share one dialog, whose mode and Slot say which curve it edits, so it is hidden before
 * that curve changes or goes. Results reach the charts through Refresh.
 */
#include "curves/OverlayCurves.h"

#include "curves/ColorSelForm.h"
#include "curves/OverlayCurvesShared.h"
#include "dsp/Phase.h"
#include "dsp/Spline.h"
#include "io/EtcDataFile.h"
#include "io/FrdFile.h"
#include "widgets/AppMessage.h"
#include "widgets/EditReal.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <filesystem>

namespace kel {

using overlay::FolderOf;
using overlay::kMaxCurveFreq;
using overlay::NameNoExt;
using overlay::RefusedFile;
using overlay::ShowLoadErrors;
using overlay::ShowSlotsFull;

namespace {

// A curve file on the display axis (the file's own points without one); the phase is unwrapped first so
// the spline does not run across folds. False with the reader's reason when the file is refused;
// LeftOut tells of a point at 0 Hz or below that the reader left out (empty when none).
bool ReadOntoAxis(const std::string& Path, const std::vector<double>& Axis, CurvePoints& Out,
                  std::string& Note, std::string& LeftOut, std::string& Why) {
    FrdCurve read;
    if (!ReadFrdCurve(Path, FrdDialect::AddedCurve, read, Why)) return false;
    Note = read.Note;
    LeftOut = CurveLoadNoteText(Path, read.ZeroHzLine);
    // Without a display axis the phase is kept exactly as read, with no unwrapping or spline.
    if (Axis.empty()) {
        Out = {read.Freq, read.Mag, read.Phase};
        return true;
    }
    Out.Freq.assign(Axis.begin(), Axis.end());
    SplineOnLogAxis(read.Freq, read.Mag, Out.Freq, Out.Mag);
    DataArray ph = read.Phase;
    // Phases of 170 and -170 degrees become 170 and 190, so a point halfway between them comes out
    // near 180 and not near 0. The loop below folds the result back, 190 to -170.
    UnwrapPhaseDeg(ph);
    SplineOnLogAxis(read.Freq, ph, Out.Freq, Out.Phase);
    for (double& p : Out.Phase) p = WrapDeg(p);
    return true;
}

} // namespace

void OverlayCurves::ProposeNewCurve(const std::string& Path, bool Etc) {
    TColorForm& form = *colorForm_;
    // Hiding commits the dialog's values into the store, so it has to happen while the mode,
    // colour and name still belong to the previous curve.
    form.hide();
    form.SetEtcMode(Etc);
    form.ProposeColor(links_.CurrentCurveColor ? links_.CurrentCurveColor() : 0);
    form.CurveName = NameNoExt(Path);
}

void OverlayCurves::Add1Click(AddMode Mode, QStringList Files) {
    store_.CompactAddedCurveSlots();
    if (!links_.IsFrequencyResponsePage || !links_.IsFrequencyResponsePage()) return;
    // A count of 40 still passes, so this refuses only once 41 curves are held. The loop repeats
    // the test because each file taken raises the count.
    if (store_.AddedCurveCount > 40) {
        ShowAppMessage("All available curves are already in use");
        return;
    }
    const QString folder =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    if (Mode == AddMode::Interactive) {
        Files = links_.OpenFiles ? links_.OpenFiles("Add curves", FrFilter(), folder) : QStringList{};
        if (Files.isEmpty()) return;
        // The folder is remembered from the first chosen file, whether or not that file loads.
        if (links_.SetAutoIncFolder) links_.SetAutoIncFolder(FolderOf(Files.first()).toStdString());
    }
    // One file picked by hand leaves the dialog open for editing. Several files, a live curve or a
    // curve set are confirmed without showing it, so the user does not have to close a dialog for
    // each file.
    const bool confirmAtOnce = Files.size() > 1 || Mode != AddMode::Interactive;
    TColorForm& form = *colorForm_;
    // A file that does not load does not stop the others; the refused ones are named together at the end.
    std::vector<RefusedFile> refused;
    QStringList leftOut; // the files taken with a point left out, told after the refused ones
    for (qsizetype i = 0; i < Files.size(); ++i) {
        if (store_.AddedCurveCount > 40) {
            ShowSlotsFull(refused, Files, i);
            return;
        }
        const std::string path = Files[i].toStdString();
        ProposeNewCurve(path, false);
        // The values are read back into the new slot further down, so they start at zero;
        // otherwise the previous curve's offset, order and delay would carry over.
        form.ersOffset->SetRealValue(0.0);
        form.ersOrder->SetRealValue(0.0);
        form.ersDelay->SetRealValue(0.0);

        CurvePoints pts;
        std::string note, dropped, why;
        if (!ReadOntoAxis(path, links_.DisplayFreqs ? links_.DisplayFreqs() : std::vector<double>{}, pts,
                          note, dropped, why)) {
            refused.push_back({path, why});
            form.hide();
            Refresh();
            continue;
        }
        const int s = store_.AddCurve(path, pts, form.CurveColor(), note);
        // A negative slot means the store had no room. This file was not taken either, so the list
        // of files not loaded starts at i.
        if (s < 0) {
            form.hide();
            ShowSlotsFull(refused, Files, i);
            return;
        }
        if (!dropped.empty()) leftOut << QString::fromStdString(dropped);
        TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
        // The drawn points until the first recomputation: the curve as added.
        c.AddedSeries.X = pts.Freq;
        c.AddedSeries.Y = pts.Mag;
        c.AddedPhaseSeries.X = pts.Freq;
        c.AddedPhaseSeries.Y = pts.Phase;
        // The dialog is pointed at the new slot before it is filled and shown, because it edits
        // whichever slot this names.
        form.Slot = s;
        SetCheckBoxSilently(form.cbShowCurve, true);
        SetCheckBoxSilently(form.cbShowPhase, false);
        SetCheckBoxSilently(form.cbInvPol, false);
        form.SetMinFreq(1.0);
        form.SetMaxFreq(kMaxCurveFreq);
        form.lbPhaseIsZero->setVisible(!form.HasNonZeroPhase(s));
        if (!confirmAtOnce)
            form.show();
        else
            form.FormShow();
        // The dialog's values are copied into the slot before RecalcAddedCurves, which would
        // otherwise work without the new offset, polarity, delay and order.
        c.AddedColor = form.CurveColor();
        c.AddedOffset = form.ersOffset->RealValue();
        c.AddedInvPol = form.cbInvPol->isChecked();
        c.AddedDelay = form.ersDelay->RealValue();
        c.AddedOrder = form.ersOrder->RealValue();
        store_.CompactAddedCurveSlots();
        store_.RecalcAddedCurves(s);
        Refresh();
        if (confirmAtOnce) form.btnOKClick();
    }
    store_.CompactAddedCurveSlots();
    Refresh();
    ShowLoadErrors(refused);
    if (!leftOut.isEmpty()) ShowAppMessage(leftOut.join("\r\n\r\n"));
}

void OverlayCurves::AddLIVEcurve1Click() {
    if (store_.AddedCurveCount > 40) {
        ShowAppMessage("All Added curves slots are filled -- Remove some Added curves first");
        return;
    }
    // The folder is asked for once and kept for later calls. It is stored only after it proves to
    // be a directory, so a cancelled or bad choice leads to the question again next time.
    if (LiveCurveFolder.empty()) {
        const QString f =
            links_.PickFolder ? links_.PickFolder("Select Folder for saving added LIVE curves") : QString();
        if (f.isEmpty()) return; // cancelled: the operator knows the curve was not added
        if (!QFileInfo(f).isDir()) {
            ShowAppMessage("Directory does not exist (or none selected).\r\nCurve not added.");
            return;
        }
        LiveCurveFolder = f.toStdString();
    }
    // Two points are refused and three are enough.
    if (!links_.LivePointCount || links_.LivePointCount() < 3) {
        ShowAppMessage("There is no live curve to Add!");
        return;
    }
    // Numbers already used in the folder (by an earlier run) are skipped, so no earlier file is
    // overwritten, and only the file just written is added.
    std::string path;
    // With files 1 and 2 already in the folder and the counter at 1, the search stops at 3.
    for (;; ++LiveCurveCounter) {
        path = (std::filesystem::path(LiveCurveFolder) /
                ("AddedLiveCurve_" + std::to_string(LiveCurveCounter) + ".frd"))
                   .string();
        if (!std::filesystem::exists(path)) break;
    }
    // The file must really exist after the save reports success, since Add1Click reads the curve
    // back from disk.
    if (!links_.SaveLiveCurve || !links_.SaveLiveCurve(path) || !std::filesystem::exists(path)) return;
    Add1Click(AddMode::LiveCurve, {QString::fromStdString(path)});
    // Moves past the number just used, so it is not handed out again in this session even if the
    // file is deleted.
    ++LiveCurveCounter;
}

void OverlayCurves::LoadCurveSetAsAddedCurves(const std::string& Path) {
    const std::filesystem::path p(Path);
    std::vector<std::string> names;
    std::error_code ec;
    const std::string base = p.filename().string();
    // Collects regular files whose names begin with the given name: "Set1" matches "Set1_a.frd"
    // and also "Set10.frd". A folder that cannot be opened gives an empty range through ec, and
    // the command then ends quietly.
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path(), ec))
        if (e.is_regular_file() && e.path().filename().string().rfind(base, 0) == 0)
            names.push_back(e.path().string());
    if (names.empty()) return;
    if (store_.UsedCurveSlots() > 0) {
        if (AppMessageDlg(
                "There are existing Added Curves loaded -- \r\nThey need to be removed to make room\r\nIs "
                "it OK to remove them?",
                MsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
            return;
        // The user has just agreed to the removal, so the flag keeps removeAll1Click from asking a
        // second time.
        SkipClearConfirm = true;
        removeAll1Click(true);
    }
    // Directory order is unspecified, so sorting makes the slot order repeatable. It compares
    // text, which puts "Set10" before "Set2".
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const std::string& n : names) files << QString::fromStdString(n);
    Add1Click(AddMode::CurveSet, files);
}

void OverlayCurves::Remove1Click(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedCurveCount) return;
    // The dialog commits when it hides, so it must close while the slot still holds its curve;
    // after the removal the number could belong to another one. In energy-time mode Slot refers to
    // the other table, and the dialog stays open.
    if (colorForm_->Slot == Slot && !colorForm_->EtcMode()) colorForm_->hide();
    store_.RemoveCurve(Slot);
    Refresh();
}

void OverlayCurves::removeAll1Click(bool WithSender) {
    // Without a sender the curves stay loaded and only their maths is reset, with no question
    // asked.
    if (WithSender) {
        if (store_.AddedCurveCount > 0 && !SkipClearConfirm &&
            AppMessageDlg("All added curves will be cleared.  OK?", MsgDlgType::mtConfirmation, mbYes | mbNo,
                          0) != mrYes)
            return;
        // The flag serves one removal only; left set, it would silence the question the next time
        // the user clears the curves.
        SkipClearConfirm = false;
        if (!colorForm_->EtcMode()) colorForm_->hide();
        store_.RemoveAllCurves();
    } else {
        store_.ResetAddedCurveMaths();
    }
    Refresh();
}

void OverlayCurves::ShowAll(bool Show) {
    store_.ShowAllCurves(Show);
    Refresh();
}

void OverlayCurves::SmoothAll(double Width) {
    store_.SmoothAllCurves(Width);
    Refresh();
}

// --- energy-time overlays --------------------------------------------------------------------------

void OverlayCurves::AddEtcClick() {
    store_.CompactAddedCurveSlots();
    if (!links_.IsEtcView || !links_.IsEtcView()) return;
    // Here 11 overlays are the limit: a count of 10 still passes.
    if (store_.AddedEtcCount > 10) {
        ShowAppMessage("All available curves are already in use");
        return;
    }
    const QString folder =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    const QStringList files = links_.OpenFiles
                                  ? links_.OpenFiles("Add ETC curves", "ETC files (*.eto *.ETO)", folder)
                                  : QStringList{};
    // However the command ends, the frequency-response add offers ".frd" files from now on.
    frOnlyFilter_ = true;
    if (files.isEmpty()) return;
    // Only the first file is checked for existence here; the others are judged by the reader
    // inside the loop.
    if (!QFileInfo::exists(files.first())) {
        ShowAppMessage("File " + files.first() + " not found.");
        return;
    }
    if (links_.SetAutoIncFolder) links_.SetAutoIncFolder(FolderOf(files.first()).toStdString());
    TColorForm& form = *colorForm_;
    std::vector<RefusedFile> refused;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        if (store_.AddedEtcCount > 10) {
            ShowSlotsFull(refused, files, i);
            return;
        }
        ProposeNewCurve(file.toStdString(), true);
        DataArray t, db;
        std::string why;
        // The empty test must come before front(), which is undefined on an empty array. A first
        // time of 0 is accepted, -0.001 is not.
        if (!ReadEtcDataFile(file.toStdString(), t, db, why) || t.empty() || t.front() < 0.0) {
            // The reader gives no reason when it succeeded but the data is unusable, so one is
            // supplied for the closing message.
            if (why.empty()) why = t.empty() ? "the file holds no data point" : "the first time is below 0";
            refused.push_back({file.toStdString(), why});
            form.hide();
            Refresh();
            continue;
        }
        const int s = store_.AddEtcCurve(file.toStdString(), t, db, form.CurveColor());
        if (s < 0) {
            form.hide();
            ShowSlotsFull(refused, files, i);
            return;
        }
        form.Slot = s;
        SetCheckBoxSilently(form.cbShowCurve, true);
        if (files.size() == 1)
            form.show();
        else
            form.FormShow();
        // The colour is taken again after the dialog has been set up, so the slot holds the one
        // the dialog now shows.
        store_.AddedEtcCurves[static_cast<std::size_t>(s)].Color = form.CurveColor();
        store_.CompactAddedEtcSlots();
        Refresh();
        if (files.size() > 1) form.btnOKClick();
    }
    store_.CompactAddedEtcSlots();
    Refresh();
    ShowLoadErrors(refused);
}

void OverlayCurves::RemoveEtcClick(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedEtcCount) return;
    // The same slot number can exist in both tables, so the mode is checked too before the dialog
    // is closed.
    if (colorForm_->EtcMode() && colorForm_->Slot == Slot) colorForm_->hide();
    store_.RemoveEtcCurve(Slot);
    Refresh();
}

void OverlayCurves::RemoveAllEtcClick() {
    // With no overlays the question is skipped, but the palette is still reset and the charts
    // redrawn.
    if (store_.AddedEtcCount >= 1 && AppMessageDlg("All added curves will be cleared.  OK?",
                                                   MsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes)
        return;
    if (colorForm_->EtcMode()) colorForm_->hide();
    store_.RemoveAllEtcCurves();
    if (links_.ResetPalette) links_.ResetPalette();
    Refresh();
}

void OverlayCurves::ShowAddedEtcCurves(bool Show) {
    // Only the store changes here; the series and menu entries follow in Refresh.
    store_.ShowAllEtcCurves(Show);
    Refresh();
}

} // namespace kel
