/*
 * Handles the normalize, filter and sum references of the added curves and of the live curve,
 * along with the live curve's flip and evaluate commands. A click first settles the settings and
 * then recomputes: the added curves through the store and Refresh, the live curve through
 * ReloadMainCurve. ApplyMainCurve and MainLimitsAt then interpolate the arrays in Main, which lie
 * on MainAxis, at a single frequency.
 */
#include "curves/OverlayCurves.h"

#include "curves/OverlayCurvesShared.h"
#include "dsp/Phase.h"
#include "widgets/AppMessage.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kel {

using overlay::LoadCurveFile;
using overlay::NameNoExt;
using overlay::ShowLoadError;

void OverlayCurves::ReferenceClick(AddedCurveStore::Reference Which) {
    using R = AddedCurveStore::Reference;
    TCurveReference& r = Which == R::Normalize ? store_.Normalize2
                         : Which == R::Filter  ? store_.Filter2
                                               : store_.Sum2;
    const char* question = Which == R::Normalize ? "Normalize added curves with a curve from a file?"
                           : Which == R::Filter  ? "Filter added curves with a response on file?"
                                                 : "Sum added curves with a curve from a file?";
    // Only an active reference asks first: No clears it, Yes goes on to choose a file, and
    // anything else leaves it as it was.
    if (r.Checked) {
        const int a = AppMessageDlg(question, MsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
        if (a == mrNo) {
            store_.ClearAddedReference(Which);
            Refresh();
            return;
        }
        if (a != mrYes) {
            ApplyCommandVisibility();
            return;
        }
    }
    QString start = QString::fromStdString(r.File);
    // A filter starts from its last file. Normalize and sum start from AutoIncFolder when that
    // link is set, otherwise from their last file too.
    if (Which != R::Filter && links_.AutoIncFolder) start = QString::fromStdString(links_.AutoIncFolder());
    const QString file = links_.OpenFile ? links_.OpenFile("Reference curve", FrFilter(), start) : QString();
    if (file.isEmpty()) {
        ApplyCommandVisibility();
        return;
    }
    // A path that does not exist switches the reference off, whereas an empty one, from a
    // cancelled dialog, keeps the old reference.
    if (!QFileInfo::exists(file)) {
        store_.ClearAddedReference(Which);
        Refresh();
        return;
    }
    // Declining the question keeps the frequency already in use. Sum is not asked and passes the
    // old value on.
    double keep = store_.AddedNormFreq;
    if (Which != R::Sum && links_.AskFrequency) {
        const std::optional<double> f =
            links_.AskFrequency(Which == R::Normalize ? "where curve value is to be unchanged"
                                                      : "to be used as filter curve reference",
                                keep);
        if (f) keep = *f;
    }
    std::string why;
    if (!store_.SetAddedReference(Which, file.toStdString(), keep, &why)) {
        ShowLoadError(file.toStdString(), why);
    } else {
        // The store reads through the overlays' quiet loader; the word for the user comes from here.
        std::string again, leftOut;
        if (LoadCurveFile(file.toStdString(), again, leftOut) && !leftOut.empty())
            ShowAppMessage(QString::fromStdString(leftOut));
    }
    Refresh();
}

// --- the live curve's maths ----------------------------------------------------------------------

void OverlayCurves::MainReferenceClick(MainReference Which) {
    TCurveReference& r = Which == MainReference::Normalize ? Main.Normalize1
                         : Which == MainReference::Filter  ? Main.Filter1
                                                           : Main.Sum1;
    const char* off = Which == MainReference::Normalize ? "Normalize (OFF)"
                      : Which == MainReference::Filter  ? "Filter (OFF)"
                                                        : "Sum (OFF)";
    // Clearing File as well means that the next file dialog for this reference starts without a
    // remembered path.
    auto switchOff = [&] {
        r.Checked = false;
        r.File.clear();
        r.Caption = off;
        ReloadMainCurve();
    };
    if (r.Checked) {
        const char* question = Which == MainReference::Normalize
                                   ? "Normalize new measurements against a previously saved file?"
                               : Which == MainReference::Filter
                                   ? "Filter new measurements with a previously saved response file?"
                                   : "Vector Sum new measurements with a previously saved curve?";
        const int a = AppMessageDlg(question, MsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
        if (a == mrNo) return switchOff();
        if (a != mrYes) return ApplyCommandVisibility();
    }
    const QString file = links_.OpenFile
                             ? links_.OpenFile("Reference curve", FrFilter(), QString::fromStdString(r.File))
                             : QString();
    if (file.isEmpty()) return ApplyCommandVisibility();
    if (!QFileInfo::exists(file)) return switchOff();
    const std::string path = file.toStdString();
    std::string why, leftOut;
    // The points read here are dropped; the load only shows whether the file is usable and
    // collects the messages. File, Checked and Caption are set after it has succeeded, so a
    // cancelled dialog leaves the old reference working.
    if (!LoadCurveFile(path, why, leftOut)) {
        ShowLoadError(path, why);
        return switchOff();
    }
    if (!leftOut.empty()) ShowAppMessage(QString::fromStdString(leftOut));
    if (Which != MainReference::Sum) {
        // NormFreq is shared by normalize, filter and flip, so an answer given here is also what
        // the other two propose next.
        if (links_.AskFrequency)
            if (const std::optional<double> f =
                    links_.AskFrequency("to be kept at same level", Main.NormFreq))
                Main.NormFreq = *f;
        r.Caption =
            ReferenceCaption(Which == MainReference::Normalize ? "Norm" : "Filter", Main.NormFreq, path);
    } else {
        r.Caption = "Sum with  " + NameNoExt(path).toStdString();
    }
    r.File = path;
    r.Checked = true;
    ReloadMainCurve();
}

// The flip takes effect even if the frequency question is declined; NormFreq then keeps its value.
// Switching the flip off asks nothing.
void OverlayCurves::Flip1Click() {
    Main.MainFlip = !Main.MainFlip;
    if (Main.MainFlip && links_.AskFrequency)
        if (const std::optional<double> f =
                links_.AskFrequency("to be kept at same value when flipping curve", Main.NormFreq))
            Main.NormFreq = *f;
    ReloadMainCurve();
}

// Only flags change here; the remembered files, the flip and the computed arrays stay. That is
// enough to stop the maths, because ApplyMainCurve and MainLimitsAt test these flags before they
// use the arrays.
void OverlayCurves::UncheckMainCurveItems() {
    Main.Normalize1.Checked = Main.Filter1.Checked = Main.Sum1.Checked = false;
    Main.AdjDelay1Visible = false;
    store_.Evaluatewithin1 = false;
    ApplyCommandVisibility();
}

void OverlayCurves::Evaluatewithin1Click() {
    if (store_.UsedCurveSlots() < 2) {
        ShowAppMessage("There must be at least two Added File curves selected (add using the Curves menu)");
        store_.Evaluatewithin1 = false;
        store_.EvaluatewithinCaption = "Evaluate within (OFF)";
        return ReloadMainCurve();
    }
    const std::optional<std::pair<bool, double>> answer =
        links_.AskEvaluate ? links_.AskEvaluate() : std::optional<std::pair<bool, double>>{};
    if (!answer) return ApplyCommandVisibility();
    store_.Evaluatewithin1 = answer->first;
    AllowedShift = answer->second;
    if (answer->first) {
        store_.EvaluatewithinCaption = "Evaluate within (ON)";
        // The curves in slots 0 and 1 give the limits. It does not matter which of them is lower,
        // since MainLimitsAt sorts the two values at each frequency.
        Main.EvalLowFile = store_.AddedCurves[0].AddedNames;
        Main.EvalHighFile = store_.AddedCurves[1].AddedNames;
    } else {
        store_.EvaluatewithinCaption = "Evaluate within (OFF)";
    }
    ReloadMainCurve();
}

void OverlayCurves::ReloadMainCurve() {
    Main.ReloadMainCurveReferences(MainAxis, true, store_, store_.Loader);
    Main.AxisTitle = FrequencyResponseAxisTitle(Main.MainFlip, Main.Normalize1.Checked, Main.Filter1.Checked,
                                                Main.Sum1.Checked);
    if (links_.SetAxisTitle) links_.SetAxisTitle(QString::fromStdString(Main.AxisTitle));
    ApplyCommandVisibility();
}

// Sum counts only when there is data to add, while normalize and filter count by their tick alone.
// A flip on its own does not count.
bool OverlayCurves::MainCurveActive() const {
    return Main.Normalize1.Checked || Main.Filter1.Checked || (Main.Sum1.Checked && !Main.MainSumRe.empty());
}

namespace {

// Linear interpolation in log frequency on an ascending axis; Wrapped values are interpolated along the
// shorter way round the circle.
double OnAxis(const DataArray& Axis, const DataArray& V, double F, bool Wrapped) {
    // Values that do not fit the axis give 0, which changes nothing when it is added as a
    // correction or as part of a sum.
    if (V.size() != Axis.size() || V.empty()) return 0.0;
    // Beyond the axis the end values are held. These two returns also keep j below between 1 and
    // the last index, so both j - 1 and j are valid.
    if (F <= Axis.front()) return V.front();
    if (F >= Axis.back()) return V.back();
    const auto j = static_cast<std::size_t>(std::upper_bound(Axis.begin(), Axis.end(), F) - Axis.begin());
    // With axis points 100 and 1000, F = 316 gives t of about 0.5, so values 0 and 6 yield about
    // 3.
    const double t = std::log(F / Axis[j - 1]) / std::log(Axis[j] / Axis[j - 1]);
    // From 170 to -170 degrees the plain difference is -340 but the wrapped one is 20, so halfway
    // lies 180 and not 0. The result can go past 180, which is why ApplyMainCurve wraps its total
    // again.
    const double d = Wrapped ? WrapDeg(V[j] - V[j - 1]) : V[j] - V[j - 1];
    return V[j - 1] + t * d;
}

} // namespace

// Changes MagDB and PhaseDeg in place. Outside MainRefLow to MainRefHigh, ends included in the
// range, it returns false and leaves both untouched. The sum comes second, so the reference is
// added to the already normalized or filtered value.
bool OverlayCurves::ApplyMainCurve(double Freq, double& MagDB, double& PhaseDeg) const {
    if (Freq < Main.MainRefLow || Freq > Main.MainRefHigh) return false;
    // Normalize and filter share one pair of correction arrays, so the correction is added once
    // even when both are checked.
    if (Main.Normalize1.Checked || Main.Filter1.Checked) {
        MagDB += OnAxis(MainAxis, Main.MainNormMag, Freq, false);
        PhaseDeg = WrapDeg(PhaseDeg + OnAxis(MainAxis, Main.MainNormPhase, Freq, true));
    }
    if (Main.Sum1.Checked && Main.MainSumRe.size() == MainAxis.size()) {
        // The sum is a vector sum, so level and phase are turned into real and imaginary parts
        // first. 0 dB at 0 degrees plus a reference of 1 + 0i gives 2, which is about 6.02 dB at 0
        // degrees.
        const double a = std::pow(10.0, MagDB / 20.0);
        const double rad = PhaseDeg * M_PI / 180.0;
        const double re = a * std::cos(rad) + OnAxis(MainAxis, Main.MainSumRe, Freq, false);
        const double im = a * std::sin(rad) + OnAxis(MainAxis, Main.MainSumIm, Freq, false);
        const double m = std::hypot(re, im);
        // When the two cancel completely the logarithm of 0 would be minus infinity; -300 dB keeps
        // the level finite.
        MagDB = m > 0.0 ? 20.0 * std::log10(m) : -300.0;
        PhaseDeg = std::atan2(im, re) * 180.0 / M_PI;
    }
    return true;
}

// Returns false and leaves Upper and Lower alone when the evaluation is off or a limit curve does
// not fit MainAxis. The limit curves may cross, so they are sorted at each frequency: 80 and 84
// give 84 as Upper, and where they have become 85 and 83 Upper is 85. AllowedShift is not applied
// here.
bool OverlayCurves::MainLimitsAt(double Freq, double& Upper, double& Lower) const {
    if (!store_.Evaluatewithin1 || Main.EvalLowCurve.size() != MainAxis.size() ||
        Main.EvalHighCurve.size() != MainAxis.size())
        return false;
    const double a = OnAxis(MainAxis, Main.EvalLowCurve, Freq, false);
    const double b = OnAxis(MainAxis, Main.EvalHighCurve, Freq, false);
    Upper = std::max(a, b);
    Lower = std::min(a, b);
    return true;
}

} // namespace kel
