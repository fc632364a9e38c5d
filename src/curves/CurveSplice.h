#pragma once
// The data paths of "save as modified" and "save spliced to another": the points of an overlay as the
// chart shows them, and two overlays joined into one curve with a cross-fade where their ranges overlap.
// Writing the file and asking for header text belong to the window and the file writer.

#include "curves/AddedCurveStore.h"
#include "curves/CurvePoints.h"

#include <string>
#include <vector>

namespace kel {

// The shown points of a slot: frequencies and magnitudes of its magnitude trace, phases of its phase
// trace when that holds as many points, else zeros.
CurvePoints ModifiedCurvePoints(const TAddedCurve& C);

// How two ranges relate; the first that holds decides, in this order.
enum class SpliceCase { AContainsB, BContainsA, ALowerOverlapping, BLowerOverlapping, Apart };

struct SpliceResult {
    CurvePoints Out;
    SpliceCase Case = SpliceCase::Apart;
};

// The points of the spliced curve, on the 500-point grid from 5 Hz to 40000 Hz. Overlapping curves: the
// curve that holds the lower part up to the splice range, a linear cross-fade in grid index across it
// (a splice range narrower than one grid step switches curves at its first grid point), then the curve
// that holds the upper part (the containing curve again when one contains the other). Curves apart:
// both joined in frequency order and resampled over the whole grid. Phases are unwrapped (and the second
// curve's phase moved by whole turns to meet the first in the fade) before resampling or fading, then
// folded into (-180, 180]. False when either curve has no point.
bool SpliceCurves(const CurvePoints& A, const CurvePoints& B, SpliceResult& Result);

// The message when the splice is asked for without exactly two overlays.
inline constexpr const char* SpliceCountMessage = "You can only splice when exactly 2 \"added\" files exist.";

// The two curves of a splice from the store: A is Slot, B the other of slots 0 and 1. False (and nothing
// set) unless exactly two slots are used and Slot is one of them.
bool SpliceInputs(const AddedCurveStore& Store, int Slot, CurvePoints& A, CurvePoints& B);

// True when the file's first line contains "STANDARDIZED FRD" in any letter case; false on any failure.
bool IsStandardizedFrd(const std::string& FileName);
// The file's lines, cut to its first four; false when it cannot be read.
bool ReadFrdHeaderLines(const std::string& FileName, std::vector<std::string>& Lines);
// Header lines a splice carries over: B's first four lines when A starts at or below B and B's file is
// standardized, otherwise A's when A's file is; else none.
std::vector<std::string> SpliceHeaderLines(const std::string& FileA, const std::string& FileB,
                                           double FirstFreqA, double FirstFreqB);

} // namespace kel
