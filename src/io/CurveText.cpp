/*
 * Judges and converts single lines of curve text, and words the reasons for which a curve file is
 * refused. ParseCurveLine first turns away decimal commas, then lets the DataMathText parsers take
 * the numbers, then looks again at a third field that those parsers quietly turn into 0. Numbers
 * reach the caller's variables only on success, and nothing is kept between calls. ReadNumberField
 * and ReadIntegerField work apart from this path: each takes a whole field or fails.
 */
#include "io/CurveText.h"

#include "io/DataMathText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kel {

namespace {

bool IsSeparator(char c) {
    return c == '\t' || c == ' ' || c == ',' || c == ';';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The fields of a data line by the parser's rules: a field runs to the next tab, blank, "," or ";";
// blanks and tabs after a separator are skipped. At most Count fields.
template <typename F> void ForFields(const std::string& line, int count, F&& each) {
    // Only blanks are skipped here, not tabs, just as StartDataLine does, so that field numbers
    // match the order in which the number parser takes its values.
    std::size_t pos = line.find_first_not_of(' ');
    for (int k = 0; k < count && pos != std::string::npos && pos < line.size(); ++k) {
        std::size_t end = pos;
        while (end < line.size() && !IsSeparator(line[end])) ++end;
        each(k, line.substr(pos, end - pos));
        if (end >= line.size()) break;
        // One separator ends a field and only blanks and tabs are passed over after it, so "1,,2"
        // gives the fields "1", "" and "2".
        pos = line.find_first_not_of(" \t", end + 1);
    }
}

std::string TrimmedField(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

void TrimUpper(const std::string& Line, std::string& R) {
    std::size_t b = 0, e = Line.size();
    while (b < e && (Line[b] == ' ' || Line[b] == '\t')) ++b;
    while (e > b && (Line[e - 1] == ' ' || Line[e - 1] == '\t')) --e;
    R.assign(Line, b, e - b);
    for (char& c : R)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

bool HasDecimalCommas(const std::string& Line) {
    // Only the region of the first three fields counts, split at the separators other than ",".
    std::size_t end = 0;
    int fields = 0;
    bool otherSeparator = false;
    while (end < Line.size() && fields < 3) {
        while (end < Line.size() && (Line[end] == ' ' || Line[end] == '\t' || Line[end] == ';')) {
            // A separator counts only after a field has begun; leading blanks say nothing about
            // the commas. "20,85" ends with one field and no other separator, so its comma must be
            // the separator.
            if (fields > 0) otherSeparator = true;
            ++end;
        }
        if (end >= Line.size()) break;
        ++fields;
        while (end < Line.size() && Line[end] != ' ' && Line[end] != '\t' && Line[end] != ';') ++end;
    }
    if (!otherSeparator) return false;
    bool innerComma = false;
    for (std::size_t i = 0; i < end; ++i) {
        // A dot in the region proves that the commas separate: "20,85.1 0" has a blank and a comma
        // between digits, yet is not decimal-comma text.
        if (Line[i] == '.') return false;
        if (Line[i] == ',' && i > 0 && i + 1 < end && IsDigit(Line[i - 1]) && IsDigit(Line[i + 1]))
            innerComma = true;
    }
    return innerComma;
}

bool ParseCurveLine(const std::string& Line, bool Three, float& A, float& B, float& C, std::string& Why) {
    if (HasDecimalCommas(Line)) {
        Why = "decimal commas; numbers must use \".\" as the decimal point";
        return false;
    }
    float a = 0, b = 0, c = 0;
    const bool ok = Three ? ParseFloatPair3(Line, a, b, c) : ParseTwoFloats(Line, a, b);
    if (!ok) {
        Why = "not two numbers (or a number out of range)";
        return false;
    }
    if (Three) {
        // A third field that is text is a comment; one that is a number must be a usable number.
        bool bad = false;
        // ParseFloatPair3 leaves 0 for a third field it cannot take, so "20 85 1E99" would pass
        // with phase 0. The field is therefore parsed again: 1E99 exceeds the float range and
        // fails the line, while "ABC" stops before its end and stays a comment.
        ForFields(Line, 3, [&](int k, const std::string& field) {
            if (k != 2) return;
            const char* first = field.data();
            const char* last = first + field.size();
            if (first != last && *first == '+') ++first;
            double v = 0;
            const auto res = std::from_chars(first, last, v);
            if (res.ptr == last && first != last &&
                (res.ec == std::errc::result_out_of_range || !std::isfinite(v) ||
                 std::fabs(v) > std::numeric_limits<float>::max()))
                bad = true;
        });
        if (bad) {
            Why = "the phase is infinite, not a number or out of range";
            return false;
        }
    }
    A = a;
    B = b;
    C = c;
    return true;
}

std::string ZeroHzReason(std::size_t ZeroHzLine) {
    return "line " + std::to_string(ZeroHzLine) +
           ": a point at 0 Hz or below cannot be drawn on a logarithmic frequency axis";
}

std::string ZeroHzLeftOutNote(std::size_t ZeroHzLine) {
    return ZeroHzReason(ZeroHzLine) + "; the point was left out";
}

std::string TooFewLinesReason(std::size_t Lines) {
    return Lines == 0 ? "the file is empty" : "the file has too few lines";
}

std::string TooFewPointsReason(std::size_t Points, std::size_t ZeroHzLine) {
    const std::string left = Points == 0 ? "no data point" : "only one data point";
    if (ZeroHzLine != 0)
        return ZeroHzReason(ZeroHzLine) + ", which leaves " + left + "; a curve needs at least two";
    return Points == 0 ? "the file holds no data point"
                       : "the file holds only one data point; a curve needs at least two";
}

bool ReadNumberField(const std::string& Field, double& Value) {
    const std::string f = TrimmedField(Field);
    const char* first = f.data();
    const char* last = first + f.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+') return false;
    double v = 0;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    // Stopping short of the end refuses "12DB"; the finite test is needed because from_chars
    // accepts "INF" and "NAN" as numbers.
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) return false;
    Value = v;
    return true;
}

bool ReadIntegerField(const std::string& Field, long long& Value) {
    const std::string f = TrimmedField(Field);
    const char* first = f.data();
    const char* last = first + f.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+') return false;
    // Parsing into 32 bits makes from_chars report 2147483648 as out of range, although Value
    // could hold it.
    std::int32_t v = 0;
    const auto res = std::from_chars(first, last, v);
    if (res.ec != std::errc() || res.ptr != last) return false;
    Value = v;
    return true;
}

} // namespace kel
