/*
 * Reads frequency response text into arrays and formats arrays as such text. ParseFrdText reads
 * every dialect, steered by a table of rules, and the file readers add file access, error messages
 * and, in LoadFRDCurve, stricter checks. A curve is built aside and handed over only when
 * complete, so a failed read leaves the outputs empty. In the other direction SaveFRDFile checks
 * the lengths, FRDFileLines adds the header and FRDDataLines formats the points.
 */
#include "io/FrdFile.h"

#include "dsp/ErrorReporter.h"
#include "io/CurveText.h"
#include "io/DataMathText.h"
#include "io/Paths.h"
#include "io/TextFile.h"

#include <algorithm>
#include <numeric>

namespace kel {

namespace {

struct DialectRules {
    std::size_t minLines;
    bool signStartsData; // a leading "+" or "-" starts a data line too (else such a line is text)
    bool threeColumns;
    bool equalFails;
    bool fallingFails;
    std::size_t minPoints;
    bool takeNote;
};

DialectRules RulesOf(FrdDialect d) {
    switch (d) {
    case FrdDialect::FrdFile:
        return {1, false, true, true, false, 0, false};
    case FrdDialect::AddedCurve:
        return {2, false, true, true, true, 2, true};
    case FrdDialect::AverageCurve:
        return {2, true, false, true, true, 1, false};
    }
    return {};
}

// Comment lines ("* taken at ...", "# ...", "; ...") and text are no data in any dialect.
bool IsDataLine(const std::string& line, bool signStartsData) {
    // Only the first character decides, so the caller must have trimmed the line and skipped it if
    // empty.
    const char c = line[0];
    return (c >= '0' && c <= '9') || c == '.' || (signStartsData && (c == '+' || c == '-'));
}

// The reason is taken by value, so a caller may pass why itself, as ReadFrdCurve does.
bool Fail(FrdCurve& curve, std::string& why, std::string reason) {
    curve = FrdCurve{};
    why = std::move(reason);
    return false;
}

std::string LineNo(std::size_t i) {
    return "line " + std::to_string(i + 1) + ": ";
}

void ReportLoadError(const std::string& fileName, const std::string& why) {
    ReportMessage(CurveLoadErrorText(fileName, why));
}

// A curve read by the general reader into the caller's arrays and lines (an empty one clears them).
void HandOver(FrdCurve&& c, DataArray& Freq, DataArray& Mag, DataArray& Phase, std::string& FirstLine,
              std::string& SecondLine) {
    Freq = std::move(c.Freq);
    Mag = std::move(c.Mag);
    Phase = std::move(c.Phase);
    FirstLine = std::move(c.FirstLine);
    SecondLine = std::move(c.SecondLine);
}

} // namespace

std::string CurveLoadErrorText(const std::string& FileName, const std::string& Why, const char* Message) {
    std::string name;
    ExtractFileNameNoExt(FileName, name);
    std::string text = std::string(Message) + " -- " + name;
    if (!Why.empty()) text += "\r\n" + Why;
    return text;
}

std::string CurveLoadNoteText(const std::string& FileName, std::size_t ZeroHzLine) {
    // Line numbers start at 1, which leaves 0 free to mean that no line was left out.
    if (ZeroHzLine == 0) return {};
    std::string name;
    ExtractFileNameNoExt(FileName, name);
    return "file loaded -- " + name + "\r\n" + ZeroHzLeftOutNote(ZeroHzLine);
}

bool ParseFrdText(const std::string& Text, FrdDialect Dialect, FrdCurve& Curve, std::string& Why) {
    const DialectRules r = RulesOf(Dialect);
    Curve = FrdCurve{};
    const std::vector<std::string> lines = SplitTextLines(Text);
    if (lines.size() < r.minLines) return Fail(Curve, Why, TooFewLinesReason(lines.size()));

    FrdCurve c;
    c.FirstLine = lines[0];
    if (lines.size() > 1) c.SecondLine = lines[1];

    // Lies below 0 so that a first point at 0 Hz or above neither repeats nor falls.
    float previous = -1.0f;
    std::string line;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TrimUpper(lines[i], line);
        if (line.empty()) continue;
        if (!IsDataLine(line, r.signStartsData)) {
            // Only text on the very first line becomes the note; FirstLine is set even when that
            // line holds data.
            if (r.takeNote && i == 0) c.Note = lines[0];
            continue;
        }
        if (line.size() > MaxDataLineLength)
            return Fail(Curve, Why, LineNo(i) + "a data line longer than 60 characters");
        float f = 0, m = 0, p = 0;
        std::string reason;
        if (!ParseCurveLine(line, r.threeColumns, f, m, p, reason))
            return Fail(Curve, Why, LineNo(i) + reason);
        // The comparison is between floats: 20000.0001 and 20000.0002 both become 20000 and count
        // as a repeat.
        if (r.equalFails && f == previous) return Fail(Curve, Why, LineNo(i) + "the frequency repeats");
        if (r.fallingFails && f < previous) return Fail(Curve, Why, LineNo(i) + "the frequency falls");
        // Set before the 0 Hz test, so points left out still take part in the order checks: two
        // lines at 0 Hz fail as a repeat where equalFails is set.
        previous = f;
        // Other programs' exports often begin with a point at 0 Hz: it is left out, and the line is
        // kept so that the commands can say so.
        if (!(f > 0.0f)) {
            if (c.ZeroHzLine == 0) c.ZeroHzLine = i + 1;
            continue;
        }
        c.Freq.push_back(f);
        c.Lines.push_back(i + 1);
        c.Mag.push_back(m);
        if (r.threeColumns) c.Phase.push_back(p);
    }
    if (c.Freq.size() < r.minPoints) return Fail(Curve, Why, TooFewPointsReason(c.Freq.size(), c.ZeroHzLine));
    Curve = std::move(c);
    Why.clear();
    return true;
}

bool ReadFrdCurve(const std::string& FileName, FrdDialect Dialect, FrdCurve& Curve, std::string& Why) {
    std::string text;
    if (!ReadTextFile(FileName, text, Why)) return Fail(Curve, Why, Why);
    return ParseFrdText(text, Dialect, Curve, Why);
}

// The outputs are cleared first, so they are empty on failure. An unreadable file is reported and
// then thrown as FileOpenError, while text that does not parse is reported and returns false.
// Falling frequencies and a file without points are accepted here.
bool LoadFRDFile(DataArray& Freq, DataArray& Mag, DataArray& Phase, const std::string& FileName,
                 std::string& FirstLine, std::string& SecondLine) {
    HandOver(FrdCurve{}, Freq, Mag, Phase, FirstLine, SecondLine);
    std::string text, why;
    if (!ReadTextFile(FileName, text, why)) {
        ReportLoadError(FileName, why);
        throw FileOpenError(why);
    }
    FrdCurve c;
    if (!ParseFrdText(text, FrdDialect::FrdFile, c, why)) {
        ReportLoadError(FileName, why);
        return false;
    }
    HandOver(std::move(c), Freq, Mag, Phase, FirstLine, SecondLine);
    return true;
}

bool IsUsableCurve(const DataArray& Freq) {
    if (Freq.size() < 2) return false;
    // The negated test makes equal neighbours and NaN fail as well as falling values.
    for (std::size_t i = 1; i < Freq.size(); ++i)
        if (!(Freq[i] > Freq[i - 1])) return false;
    return true;
}

// Unlike LoadFRDFile, this returns false for an unreadable file too instead of throwing
// FileOpenError.
bool LoadFRDCurve(DataArray& Freq, DataArray& Mag, DataArray& Phase, const std::string& FileName,
                  std::string& FirstLine, std::string& SecondLine) {
    HandOver(FrdCurve{}, Freq, Mag, Phase, FirstLine, SecondLine);
    std::string text, why;
    FrdCurve c;
    if (!ReadTextFile(FileName, text, why) || !ParseFrdText(text, FrdDialect::FrdFile, c, why)) {
        ReportLoadError(FileName, why);
        return false;
    }
    // Needed because the FrdFile rules let falling frequencies and curves of fewer than two points
    // through.
    if (!IsUsableCurve(c.Freq)) {
        ReportLoadError(FileName, c.Freq.size() < 2 ? TooFewPointsReason(c.Freq.size(), c.ZeroHzLine)
                                                    : "the frequencies do not rise from line to line");
        return false;
    }
    if (c.ZeroHzLine != 0) ReportMessage(CurveLoadNoteText(FileName, c.ZeroHzLine));
    HandOver(std::move(c), Freq, Mag, Phase, FirstLine, SecondLine);
    return true;
}

std::vector<std::string> FRDDataLines(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase,
                                      int PhaseDecimals) {
    std::vector<std::string> lines;
    std::string f, m, p;
    const std::size_t n = std::min(Freq.size(), Mag.size());
    for (std::size_t i = 0; i < n; ++i) {
        FloatToStrTrimmed(5, f, Freq[i]);
        FloatToStrTrimmed(2, m, Mag[i]);
        if (i < Phase.size())
            FloatToStrTrimmed(PhaseDecimals, p, Phase[i]);
        else
            p = "0";
        lines.push_back(f + '\t' + m + '\t' + p);
        // Tested after the line is added, so the first point at or above the limit is still
        // written and ends the data.
        if (Freq[i] >= FrdSaveCutFreq) break;
    }
    return lines;
}

// order lists old positions by rising frequency: 100, 50, 80 gives 1, 2, 0, and each array then
// takes its elements in that order. Equal frequencies keep their sequence because the sort is
// stable.
void SortCurvePoints(DataArray& Freq, DataArray& Mag, DataArray& Phase) {
    std::vector<std::size_t> order(Freq.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return Freq[a] < Freq[b]; });
    auto reorder = [&](DataArray& a) {
        // An array shorter than Freq, such as an empty Phase, is left alone, since order would
        // index past its end.
        if (a.size() < order.size()) return;
        DataArray r(a);
        for (std::size_t i = 0; i < order.size(); ++i) r[i] = a[order[i]];
        a = std::move(r);
    };
    reorder(Mag);
    reorder(Phase);
    reorder(Freq);
}

std::vector<std::string> FRDFileLines(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase,
                                      const std::vector<std::string>& Header) {
    if (Freq.size() != Mag.size() || (!Phase.empty() && Phase.size() != Mag.size())) return {};
    std::vector<std::string> lines = Header;
    std::vector<std::string> data = FRDDataLines(Freq, Mag, Phase, 2);
    lines.insert(lines.end(), data.begin(), data.end());
    return lines;
}

bool SaveFRDFile(const DataArray& Freq, const DataArray& Mag, DataArray& Phase, const std::string& FileName,
                 const std::vector<std::string>& Header) {
    // Checked before FRDFileLines is called, whose empty result for a mismatch would otherwise go
    // to the writer as the whole file.
    if (FileName.empty() || Freq.size() != Mag.size() || (!Phase.empty() && Phase.size() != Mag.size()))
        return false;
    // This changes the caller's array, which keeps the zeros after the call.
    if (Phase.empty()) Phase.assign(Mag.size(), 0.0);
    std::string why;
    return WriteTextLinesReplacing(FileName, FRDFileLines(Freq, Mag, Phase, Header), why);
}

void SeriesToArrays(DataArray& X, DataArray& Y, const DataArray& SeriesX, const DataArray& SeriesY) {
    // Both outputs get the shorter length, so they can be indexed together.
    const std::size_t n = std::min(SeriesX.size(), SeriesY.size());
    X.assign(SeriesX.begin(), SeriesX.begin() + static_cast<std::ptrdiff_t>(n));
    Y.assign(SeriesY.begin(), SeriesY.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace kel
