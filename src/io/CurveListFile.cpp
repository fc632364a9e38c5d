/*
 * Turns overlay curve lists into text lines and back, and finds where each listed curve file is
 * now. Saving builds a header line plus four lines per curve and hands them to the text writer.
 * Reading takes the version and stored base from the header first, because these decide how many
 * lines an entry has, which settings fields count and how absolute paths are moved. Path
 * resolution runs last, over whatever entries the parser kept.
 */
#include "io/CurveListFile.h"

#include "io/CurveText.h"
#include "io/DataMathText.h"
#include "io/Paths.h"
#include "io/TextFile.h"
#include "io/TextHelpers.h"

namespace kel {

namespace {

std::string Dot(double v) {
    std::string s;
    FloatToStrDot(s, v);
    return s;
}

// Version and stored base from the first line.
void ReadVersion(const std::string& first, const std::string& listPath, CurveList& list) {
    if (first.empty() || first[0] != '*') {
        list.Version = 1;
        return;
    }
    // Only the bare "*v2" leaves StoredBase empty; with more text after it, the code below sets
    // the opening path as base.
    if (first == "*v2") {
        list.Version = 2;
        return;
    }
    const char c = first.size() > 2 ? first[2] : ' ';
    list.Version = (c >= '0' && c <= '9') ? c - '0' : 0;
    if (list.Version >= 3) {
        // In "*v5 /a/x.fil" the digit is at index 2 and the path starts at index 4.
        const std::string rest = first.size() > 4 ? first.substr(4) : std::string();
        TextBefore(rest, ";", list.StoredBase);
    } else {
        list.StoredBase = listPath;
    }
}

// Splits the settings line at ";" from the left. Missing fields are reported as absent.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const auto p = line.find(';', start);
        if (p == std::string::npos) {
            f.push_back(line.substr(start));
            return f;
        }
        f.push_back(line.substr(start, p - start));
        start = p + 1;
    }
}

// An unreadable field leaves value untouched, so the defaults of a fresh CurveListEntry survive.
void TakeNumber(const std::string& field, double& value) {
    double v = 0;
    if (ReadNumberField(field, v)) value = v;
}

bool TakeFlag(const std::string& field) {
    long long v = 0;
    return ReadIntegerField(field, v) && v == 1;
}

// The fourth line of an entry. False when a frequency (or the version 5 delay) is present but not
// followed by the next field.
bool ReadSettings(const std::string& line, int version, CurveListEntry& e) {
    // The field order must match the one CurveListLines writes. In version 4, "0;0;20;20000" has
    // four fields and fails at the upper frequency because no ";" follows it, while "0;0" passes
    // with default frequencies.
    const std::vector<std::string> f = SplitFields(line);
    // f.size() - 1 is the number of ";" in the line: field k is "followed by ;" when k + 1 < f.size().
    TakeNumber(f[0], e.Offset);
    if (f.size() < 2) return true;
    TakeNumber(f[1], e.Angle);
    if (version < 4 || f.size() < 3) return true;
    TakeNumber(f[2], e.MinFreq);
    if (f.size() < 4) return false;
    TakeNumber(f[3], e.MaxFreq);
    if (f.size() < 5) return false;
    e.ShowPhase = TakeFlag(f[4]);
    if (version < 5 || f.size() < 6) return true;
    TakeNumber(f[5], e.Delay);
    if (f.size() < 7) return false;
    e.Inverted = TakeFlag(f[6]);
    return true;
}

} // namespace

std::vector<std::string> CurveListLines(const std::string& ListPath,
                                        const std::vector<CurveListEntry>& Entries) {
    std::vector<std::string> lines{"*v5 " + ListPath};
    for (const CurveListEntry& e : Entries) {
        lines.push_back(e.Path);
        lines.push_back(std::to_string(e.Color));
        lines.push_back(e.Shown ? "1" : "0");
        lines.push_back(Dot(e.Offset) + ';' + Dot(e.Angle) + ';' + Dot(e.MinFreq) + ';' + Dot(e.MaxFreq) +
                        ';' + (e.ShowPhase ? "1" : "0") + ';' + Dot(e.Delay) + ';' +
                        (e.Inverted ? "1" : "0"));
    }
    return lines;
}

bool SaveCurveListFile(const std::string& ListPath, const std::vector<CurveListEntry>& Entries) {
    std::string why;
    return WriteTextLinesReplacing(ListPath, CurveListLines(ListPath, Entries), why);
}

bool ParseCurveList(const std::vector<std::string>& Lines, const std::string& ListPath, CurveList& List,
                    std::string& Why) {
    // The caller's list is cleared before any check, so a failed parse never leaves old entries
    // behind.
    List = CurveList{};
    std::size_t count = Lines.size();
    if (count < 3) {
        Why = "the list has fewer than 3 lines";
        return false;
    }
    ReadVersion(Lines[0], ListPath, List);
    // Only this local copy is capped; List.Version keeps the digit from the file.
    const int version = List.Version > 5 ? 5 : List.Version;
    if (version >= 2 && count < 4) {
        Why = "the list has fewer than 4 lines";
        return false;
    }
    // A "*" line that reads as version 0 or 1 is a header all the same, not the first curve's path.
    const std::size_t first = (Lines[0].empty() || Lines[0][0] != '*') ? 0 : 1;
    const std::size_t per = version >= 2 ? 4 : 3;
    // An editor's blank lines at the end are no entry.
    std::string t;
    while (count > first) {
        TrimBlanks(Lines[count - 1], t);
        if (!t.empty()) break;
        --count;
    }
    for (std::size_t i = first; i < count; i += per) {
        const std::string where = "entry at line " + std::to_string(i + 1) + ": ";
        if (i + per > count) {
            Why = where + "cut short by the end of the file";
            return false;
        }
        CurveListEntry e;
        TrimBlanks(Lines[i], e.Path);
        long long color = 0;
        if (!ReadIntegerField(Lines[i + 1], color)) {
            Why = where + "the colour is not an integer";
            return false;
        }
        e.Color = static_cast<std::int32_t>(color);
        TrimBlanks(Lines[i + 2], t);
        e.Shown = t == "1";
        if (per == 4 && !ReadSettings(Lines[i + 3], version, e)) {
            Why = where + "the settings line is cut short";
            return false;
        }
        // Entries are added only when complete, so those before a faulty one stay in List.
        List.Entries.push_back(std::move(e));
    }
    Why.clear();
    return true;
}

void ResolveListedPath(const std::string& ListPath, const std::string& StoredBase, const std::string& Path,
                       std::string& R) {
    R.clear();
    if (Path.empty()) return;
    // A relative path names a file relative to the list, never to the program's working folder.
    std::string converted;
    ConvertStoredPath(Path, converted);
    if (converted.empty()) return;
    // Both spellings are tested, since a leading backslash or a drive letter marks an absolute
    // path as well as "/".
    const bool relative = converted.front() != '/' && Path.front() != '/' && Path.front() != '\\' &&
                          !(Path.size() > 1 && Path[1] == ':');
    if (relative) {
        const auto slash = ListPath.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : ListPath.substr(0, slash + 1);
        // For a list in /a/ and the path sub/x.frd, /a/sub/x.frd is tried first, then /a/x.frd.
        if (FileThere(folder + converted)) {
            R = folder + converted;
            return;
        }
        std::string name;
        NameFromPath(converted, name);
        R = folder + name;
        if (!FileThere(R)) R.clear();
        return;
    }
    RebaseMovedFile(ListPath, StoredBase, Path, R);
    if (!R.empty() && !FileThere(R)) R.clear(); // a folder of that name is no curve
}

bool ReadCurveListFile(const std::string& ListPath, CurveList& List, std::string& Why) {
    std::vector<std::string> lines;
    if (!ReadTextLines(ListPath, lines, Why)) {
        List = CurveList{};
        return false;
    }
    const bool ok = ParseCurveList(lines, ListPath, List, Why);
    // This runs after a failed parse too, so the entries kept before the fault are also resolved.
    for (CurveListEntry& e : List.Entries)
        ResolveListedPath(ListPath, List.StoredBase, e.Path, e.ResolvedPath);
    return ok;
}

} // namespace kel
