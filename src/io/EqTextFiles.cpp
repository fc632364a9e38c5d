/*
 * Turns equalizer designs into lines of text: a biquad coefficient listing and a response file.
 * BiquadListText sends the coefficients of each section in use through BiquadCoefficientText. For
 * the response file, EqResponseBand finds the index range and EqResponseFileLines writes it,
 * checking the indices against the array lengths once more. The lines are returned to the caller;
 * nothing is written to disk here.
 */
#include "io/EqTextFiles.h"

#include "io/DataMathText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kel {

namespace {

constexpr int kDecimals = 16;
constexpr int kSignificant = 16;

// Text that does not fit in the buffer makes to_chars fail, and "0" stands in for the value.
std::string Fixed(long double v, int decimals) {
    char buf[128];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
}

} // namespace

std::string BiquadCoefficientText(long double Value) {
    if (!std::isfinite(Value)) Value = 0.0L; // a listing a board can load; unstable sections never get here
    // Digits before the point count towards the 16 significant ones; the rounding may add one more
    // (9.99... -> 10.0), which the next pass takes into account.
    int decimals = kDecimals;
    std::string s = Fixed(Value, decimals);
    // 1234.5 has 4 digits before the point, so 12 decimals remain and four zeros are appended
    // below. 9.9999999999999996 becomes 10.000000000000000 at 15 decimals, and the second pass
    // cuts it to 14.
    for (int pass = 0; pass < 2; ++pass) {
        const auto point = s.find('.');
        std::size_t lead = 0;
        const std::size_t intStart = (s[0] == '-') ? 1 : 0;
        std::string intPart = s.substr(intStart, point - intStart);
        if (intPart != "0") lead = intPart.size();
        const int allowed = std::max(0, kSignificant - static_cast<int>(lead));
        if (allowed >= decimals) break;
        decimals = allowed;
        s = Fixed(Value, decimals);
    }
    // The point is absent when no decimals were allowed or Fixed gave "0"; the padding below
    // counts from it.
    if (s.find('.') == std::string::npos) s += '.';
    const std::size_t have = s.size() - s.find('.') - 1;
    s.append(static_cast<std::size_t>(kDecimals) - have, '0');
    // A tiny negative value such as -1e-20 rounds to zeros but keeps its minus sign, which is
    // dropped here.
    if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
    return s;
}

std::vector<std::string> BiquadListText(const std::vector<BiquadListSection>& Sections) {
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < Sections.size(); ++n) {
        const BiquadListSection& s = Sections[n];
        lines.push_back("biquad" + std::to_string(n + 1) + ",");
        if (s.Bypassed) {
            lines.insert(lines.end(), {"b0=1,", "b1=0,", "b2=0,", "a1=0,", "a2=0,"});
            continue;
        }
        const TBiquadExt& b = s.Biquad;
        lines.push_back("b0=" + BiquadCoefficientText(b.B0) + ",");
        lines.push_back("b1=" + BiquadCoefficientText(b.B1) + ",");
        lines.push_back("b2=" + BiquadCoefficientText(b.B2) + ",");
        lines.push_back("a1=" + BiquadCoefficientText(b.A1n) + ",");
        lines.push_back("a2=" + BiquadCoefficientText(b.A2n) + ",");
    }
    return lines;
}

bool EqResponseBand(const DataArray& Grid, double BandStart, double BandStop, std::size_t& I,
                    std::size_t& J) {
    const std::size_t n = Grid.size();
    std::size_t i = 0;
    while (i < n && !(Grid[i] >= BandStart)) ++i;
    std::size_t j = i;
    while (j < n && !(Grid[j] >= BandStop)) ++j;
    if (n > 0 && j > n - 1) j = n - 1;
    I = i;
    J = j;
    return n > 0 && i + 1 < j;
}

std::vector<std::string> EqResponseFileLines(const DataArray& Grid, const DataArray& TargetDB,
                                             const DataArray& AvgDB, std::size_t I, std::size_t J) {
    if (TargetDB.size() != Grid.size() || AvgDB.size() != Grid.size() || J >= Grid.size() || I > J) return {};
    std::vector<std::string> lines{"\" Kelvora generated EQ response setting file",
                                   "\" Frequency[Hz]   Rel Magnitude[dB]"};
    std::string f, l;
    for (std::size_t k = I; k <= J; ++k) {
        FloatToStrTrimmed(5, f, Grid[k]);
        FloatToStrTrimmed(2, l, TargetDB[k] - AvgDB[k]);
        lines.push_back(f + '\t' + l);
    }
    return lines;
}

} // namespace kel
