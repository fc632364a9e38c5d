/*
 * Writes and reads text files of level against time: four header lines, then one tab-separated
 * pair per line. Saving builds the lines with EtcDataFileLines and hands them to
 * WriteTextLinesReplacing. Reading loads the text and passes it to ParseEtcDataText, which
 * collects the points in local arrays. The caller gets both arrays filled, or both empty with a
 * reason.
 */
#include "io/EtcDataFile.h"

#include "io/CurveText.h"
#include "io/DataMathText.h"
#include "io/TextFile.h"

#include <algorithm>

namespace kel {

namespace {

// Header lines before the first data line.
constexpr std::size_t kHeaderLines = 4;

// A data line starts as a number does (a time may be negative); any other line is text and skipped.
bool IsEtcDataLine(const std::string& Line) {
    const char c = Line[0];
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
}

// The reason is taken by value, so ReadEtcDataFile can pass the same string as both why and
// reason.
bool Fail(DataArray& t, DataArray& db, std::string& why, std::string reason) {
    t.clear();
    db.clear();
    why = std::move(reason);
    return false;
}

} // namespace

std::vector<std::string> EtcDataFileLines(double SmoothingSec, const std::string& LowLimitText,
                                          const std::string& HighLimitText, const DataArray& TimeMs,
                                          const DataArray& DB) {
    std::string s;
    FormatSI4(s, SmoothingSec);
    std::vector<std::string> lines{EtcFileTitle, "Smoothing = " + s + "sec",
                                   LowLimitText + " to " + HighLimitText, EtcFileColumns};
    const std::size_t n = std::min(TimeMs.size(), DB.size());
    std::string t, l;
    for (std::size_t i = 0; i < n; ++i) {
        FloatToStrTrimmed(5, t, TimeMs[i]);
        FloatToStrTrimmed(3, l, DB[i]);
        lines.push_back(t + '\t' + l);
    }
    return lines;
}

bool SaveEtcDataFile(const std::string& FileName, double SmoothingSec, const std::string& LowLimitText,
                     const std::string& HighLimitText, const DataArray& TimeMs, const DataArray& DB) {
    // Tested before the write, because EtcDataFileLines would cut the longer array to the shorter
    // one.
    if (TimeMs.size() != DB.size()) return false;
    std::string why;
    return WriteTextLinesReplacing(
        FileName, EtcDataFileLines(SmoothingSec, LowLimitText, HighLimitText, TimeMs, DB), why);
}

bool ParseEtcDataText(const std::string& Text, DataArray& TimeMs, DataArray& DB, std::string& Why) {
    TimeMs.clear();
    DB.clear();
    const std::vector<std::string> lines = SplitTextLines(Text);
    if (lines.size() < kHeaderLines + 1) return Fail(TimeMs, DB, Why, TooFewLinesReason(lines.size()));
    DataArray t, db;
    std::string line;
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
        TrimUpper(lines[i], line);
        // Text lines are skipped before the length test, so a long remark does not fail the file.
        // A line such as "-- end" counts as data and fails in ParseCurveLine.
        if (line.empty() || !IsEtcDataLine(line)) continue;
        const std::string at = "line " + std::to_string(i + 1) + ": ";
        if (line.size() > MaxDataLineLength)
            return Fail(TimeMs, DB, Why, at + "a data line longer than 60 characters");
        float a = 0, b = 0, unused = 0;
        std::string reason;
        if (!ParseCurveLine(line, false, a, b, unused, reason)) return Fail(TimeMs, DB, Why, at + reason);
        t.push_back(a);
        db.push_back(b);
    }
    // Comes before the count of points, so a single point at a negative time gets this reason.
    if (!t.empty() && t.front() < 0.0) return Fail(TimeMs, DB, Why, "the first time is below 0");
    // The 0 says that no zero-frequency point was left out; the first column holds times.
    if (t.size() < 2) return Fail(TimeMs, DB, Why, TooFewPointsReason(t.size(), 0));
    // Moved only after the last check, so a failure never leaves half-read data.
    TimeMs = std::move(t);
    DB = std::move(db);
    Why.clear();
    return true;
}

bool ReadEtcDataFile(const std::string& FileName, DataArray& TimeMs, DataArray& DB, std::string& Why) {
    std::string text;
    if (!ReadTextFile(FileName, text, Why)) return Fail(TimeMs, DB, Why, Why);
    return ParseEtcDataText(text, TimeMs, DB, Why);
}

} // namespace kel
