#include "io/MicCalFile.h"

#include "io/CurveText.h"
#include "io/DataMathText.h"
#include "io/Paths.h"
#include "io/TextFile.h"
#include "io/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kel {

namespace {

// Calibration files are a few hundred short lines; anything far larger is not one.
constexpr std::uintmax_t MaxKvmFileSize = 1u << 20;

std::string UpperTrimmed(const std::string& line) {
    std::string r;
    TrimBlanks(line, r);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number text longer than this is no sensitivity in dB (a plain "-28.400" has 7 characters).
constexpr std::size_t MaxHeaderNumberLength = 24;

// A value of the file for a message, to the 7 digits a single-precision number holds.
std::string NumberText(double v) {
    std::string s;
    FloatToStrFDot(FloatFormat::General, 7, 0, s, v);
    return s;
}

// The sensitivity as the file writes it, for a message: the characters from the start of its word up
// to and with "dB" (Original is the header as it stands, trimmed like the upper-case copy it matches),
// in double quotes and cut short when long.
std::string QuotedSensitivity(const std::string& Original, std::size_t NumberBegin, std::size_t DbPos) {
    std::size_t from = NumberBegin;
    while (from > 0 && Original[from - 1] != ' ' && Original[from - 1] != '\t' && Original[from - 1] != '=' &&
           Original[from - 1] != ':' && Original[from - 1] != '"')
        --from;
    std::string text = Original.substr(from, DbPos + 2 - from);
    if (text.size() > 32) text = text.substr(0, 12) + "..." + text.substr(text.size() - 12);
    return "\"" + text + "\"";
}

// The header's number: it ends at the last digit before the first "DB". `found` tells whether "DB"
// was there at all. False, with the reason in why, when "DB" stands with no digit before it, or the
// number is written with a decimal comma or an exponent, or is no plausible sensitivity; a refused
// number is quoted as the file writes it (Original: the trimmed header as it stands).
bool HeaderNumber(const std::string& header, const std::string& original, bool& found, double& value,
                  std::string& why) {
    value = 0.0;
    const auto db = header.find("DB");
    found = db != std::string::npos;
    if (!found) return true;
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(db) - 1;
    while (j >= 0 && !IsDigit(header[static_cast<std::size_t>(j)])) --j;
    if (j < 0) {
        why = "the header has \"dB\" but no number before it";
        return false;
    }
    const std::size_t end = static_cast<std::size_t>(j) + 1;
    while (j >= 0) {
        const char c = header[static_cast<std::size_t>(j)];
        if (!IsDigit(c) && c != '-' && c != '.') break;
        --j;
    }
    const std::size_t begin = static_cast<std::size_t>(j + 1);
    // "-28,4dB" would read as 4 dB ("12345,-28.4dB" is a list, not a decimal comma).
    const std::string_view number(header.data() + begin, end - begin);
    if (begin >= 2 && header[begin - 1] == ',' && IsDigit(header[begin - 2]) &&
        number.find_first_of(".-") == std::string_view::npos) {
        why = "the header's sensitivity is written with a decimal comma; numbers must use \".\"";
        return false;
    }
    const std::string quoted = QuotedSensitivity(original, begin, db);
    if (end - begin > MaxHeaderNumberLength) {
        why = "the header's sensitivity " + quoted + " is not a number of dB";
        return false;
    }
    // "1e308dB" or "1e1dB": the digits before "dB" are only the exponent.
    if (begin >= 2 && header[begin - 1] == 'E' && (IsDigit(header[begin - 2]) || header[begin - 2] == '.')) {
        why =
            "the header's sensitivity " + quoted + " is written with an exponent; write it as a plain number";
        return false;
    }
    // A malformed number ("1.2.3", "3-2") converts as far as it reads as one; nothing readable gives 0.
    double v = 0.0;
    const char* first = header.data() + begin;
    const char* last = header.data() + end;
    auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || !std::isfinite(v)) {
        // "--3" and the like: the digits after the last sign.
        const auto sign = std::string_view(first, static_cast<std::size_t>(last - first)).find_last_of('-');
        v = 0.0;
        if (sign != std::string_view::npos) {
            r = std::from_chars(first + sign, last, v);
            if (r.ec != std::errc() || !std::isfinite(v)) v = 0.0;
        }
    }
    if (std::fabs(v) > MicCalMaxDB) {
        why = "the header's sensitivity " + quoted + " is outside -100 .. 100 dB";
        return false;
    }
    value = v;
    return true;
}

MicCalFileStatus Malformed(MicCalFile& out, std::string why) {
    out.Why = std::move(why);
    return MicCalFileStatus::Malformed;
}

} // namespace

MicCalFileStatus ReadMicCalFile(const std::string& path, MicCalFile& out) {
    // Only regular files: opening a pipe or a device could block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return MicCalFileStatus::Unreadable;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return MicCalFileStatus::Unreadable;
    if (size > MaxKvmFileSize) return Malformed(out, "far too large to be a calibration file");
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines, out.Why)) return MicCalFileStatus::Unreadable;
    out.Why.clear();
    // A byte-order mark written by some editors is not part of the first line.
    if (!lines.empty() && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].erase(0, 3);
    std::string header;
    if (!lines.empty()) TrimBlanks(lines[0], header); // as it stands, for messages
    for (std::string& l : lines) l = UpperTrimmed(l);
    if (lines.size() < 2) return Malformed(out, lines.empty() ? TooFewLinesReason(0) : "fewer than 2 lines");

    std::size_t first = 0;
    if (!lines[0].empty() && lines[0][0] == '"') {
        out.HasHeader = true;
        bool found = false;
        double number = 0.0;
        std::string why;
        if (!HeaderNumber(lines[0], header, found, number, why)) return Malformed(out, "line 1: " + why);
        out.HeaderHasNumber = found;
        out.HeaderValue = number;
        first = 1;
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        if (s.empty() || !(IsDigit(s[0]) || s[0] == '.')) continue;
        const std::string at = "line " + std::to_string(i + 1) + ": ";
        if (s.size() > MaxDataLineLength) return Malformed(out, at + "longer than 60 characters");
        // "16,0;-1,25" would read as 16 Hz and 0 dB.
        if (HasDecimalCommas(s)) return Malformed(out, at + "decimal commas; numbers must use \".\"");
        float f = 0.0f, d = 0.0f;
        // Infinite or undefined values would poison every spectrum the correction touches.
        if (!ParseTwoFloats(s, f, d) || !std::isfinite(f) || !std::isfinite(d))
            return Malformed(out, at + "not two numbers");
        if (!(f >= MicCalMinFreq && f <= MicCalMaxFreq))
            return Malformed(out, at + "frequency " + NumberText(f) + " Hz is outside 0.1 .. 200000 Hz");
        if (!(std::fabs(d) <= MicCalMaxDB))
            return Malformed(out, at + "level " + NumberText(d) + " dB is outside -100 .. 100 dB");
        const double prev = out.Points.Freqs.empty() ? 0.0 : out.Points.Freqs.back();
        if (!(f > prev)) return Malformed(out, at + "the frequency is not above the one before");
        out.Points.Freqs.push_back(static_cast<double>(f));
        out.Points.DB.push_back(static_cast<double>(d));
    }
    if (out.Points.Freqs.empty()) return Malformed(out, "no calibration points");
    return MicCalFileStatus::Ok;
}

bool IsCalFileOffset18(const std::string& path) {
    std::string name;
    NameFromPath(path, name);
    return name.empty() || (name[0] >= '4' && name[0] <= '9');
}

std::string MicSerialFromFileName(const std::string& path) {
    std::string name;
    ExtractFileNameNoExt(path, name);
    if (!name.empty() && name.back() == '_') name = name.substr(0, name.find('_'));
    return name;
}

} // namespace kel
