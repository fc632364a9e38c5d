#include "curves/OverlayCurves.h"

#include "curves/OverlayCurvesShared.h"
#include "io/CurveListFile.h"
#include "widgets/AppMessage.h"

#include <QFileInfo>

namespace kel {

using overlay::LoadCurveFile;
using overlay::RefusedFile;
using overlay::ShowLoadErrors;

void OverlayCurves::saveList1Click() {
    store_.CompactAddedCurveSlots();
    const QString start =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    QString file =
        links_.SaveFile ? links_.SaveFile("Save Curve List", "ASCII file list  (*.fil)", start) : QString();
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += ".fil";
    std::vector<CurveListEntry> entries;
    for (int s = 0; s < store_.AddedCurveCount; ++s) {
        const TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
        CurveListEntry e;
        e.Path = c.AddedNames;
        e.Color = c.AddedColor;
        e.Shown = c.AddedShown;
        e.Offset = c.AddedOffset;
        e.Angle = c.AddedOrder;
        e.MinFreq = c.AddedMinFreq;
        e.MaxFreq = c.AddedMaxFreq;
        e.ShowPhase = c.AddedShowPhase;
        e.Delay = c.AddedDelay;
        e.Inverted = c.AddedInvPol;
        entries.push_back(e);
    }
    // A write that fails leaves any older list as it was; the user is told.
    if (!SaveCurveListFile(file.toStdString(), entries))
        ShowAppMessage("Could not write the curve list " + file);
}

void OverlayCurves::Loadlist1Click() {
    const QString start =
        QString::fromStdString(links_.AutoIncFolder ? links_.AutoIncFolder() : std::string());
    const QString file =
        links_.OpenFile ? links_.OpenFile("Load Curve List", "ASCII file list  (*.fil)", start) : QString();
    // Cancelling keeps the user's references: the reset comes after a list was chosen.
    if (file.isEmpty()) return;
    store_.ResetAddedCurveMaths();
    Refresh();
    CurveList list;
    std::string why;
    const bool ok = ReadCurveListFile(file.toStdString(), list, why);
    if (!links_.IsFrequencyResponsePage || !links_.IsFrequencyResponsePage()) return;
    // A curve that is not found or does not load does not stop the others; all of them are named
    // together at the end, and then the curves taken with a point left out.
    std::vector<RefusedFile> refused;
    QStringList leftOut;
    for (const CurveListEntry& e : list.Entries) {
        if (e.ResolvedPath.empty()) {
            refused.push_back({e.Path, "not found: " + e.Path});
            continue;
        }
        store_.CompactAddedCurveSlots();
        if (store_.AddedCurveCount > 40) {
            ShowAppMessage("All available curves are already in use");
            break;
        }
        std::string readWhy, dropped;
        const std::optional<CurvePoints> pts = LoadCurveFile(e.ResolvedPath, readWhy, dropped);
        if (!pts) {
            refused.push_back({e.ResolvedPath, readWhy});
            continue;
        }
        if (!dropped.empty()) leftOut << QString::fromStdString(dropped);
        const int s = store_.AddCurve(e.ResolvedPath, *pts, e.Color);
        if (s < 0) break;
        TAddedCurve& c = store_.AddedCurves[static_cast<std::size_t>(s)];
        c.AddedShown = e.Shown;
        c.AddedSeries.Active = e.Shown;
        c.AddedShowPhase = e.ShowPhase;
        c.AddedMinFreq = e.MinFreq;
        c.AddedMaxFreq = e.MaxFreq;
        c.AddedOffset = e.Offset;
        c.AddedInvPol = e.Inverted;
        c.AddedDelay = e.Delay;
        c.AddedOrder = e.Angle;
        // The recomputation applies the range, offset, delay and polarity to the file's points.
        store_.RecalcAddedCurves(s);
        c.AddedSeries.Active = e.Shown;
        c.AddedPhaseSeries.Active = e.ShowPhase;
    }
    store_.CompactAddedCurveSlots();
    Refresh();
    ShowLoadErrors(refused);
    if (!leftOut.isEmpty()) ShowAppMessage(leftOut.join("\r\n\r\n"));
    if (!ok) ShowAppMessage("List File load error!");
}

} // namespace kel
