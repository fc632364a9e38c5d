/*
 * Keeps the overlay curves in three fixed slot tables (curves, ETC traces, bass traces) with their
 * used slots gathered at the front in order. Adding fills the first free slot; removing clears a
 * slot's used flag. Both then run that table's compaction, which refreshes its count and command
 * visibility and, once the table is empty, calls the palette callback. Offset, delay and polarity
 * edits work in place on a slot's plotted series. Slot numbers are positions, not identities, so a
 * removal can change the number of later curves.
 */
#include "curves/AddedCurveStore.h"

#include "dsp/Phase.h"
#include "dsp/RateConfig.h"
#include "io/DataMathText.h"
#include "io/Paths.h"

#include <algorithm>
#include <utility>

namespace kel {

namespace {

// Stable partition of a slot table: used slots keep their order at the front, every other slot is
// emptied in place (keeping its colour). Unlike a single gap-closing pass this also closes several
// adjacent gaps at once. Returns the number of used slots.
template <typename Slot, std::size_t N, typename IsUsed, typename Empty>
int CompactTable(std::array<Slot, N>& Table, IsUsed isUsed, Empty makeEmpty) {
    // A partition, unlike a removal, keeps the unused slots intact behind the used ones, so their
    // colours are still there when they are emptied below.
    std::stable_partition(Table.begin(), Table.end(), isUsed);
    int count = 0;
    for (Slot& s : Table) {
        if (isUsed(s))
            ++count;
        else
            makeEmpty(s);
    }
    // With the used slots in front, the count is also the index of the first free slot, which the
    // add methods rely on.
    return count;
}

void ClearTrace(TAddedTrace& T) {
    const std::int32_t colour = T.Color;
    T = TAddedTrace{};
    T.Color = colour;
}

} // namespace

AddedCurveStore::AddedCurveStore(const std::array<std::int32_t, 10>& Palette,
                                 std::function<void()> ResetPalette)
    : Palette_(Palette), ResetPalette_(std::move(ResetPalette)) {
    Initialise();
}

void AddedCurveStore::ClearCurveSlot(TAddedCurve& C) const {
    // The colour belongs to the slot rather than to its content, so it is carried over the reset.
    const std::int32_t colour = C.AddedColor;
    C = TAddedCurve{};
    C.AddedColor = colour;
    // The upper limit follows the sample rate current at the moment of clearing, not the one at
    // start-up.
    C.AddedMaxFreq = CurrentRate()->MaxCurveFreq;
}

void AddedCurveStore::Initialise() {
    for (int i = 0; i < AddedCurveSlots; ++i) {
        AddedCurves[i] = TAddedCurve{};
        ClearCurveSlot(AddedCurves[i]);
        // The palette is used from its second entry and wraps round: slot 0 gets entry 1, slot 9
        // gets entry 0. This must follow ClearCurveSlot, which would keep the blank slot's default
        // colour.
        AddedCurves[i].AddedColor = Palette_[(i + 1) % 10];
    }
    for (int i = 0; i < AddedEtcSlots; ++i) {
        AddedEtcCurves[i] = TAddedTrace{};
        AddedEtcCurves[i].Color = Palette_[(i + 1) % 10];
    }
    for (int i = 0; i < AddedBassSlots; ++i) {
        AddedBassCurves[i] = TAddedTrace{};
        AddedBassCurves[i].Color = Palette_[(i + 1) % 10];
    }
    // All tables are empty here, so these calls set the counts to 0, hide the commands and run the
    // palette callback three times, already during construction.
    CompactAddedCurveSlots();
    CompactAddedBassSlots();
    CompactAddedEtcSlots();
}

void AddedCurveStore::CompactAddedCurveSlots() {
    AddedCurveCount = CompactTable(
        AddedCurves, [](const TAddedCurve& c) { return c.AddedUsed; },
        [this](TAddedCurve& c) { ClearCurveSlot(c); });
    CurveCommandsVisible = AddedCurveCount >= 1;
    // Only the ticks are taken off here; ResetAddedCurveMaths also replaces the references and
    // their captions.
    if (AddedCurveCount < 1) {
        Sum2.Checked = false;
        Filter2.Checked = false;
        Normalize2.Checked = false;
        if (ResetPalette_) ResetPalette_();
    }
    // Evaluating within limits takes two overlays and is dropped below three (kept as users know it).
    if (AddedCurveCount < 3 && Evaluatewithin1) {
        Evaluatewithin1 = false;
        EvaluatewithinCaption = "Evaluate within (OFF)";
    }
}

void AddedCurveStore::CompactAddedEtcSlots() {
    AddedEtcCount = CompactTable(
        AddedEtcCurves, [](const TAddedTrace& t) { return t.Used; }, ClearTrace);
    EtcCommandsVisible = AddedEtcCount >= 1;
    if (AddedEtcCount < 1 && ResetPalette_) ResetPalette_();
}

void AddedCurveStore::CompactAddedBassSlots() {
    AddedBassCount = CompactTable(
        AddedBassCurves, [](const TAddedTrace& t) { return t.Used; }, ClearTrace);
    BassCommandsVisible = AddedBassCount >= 1;
    if (AddedBassCount < 1 && ResetPalette_) ResetPalette_();
}

int AddedCurveStore::AddCurve(const std::string& Path, CurvePoints Source, std::int32_t Color,
                              const std::string& Notes) {
    // Compacting first makes the count right even if used flags were changed from outside, and
    // leaves the slot at that index free.
    CompactAddedCurveSlots();
    if (AddedCurveCount >= AddedCurveSlots) return -1;
    // The slot number stays valid through the second compaction, because the new curve directly
    // follows the used ones and their order is kept.
    const int s = AddedCurveCount;
    TAddedCurve& c = AddedCurves[s];
    ClearCurveSlot(c);
    c.Source = std::move(Source);
    c.AddedColor = Color;
    c.AddedNames = Path;
    c.AddedNotes = Notes;
    c.AddedUsed = true;
    c.AddedShown = true;
    c.AddedSeries.Active = true;
    CompactAddedCurveSlots();
    ViewsDirty = true;
    return s;
}

void AddedCurveStore::RemoveCurve(int Slot) {
    if (Slot < 0 || Slot >= AddedCurveSlots || !AddedCurves[Slot].AddedUsed) return;
    // Later curves move down by one: with slots 0, 1 and 2 used, removing 1 puts the former 2 at
    // 1.
    AddedCurves[Slot].AddedUsed = false;
    CompactAddedCurveSlots();
    CompactAddedCurveSlots();
    ViewsDirty = true;
    // After compaction an unused slot 0 means that no curve is left.
    if (!AddedCurves[0].AddedUsed) ResetAddedCurveMaths();
}

void AddedCurveStore::RemoveAllCurves() {
    for (TAddedCurve& c : AddedCurves) c.AddedUsed = false;
    ResetAddedCurveMaths();
}

void AddedCurveStore::ResetAddedCurveMaths() {
    CompactAddedCurveSlots();
    // Compaction runs the callback only for an empty table; this call covers a reset with curves
    // still loaded.
    if (ResetPalette_) ResetPalette_();
    Normalize2 = TCurveReference{false, {}, "Normalize (OFF)"};
    Sum2 = TCurveReference{false, {}, "Sum (OFF)"};
    Filter2 = TCurveReference{false, {}, "Filter (OFF)"};
    RecalcAddedCurves(-1);
}

void AddedCurveStore::ShowAllCurves(bool Show) {
    for (TAddedCurve& c : AddedCurves) {
        // Empty slots get the flag too, but the compaction below resets them to their defaults.
        c.AddedShown = Show;
        if (!c.AddedUsed) continue;
        c.AddedSeries.Active = Show;
        c.AddedPhaseSeries.Active = Show && c.AddedShowPhase;
    }
    CompactAddedCurveSlots();
    ViewsDirty = true;
}

void AddedCurveStore::SmoothAllCurves(double Width) {
    for (int s = 0; s < AddedCurveSlots; ++s) {
        if (!AddedCurves[s].AddedUsed) continue;
        AddedCurves[s].AddedSmoothing = Width;
        RecalcAddedCurves(s);
    }
}

int AddedCurveStore::AddEtcCurve(const std::string& Path, const DataArray& TimesMs, const DataArray& LevelsDB,
                                 std::int32_t Color) {
    CompactAddedEtcSlots();
    if (AddedEtcCount >= AddedEtcSlots) return -1;
    const int s = AddedEtcCount;
    TAddedTrace& t = AddedEtcCurves[s];
    ClearTrace(t);
    t.Names = Path;
    t.Color = Color;
    t.Used = true;
    t.Shown = true;
    // With lists of unequal length the surplus values are dropped; an empty list gives a used
    // trace without points.
    const std::size_t n = std::min(TimesMs.size(), LevelsDB.size());
    // The trace is read at single precision, as the file stores it.
    for (std::size_t i = 0; i < n; ++i)
        t.Series.Add(static_cast<float>(TimesMs[i]), static_cast<float>(LevelsDB[i]));
    t.Series.Active = true;
    CompactAddedEtcSlots();
    ViewsDirty = true;
    return s;
}

void AddedCurveStore::RemoveEtcCurve(int Slot) {
    if (Slot < 0 || Slot >= AddedEtcSlots || !AddedEtcCurves[Slot].Used) return;
    AddedEtcCurves[Slot].Used = false;
    CompactAddedEtcSlots();
    ViewsDirty = true;
}

void AddedCurveStore::RemoveAllEtcCurves() {
    for (TAddedTrace& t : AddedEtcCurves) t.Used = false;
    CompactAddedEtcSlots();
    if (ResetPalette_) ResetPalette_();
    ViewsDirty = true;
}

void AddedCurveStore::ShowAllEtcCurves(bool Show) {
    for (TAddedTrace& t : AddedEtcCurves) {
        t.Shown = Show;
        if (t.Used) t.Series.Active = Show;
    }
    CompactAddedEtcSlots();
    ViewsDirty = true;
}

void AddedCurveStore::ApplyCurveOffset(int Slot) {
    if (Slot < 0 || Slot >= AddedCurveSlots) return;
    TAddedCurve& c = AddedCurves[Slot];
    // Only the change since the last call is added, so repeated calls do not pile up: an offset of
    // 3 with 1 already applied adds 2. Whatever rebuilds the series must keep the applied value in
    // step.
    const double d = c.AddedOffset - c.AddedAppliedOffset;
    if (d == 0.0) return;
    for (double& y : c.AddedSeries.Y) y += d;
    c.AddedAppliedOffset = c.AddedOffset;
    ViewsDirty = true;
}

void AddedCurveStore::ApplyCurveDelay(int Slot) {
    if (Slot < 0 || Slot >= AddedCurveSlots) return;
    TAddedCurve& c = AddedCurves[Slot];
    const double d = c.AddedDelay - c.AddedAppliedDelay;
    if (d == 0.0) return;
    CurveSeries& p = c.AddedPhaseSeries;
    // A delay turns the phase in proportion to frequency: at X = 1000 an added delay of 0.0001
    // lowers it by 36 degrees, then the result is wrapped.
    for (std::size_t i = 0; i < p.size(); ++i) p.Y[i] = WrapDeg(p.Y[i] - p.X[i] * 360.0 * d);
    c.AddedAppliedDelay = c.AddedDelay;
    RecalcAddedCurves(Slot);
    ViewsDirty = true;
}

void AddedCurveStore::ApplyCurvePolarity(int Slot, bool InvertBox) {
    if (Slot < 0 || Slot >= AddedCurveSlots) return;
    TAddedCurve& c = AddedCurves[Slot];
    if (InvertBox != c.AddedInvPol) return;
    for (double& y : c.AddedPhaseSeries.Y) y = WrapDeg(y + 180.0);
    c.AddedInvPol = InvertBox;
    RecalcAddedCurves(Slot);
    ViewsDirty = true;
}

int AddedCurveStore::UsedCurveSlots() const {
    // Counts the flags themselves, so the result holds even before a compaction has updated
    // AddedCurveCount.
    return static_cast<int>(std::count_if(AddedCurves.begin(), AddedCurves.end(),
                                          [](const TAddedCurve& c) { return c.AddedUsed; }));
}

std::string AddedCurveLabel(const TAddedCurve& C, bool WithAngle, bool ShowCurveAngles) {
    std::string name;
    ExtractFileNameNoExt(C.AddedNames, name);
    // An offset within 0.05 dB of zero counts as none and gets no prefix.
    if (C.AddedOffset < -0.05 || C.AddedOffset > 0.05) {
        std::string off;
        FloatToStrTrimmed(1, off, C.AddedOffset);
        name = "[" + off + "dB]:" + name;
    }
    // An order outside this range means the curve has no angle to show; the extra 0.1 keeps values
    // at ±180 inside despite rounding.
    if (WithAngle && ShowCurveAngles && C.AddedOrder >= -180.1 && C.AddedOrder <= 180.1) {
        std::string angle;
        FloatToStrTrimmed(3, angle, C.AddedOrder);
        name += " [" + angle + "\u00B0]";
    }
    return name;
}

int AddedCurveLegendTop(int BoxHeight, int Count, int ChartTop) {
    // Normally the legend starts 60 below the chart top and moves up when 19 per entry would not
    // fit: with height 600 and chart top 20, 10 curves give 80, 30 curves give 30.
    return std::min(BoxHeight - 19 * Count, ChartTop + 60);
}

} // namespace kel
