#include "io/MicCalFile.h"

#include "io/DataMathText.h"
#include "io/Paths.h"
#include "io/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace kel {

namespace {

// Calibration files are a few hundred short lines; anything far larger is not one.
constexpr std::uintmax_t MaxKvmFileSize = 1u << 20;

std::string UpperTrimmed(const std::string& line) {
    std::string s = line;
    // Lines of files written elsewhere may end in a carriage return.
    if (!s.empty() && s.back() == '\r') s.pop_back();
    std::string r;
    TrimBlanks(s, r);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The header's number: it ends at the last digit before the first "DB". nullopt (fail) when "DB"
// stands with no digit before it; `found` tells whether "DB" was there at all.
std::optional<double> HeaderNumber(const std::string& header, bool& found) {
    const auto db = header.find("DB");
    found = db != std::string::npos;
    if (!found) return 0.0;
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(db) - 1;
    while (j >= 0 && !IsDigit(header[static_cast<std::size_t>(j)])) --j;
    if (j < 0) return std::nullopt;
    const std::size_t end = static_cast<std::size_t>(j) + 1;
    while (j >= 0) {
        const char c = header[static_cast<std::size_t>(j)];
        if (!IsDigit(c) && c != '-' && c != '.') break;
        --j;
    }
    const std::size_t begin = static_cast<std::size_t>(j + 1);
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
    return v;
}

} // namespace

MicCalFileStatus ReadMicCalFile(const std::string& path, MicCalFile& out) {
    // Only regular files: opening a pipe or a device could block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return MicCalFileStatus::Unreadable;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return MicCalFileStatus::Unreadable;
    if (size > MaxKvmFileSize) return MicCalFileStatus::Malformed;
    std::ifstream in(path, std::ios::binary);
    if (!in) return MicCalFileStatus::Unreadable;

    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // A byte-order mark written by some editors is not part of the first line.
        if (lines.empty() && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        lines.push_back(UpperTrimmed(line));
    }
    if (in.bad()) return MicCalFileStatus::Unreadable;
    if (lines.size() < 2) return MicCalFileStatus::Malformed;

    std::size_t first = 0;
    if (!lines[0].empty() && lines[0][0] == '"') {
        out.HasHeader = true;
        bool found = false;
        const auto number = HeaderNumber(lines[0], found);
        if (!number) return MicCalFileStatus::Malformed;
        out.HeaderHasNumber = found;
        out.HeaderValue = *number;
        first = 1;
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        if (s.empty() || !(IsDigit(s[0]) || s[0] == '.')) continue;
        if (s.size() > 60) return MicCalFileStatus::Malformed;
        float f = 0.0f, d = 0.0f;
        if (!ParseTwoFloats(s, f, d)) return MicCalFileStatus::Malformed;
        // Infinite or undefined values would poison every spectrum the correction touches.
        if (!std::isfinite(f) || !std::isfinite(d)) return MicCalFileStatus::Malformed;
        const double prev = out.Points.Freqs.empty() ? 0.0 : out.Points.Freqs.back();
        if (!(f > prev)) return MicCalFileStatus::Malformed;
        out.Points.Freqs.push_back(static_cast<double>(f));
        out.Points.DB.push_back(static_cast<double>(d));
    }
    if (out.Points.Freqs.empty() || !(out.Points.Freqs[0] > 0.0)) return MicCalFileStatus::Malformed;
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
