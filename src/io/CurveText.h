#pragma once
// Line-level rules shared by the curve text readers: how a line is normalised before it is judged and
// how the numbers of a data line are taken, with the checks that keep a foreign or damaged file from
// being read as other numbers than it holds.

#include <cstddef>
#include <string>

namespace kel {

// Data lines longer than this fail the file that holds them.
inline constexpr std::size_t MaxDataLineLength = 60;

// Line trimmed of blanks and tabs at both ends, ASCII letters turned into capitals.
void TrimUpper(const std::string& Line, std::string& R);

// True when the numbers of Line are written with decimal commas: its first fields are separated by
// tabs, blanks or semicolons, a comma stands between two digits inside them, and no "." appears.
// "1000,5<TAB>-3,2" is such a line; "20,85.1" and "20, 85" are comma-separated numbers.
bool HasDecimalCommas(const std::string& Line);

// The numbers of a trimmed data line: two (Three false) or two and an optional third (phase, 0 when
// absent or when the third field is text such as a comment). Fails with a reason for decimal commas,
// a field that is not a number, and a number that is infinite, not-a-number or beyond 32-bit range,
// the third field included.
bool ParseCurveLine(const std::string& Line, bool Three, float& A, float& B, float& C, std::string& Why);

// Why a curve file is refused that holds fewer than two points, Points of them read. ZeroHzLine is the
// line (from 1) of the first point at 0 Hz or below that was left out (0: none): such a point is a common
// first line of other programs' exports, and the reason names it.
std::string TooFewPointsReason(std::size_t Points, std::size_t ZeroHzLine);
// Why a point at 0 Hz or below on line ZeroHzLine (from 1) cannot be taken.
std::string ZeroHzReason(std::size_t ZeroHzLine);
// What a reader that took the file says of such a point: it was left out, the rest was read.
std::string ZeroHzLeftOutNote(std::size_t ZeroHzLine);
// Why a file of Lines lines is refused that needs more: "the file is empty" for none, in every reader.
std::string TooFewLinesReason(std::size_t Lines);

// A whole field as a finite number with "." as the decimal point (blanks around it allowed).
bool ReadNumberField(const std::string& Field, double& Value);
// A whole field as a decimal 32-bit integer with an optional sign (blanks around it allowed).
bool ReadIntegerField(const std::string& Field, long long& Value);

} // namespace kel
