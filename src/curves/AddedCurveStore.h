#pragma once
// The overlay curve store: three fixed tables of slots (41 frequency-response overlays, 11 energy-time
// overlays, 11 bass-decay overlays), each kept compacted so that the used slots come first in the order
// they were added; the reference curves that the added-curve maths applies to every overlay; and the
// recomputation of each overlay's drawn points from its source curve.
//
// The store holds plain points, never chart series or menu entries: the window layer mirrors each used
// slot into its series (and the IEC 263 copies) and its two menu entries, whose tag is the slot index.
// Nothing here reads or writes dialog state, so a recomputation can never move an open properties dialog
// to another slot. Window thread only.

#include "curves/CurvePoints.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kel {

inline constexpr int AddedCurveSlots = 41;
inline constexpr int AddedEtcSlots = 11;
inline constexpr int AddedBassSlots = 11;
// The name of a slot that holds no curve.
inline constexpr const char* EmptyCurveName = "-?\?-"; // escaped so that the two marks do not form a trigraph
// Smoothing widths a slot may carry (octaves; 1 stands for ERB smoothing).
inline constexpr std::array<double, 8> AddedSmoothingWidths{0.0,       1.0 / 48.0, 1.0 / 24.0, 1.0 / 12.0,
                                                            1.0 / 6.0, 1.0 / 3.0,  0.5,        1.0};

// One frequency-response overlay slot.
struct TAddedCurve {
    CurveSeries AddedSeries;      // magnitude: Hz, dB
    CurveSeries AddedPhaseSeries; // phase: Hz, degrees (right axis)
    // The curve as read from its file; every recomputation rebuilds the series from it.
    CurvePoints Source;
    bool AddedUsed = false;
    bool AddedShown = false;
    std::int32_t AddedColor = 0; // blue-green-red
    std::string AddedNames = EmptyCurveName;
    std::string AddedNotes;
    double AddedOffset = 0.0;        // dB requested
    double AddedAppliedOffset = 0.0; // dB the magnitude points carry
    double AddedOrder = 0.0;         // measurement angle, degrees
    double AddedMinFreq = 1.0;
    double AddedMaxFreq = 40000.0;
    bool AddedShowPhase = false;
    double AddedDelay = 0.0;        // s requested
    double AddedAppliedDelay = 0.0; // s the phase points carry
    bool AddedInvPol = false;
    double AddedSmoothing = 0.0; // octaves, see AddedSmoothingWidths
};

// One energy-time (x ms, y dB) or bass-decay overlay slot; the tables name the fields AddedEtcSeries,
// AddedEtcUsed, ... and AddedBassSeries, AddedBassUsed, ...
struct TAddedTrace {
    CurveSeries Series;
    bool Used = false;
    bool Shown = false;
    std::int32_t Color = 0;
    std::string Names = EmptyCurveName;
};

// One added-curve reference (Normalize2, Filter2, Sum2): on/off, its file and its menu caption.
struct TCurveReference {
    bool Checked = false;
    std::string File;
    std::string Caption;
};

class AddedCurveStore {
public:
    // Palette gives start-up colours (slot i of each table takes entry (i + 1) mod 10); ResetPalette is
    // called whenever a compaction finds its table empty, so the next new curve starts the palette again.
    AddedCurveStore(const std::array<std::int32_t, 10>& Palette, std::function<void()> ResetPalette);

    std::array<TAddedCurve, AddedCurveSlots> AddedCurves;
    int AddedCurveCount = 0;
    std::array<TAddedTrace, AddedEtcSlots> AddedEtcCurves;
    int AddedEtcCount = 0;
    std::array<TAddedTrace, AddedBassSlots> AddedBassCurves;
    int AddedBassCount = 0;

    // Added-curve maths references and the frequency where normalising and filtering keep the level.
    TCurveReference Normalize2{false, {}, "Normalize (OFF)"};
    TCurveReference Filter2{false, {}, "Filter (OFF)"};
    TCurveReference Sum2{false, {}, "Sum (OFF)"};
    double AddedNormFreq = 1000.0;
    // The main curve's "Evaluate within" switch: it needs overlays, so the compaction turns it off.
    bool Evaluatewithin1 = false;
    std::string EvaluatewithinCaption = "Evaluate within (OFF)";

    // Menu visibility that follows the counts: the ten overlay commands (Remove, Remove All, Smooth all,
    // Hide All, Show all, Save Curve List, Thick traces, Filter, Normalize, Sum), the energy-time Remove
    // and Remove All, the bass-decay Remove, Remove All, Hide All and Show All.
    bool CurveCommandsVisible = false;
    bool EtcCommandsVisible = false;
    bool BassCommandsVisible = false;
    bool AdjDelay2Visible() const { return Sum2.Checked; }

    // Set by every change the views must redraw for; the window layer clears it.
    bool ViewsDirty = false;
    // Reads overlay and reference files for the recomputation (none: overlays keep their sources and
    // every reference counts as missing).
    CurveLoader Loader;
    // Overlays whose file could not be read at the last recomputation, with the reader's reason; their
    // last good curve stays on the chart.
    struct UnreadableCurve {
        std::string Path;
        std::string Why;
    };
    std::vector<UnreadableCurve> UnreadableCurves;

    // Every slot of the three tables empty with its start-up colour, then each table compacted.
    void Initialise();

    // Closes the gaps (used slots first, in order) and recounts. Freed slots take their empty values and
    // keep their colour.
    void CompactAddedCurveSlots();
    void CompactAddedEtcSlots();
    void CompactAddedBassSlots();

    // Puts a curve into slot AddedCurveCount with the settings of a new overlay (shown, range 1 Hz to
    // MaxCurveFreq, no offset, delay, polarity or smoothing) and compacts. Returns the slot, or -1 when
    // all 41 are used ("All available curves are in use"). The caller recomputes.
    int AddCurve(const std::string& Path, CurvePoints Source, std::int32_t Color,
                 const std::string& Notes = {});
    // Frees one slot, compacts twice, and when no overlay is left resets the maths (ResetAddedCurveMaths).
    // A slot that holds no curve is ignored.
    void RemoveCurve(int Slot);
    // Frees all slots, then ResetAddedCurveMaths. The question before it belongs to the window.
    void RemoveAllCurves();
    // The reset part of Remove All: compact, palette restart, the three references off with their
    // "(OFF)" captions, every slot recomputed.
    void ResetAddedCurveMaths();
    // Shows or hides every overlay; phase traces go off on hide and follow AddedShowPhase on show.
    void ShowAllCurves(bool Show);
    // Sets the smoothing width of every used slot and recomputes each.
    void SmoothAllCurves(double Width);

    // Energy-time overlays: add into slot AddedEtcCount (-1 when all 11 are used), remove one, remove all.
    int AddEtcCurve(const std::string& Path, const DataArray& TimesMs, const DataArray& LevelsDB,
                    std::int32_t Color);
    void RemoveEtcCurve(int Slot);
    void RemoveAllEtcCurves();
    void ShowAllEtcCurves(bool Show);

    // Moves the points by the difference between the requested and the applied offset, delay or polarity.
    void ApplyCurveOffset(int Slot);
    void ApplyCurveDelay(int Slot);
    // Acts only when InvertBox (the dialog's box) equals AddedInvPol, the state the caller has stored.
    void ApplyCurvePolarity(int Slot, bool InvertBox);

    // The added-curve reference commands after their questions and dialogs: switch a reference on with
    // its file (normalise and filter also keep the level at KeepFreq, which becomes AddedNormFreq), set
    // its caption ("Norm @1kHz: name", "Filter @1kHz: name", "Sum with name") and recompute every slot.
    // A file that does not load switches the reference off instead and returns false, with the reader's
    // reason in Why when given.
    enum class Reference { Normalize, Filter, Sum };
    bool SetAddedReference(Reference Which, const std::string& Path, double KeepFreq = 1000.0,
                           std::string* Why = nullptr);
    // The reference off with its "(OFF)" caption and its path cleared; every slot recomputed.
    void ClearAddedReference(Reference Which);

    // Rebuilds one slot (Slot >= 0) or every used slot (Slot < 0) from its source curve with the
    // references, range, offset, delay, polarity and smoothing; references whose file is gone are
    // switched off. While a reference is on, a slot keeps only its points where every reference in use
    // has data. Defined with the curve maths.
    void RecalcAddedCurves(int Slot);

    // The number of slots marked used among all 41 (the count the splice and "Evaluate within" test).
    int UsedCurveSlots() const;

private:
    std::array<std::int32_t, 10> Palette_;
    std::function<void()> ResetPalette_;

    void ClearCurveSlot(TAddedCurve& C) const;
};

// Label of an overlay: file name without folder and extension; "[offset dB]:" in front when the offset
// lies outside -0.05..0.05 dB; " [angle°]" after it when WithAngle and ShowCurveAngles are set and the
// angle lies within -180.1..180.1 degrees.
std::string AddedCurveLabel(const TAddedCurve& C, bool WithAngle, bool ShowCurveAngles);
// Top of the first legend row for n overlays in a box of the given height: rows are 19 pixels and
// start no lower than 60 pixels below the chart's top.
int AddedCurveLegendTop(int BoxHeight, int Count, int ChartTop);

} // namespace kel
