/*
 * Writes overlays to files, either one slot with its modifications applied or two overlays spliced
 * into one. Both commands ask for a file name, settle the header text, and pass the points with
 * the display frequencies to SaveFRDFileOnGrid. Giving no file name, or leaving the header editor
 * with false, ends the command before anything is written.
 */
#include "curves/OverlayCurves.h"

#include "curves/CurveSplice.h"
#include "io/FrdFile.h"
#include "widgets/AppMessage.h"

#include <QFileInfo>

namespace kel {

void OverlayCurves::SaveModified(int Slot) {
    if (Slot < 0 || Slot >= store_.AddedCurveCount) return;
    const bool raw = links_.RawHeaderMode && links_.RawHeaderMode();
    const QString filter =
        raw ? "Frequency response file (*.frd *.FRD);;Text files (*.txt *.TXT);;Kvm files (*.kvm *.KVM)"
            : "Frequency response file (*.frd *.FRD);;Text files (*.txt *.TXT)";
    // Without a SaveFile callback the name stays empty and the command ends here, as it does on a
    // cancelled dialog.
    QString file = links_.SaveFile ? links_.SaveFile("Save file As", filter, {}) : QString();
    if (file.isEmpty()) return;
    // Only a name without a suffix is completed: "box" becomes "box.frd", while "box.txt" stays.
    if (QFileInfo(file).suffix().isEmpty()) file += ".frd";
    std::vector<std::string> header;
    if (AppMessageDlg("Do you want to add header text to the FRD file?", MsgDlgType::mtConfirmation,
                      mbYes | mbNo, 0) == mrYes &&
        !raw && links_.EditHeader && !links_.EditHeader(header))
        return;
    const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(Slot)];
    const CurvePoints p = ModifiedCurvePoints(c);
    // In raw mode the header is the curve's stored notes alone, or nothing when there are none.
    if (raw) {
        header.clear();
        if (!c.AddedNotes.empty()) header.push_back(c.AddedNotes);
    }
    // Without a DisplayFreqs callback the axis passed on is empty.
    const std::vector<double> axis = links_.DisplayFreqs ? links_.DisplayFreqs() : std::vector<double>{};
    if (!SaveFRDFileOnGrid(p.Freq, p.Mag, p.Phase, header, file.toStdString(),
                           DataArray(axis.begin(), axis.end()), raw))
        ShowAppMessage("Could not write " + file);
}

void OverlayCurves::SaveSpliced(int Slot) {
    CurvePoints a, b;
    if (!SpliceInputs(store_, Slot, a, b)) {
        ShowAppMessage(SpliceCountMessage);
        return;
    }
    const std::string fileA = store_.AddedCurves[static_cast<std::size_t>(Slot)].AddedNames;
    // The partner comes from the first two slots: slot 0 is paired with slot 1, and slot 1 with
    // slot 0.
    const std::string fileB = store_.AddedCurves[Slot == 0 ? 1u : 0u].AddedNames;
    const bool standardized = IsStandardizedFrd(fileB) || IsStandardizedFrd(fileA);
    QString file =
        links_.SaveFile ? links_.SaveFile("Save file As", "Frequency response file (*.frd)", {}) : QString();
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += ".frd";
    std::vector<std::string> header;
    // When either file is standardized the question is skipped, because the header lines are then
    // built from both names and start frequencies after the splice. Answering No leaves the header
    // empty and carries on with the save.
    if (!standardized &&
        AppMessageDlg("Do you want to add header text to the spliced FRD file?", MsgDlgType::mtConfirmation,
                      mbYes | mbNo, 0) == mrYes &&
        links_.EditHeader && !links_.EditHeader(header))
        return;
    const bool raw = links_.RawHeaderMode && links_.RawHeaderMode();
    SpliceResult r;
    if (!SpliceCurves(a, b, r)) return;
    if (standardized) {
        const std::vector<std::string> h = SpliceHeaderLines(fileA, fileB, a.Freq.front(), b.Freq.front());
        header.insert(header.end(), h.begin(), h.end());
    }
    // Written as every saved overlay is: on the display grid between the result's first and last
    // frequency, not on the splice's own coarser grid.
    const std::vector<double> axis = links_.DisplayFreqs ? links_.DisplayFreqs() : std::vector<double>{};
    if (!SaveFRDFileOnGrid(r.Out.Freq, r.Out.Mag, r.Out.Phase, header, file.toStdString(),
                           DataArray(axis.begin(), axis.end()), raw))
        ShowAppMessage("Could not write " + file);
}

} // namespace kel
