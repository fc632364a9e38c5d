#pragma once
// The texts of the equalizer designer: the biquad coefficient listing for a DSP board, the ideal
// equalizer response file and the template of a new target or boost-limit file.

#include "dsp/BiQuads.h"
#include "dsp/DataArray.h"

#include <string>
#include <vector>

namespace kel {

// The first line of a target or boost-limit file that the designer creates for the user to fill in.
inline constexpr const char* EqTargetTemplateLine = "// Frequency[Hz]   Magnitude[dB]";

struct BiquadListSection {
    bool Bypassed = true;
    TBiquadExt Biquad; // the working biquad as designed at the DSP rate (a0 = 1)
};

// A coefficient in the listing: fixed notation with 16 decimals, rounded to at most 16 significant
// digits (the places beyond are written as zeros), "." as the decimal point, never "-0".
std::string BiquadCoefficientText(long double Value);

// Six lines per section n = 1, 2, ...: "biquad<n>," then "b0=<v>," "b1=<v>," "b2=<v>," "a1=<v>,"
// "a2=<v>,". A bypassed section is the identity: b0=1, the others 0. a1 and a2 carry the sign of
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2].
std::vector<std::string> BiquadListText(const std::vector<BiquadListSection>& Sections);

// The grid indices written by the ideal response export: i is the first index with Grid >= BandStart
// (the grid's length when none), j the first from i on with Grid >= BandStop (the length when none),
// then at most the last index. False when the band holds fewer than three grid points (i + 1 >= j).
bool EqResponseBand(const DataArray& Grid, double BandStart, double BandStop, std::size_t& I, std::size_t& J);

// The ideal equalizer response file: two header lines starting with a double quote, then
// "f<TAB>level" for grid indices I..J, level = TargetDB - AvgDB (at most 5 and 2 decimals). Empty when
// the arrays are not as long as the grid or the indices lie outside it.
std::vector<std::string> EqResponseFileLines(const DataArray& Grid, const DataArray& TargetDB,
                                             const DataArray& AvgDB, std::size_t I, std::size_t J);

} // namespace kel
