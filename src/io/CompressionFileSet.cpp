#include "io/CompressionFileSet.h"

#include "io/DataMathText.h"
#include "io/FileReplace.h"
#include "io/FrdFile.h"
#include "io/TextFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

namespace kel {
namespace fs = std::filesystem;

namespace {

constexpr const char* MemberExtension = ".frd";

bool IsFrdExtension(const std::string& Ext) {
    if (Ext.size() != 4) return false;
    std::string u = Ext;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u == ".FRD";
}

std::string NumberText(double X) {
    std::string s;
    FloatToStrDot(s, X);
    return s;
}

std::string Trimmed8(double X) {
    std::string s;
    FloatToStrTrimmed(8, s, X);
    return s;
}

// The member's file as lines: level, header, then every point of the axis.
std::vector<std::string> MemberLines(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase,
                                     double Level, const std::string& Header) {
    std::vector<std::string> lines;
    lines.reserve(Freq.size() + 2);
    lines.push_back("! " + NumberText(Level));
    if (!Header.empty()) lines.push_back(Header);
    std::string f, m, p;
    for (std::size_t i = 0; i < Freq.size(); ++i) {
        FloatToStrTrimmed(5, f, Freq[i]);
        FloatToStrTrimmed(2, m, Mag[i]);
        FloatToStrTrimmed(2, p, i < Phase.size() ? Phase[i] : 0.0);
        lines.push_back(f + '\t' + m + '\t' + p);
    }
    return lines;
}

// The number after the "!" of a level or header line.
std::string AfterBang(const std::string& Line) {
    std::size_t i = Line.find('!');
    return i == std::string::npos ? std::string() : Line.substr(i + 1);
}

// The first field of Text as written: from the first character that is no blank or tab up to the next
// blank, tab, "," or ";" (the separators of a data line).
std::string FirstField(const std::string& Text) {
    const std::size_t from = Text.find_first_not_of(" \t");
    if (from == std::string::npos) return {};
    const std::size_t to = Text.find_first_of(" \t,;", from);
    return Text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The first field of line N (from 1) of Text, as written.
std::string FieldOfLine(const std::string& Text, std::size_t N) {
    const std::vector<std::string> lines = SplitTextLines(Text);
    return N >= 1 && N <= lines.size() ? FirstField(lines[N - 1]) : std::string();
}

enum class FieldNumber {
    Text,     // no number: a header without numbers
    Finite,   // a number a double holds
    Unusable, // reads as a number, but not-a-number, infinite or beyond what a double holds
};

// How Field reads by the rules of a data line's numbers (a leading "+" allowed, "." the decimal mark).
FieldNumber ReadFieldNumber(const std::string& Field, double& Value) {
    const char* first = Field.data();
    const char* last = first + Field.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+') return FieldNumber::Text;
    double v = 0.0;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::invalid_argument || res.ptr != last) return FieldNumber::Text;
    if (res.ec != std::errc() || !std::isfinite(v)) return FieldNumber::Unusable;
    Value = v;
    return FieldNumber::Finite;
}

// "<Heading>\r\n"<file>" line <n>: <detail>"
std::string AtLine(const char* Heading, const std::string& Name, int Line, const std::string& Detail) {
    return std::string(Heading) + "\r\n\"" + Name + "\" line " + std::to_string(Line) + ": " + Detail;
}

} // namespace

std::string ComprSaveFailedText(const std::string& Folder) {
    return "Could not save the compression test files to " + Folder;
}

std::string ComprBaseNameProblem(const std::string& Base) {
    if (Base.find('_') != std::string::npos) return ComprUnderscoreText;
    if (Base.find_first_of("/\\*?[]") != std::string::npos || Base == "." || Base == "..")
        return ComprBadCharacterText;
    return {};
}

std::string CompressionMemberName(const std::string& Prefix, int N) {
    std::string n = std::to_string(N);
    if (n.size() < 3) n.insert(0, 3 - n.size(), '0');
    return Prefix + n + "_" + MemberExtension;
}

int CompressionMemberNumber(const std::string& FileName, const std::string& Base) {
    const fs::path p(FileName);
    if (!IsFrdExtension(p.extension().string())) return -1;
    const std::string stem = p.stem().string();
    // "<Base>_<digits>_"
    if (stem.size() < Base.size() + 3 || stem.compare(0, Base.size(), Base) != 0) return -1;
    if (stem[Base.size()] != '_' || stem.back() != '_') return -1;
    const std::string digits = stem.substr(Base.size() + 1, stem.size() - Base.size() - 2);
    if (digits.empty() || digits.size() > 9) return -1;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    return std::stoi(digits);
}

std::vector<std::string> ListCompressionSetFiles(const std::string& Folder, const std::string& Base) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    if (Base.empty()) return {};
    for (const auto& e : fs::directory_iterator(Folder.empty() ? fs::path(".") : fs::path(Folder), ec)) {
        std::error_code ec2;
        if (!e.is_regular_file(ec2)) continue;
        const int n = CompressionMemberNumber(e.path().filename().string(), Base);
        if (n >= 0) found.emplace_back(n, e.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
}

int DeleteCompressionSetFiles(const std::string& Folder, const std::string& Base) {
    int removed = 0;
    for (const std::string& f : ListCompressionSetFiles(Folder, Base)) {
        std::error_code ec;
        if (fs::remove(f, ec)) ++removed;
    }
    return removed;
}

std::string CompressionHeaderLine(double DriveVrms, bool FullBand, double Low, double High) {
    std::string h = "! " + Trimmed8(DriveVrms);
    if (FullBand)
        h += " -1 -1";
    else
        h += " " + Trimmed8(Low) + " " + Trimmed8(High);
    return h;
}

bool SaveCompressionFileSet(const TDAArray& Set, const std::string& Prefix, const std::string& Header) {
    if (Set.size() <= 3 || Prefix.empty() || Set[0].size() != Set[2].size()) return false;
    const fs::path prefix(Prefix);
    const std::string prefixName = prefix.filename().string();
    if (prefixName.size() < 2 || prefixName.back() != '_') return false;
    const std::string base = prefixName.substr(0, prefixName.size() - 1);
    const std::string folder = prefix.parent_path().string();

    const DataArray& freq = Set[0];
    std::size_t below = 0;
    while (below < freq.size() && freq[below] < FrdSaveCutFreq) ++below;
    if (below < 3) return false;

    // Every member is written beside its place first; only when all are written do they take their
    // names, so a failure (no folder, no room, no permission) leaves no half set behind.
    std::vector<std::pair<std::string, std::string>> written; // temporary, final
    auto dropWritten = [&] {
        for (const auto& w : written) {
            std::error_code ec;
            fs::remove(w.first, ec);
        }
    };
    int n = 1;
    for (; 2 * static_cast<std::size_t>(n) + 1 < Set.size(); ++n) {
        const DataArray& mag = Set[2 * n];
        const DataArray& phase = Set[2 * n + 1];
        if (mag.size() != freq.size() || (!phase.empty() && phase.size() != freq.size())) {
            dropWritten();
            return false;
        }
        const double level = static_cast<std::size_t>(n) < Set[1].size() ? Set[1][n] : 0.0;
        const std::string name = CompressionMemberName(Prefix, n);
        // A place no file can take (a folder of that name) would fail only at the renames, after the
        // members before it had taken theirs.
        if (std::error_code ec; fs::is_directory(name, ec)) {
            dropWritten();
            return false;
        }
        std::string why;
        const std::string temp = CreateTemporaryBeside(name, why);
        if (temp.empty()) {
            dropWritten();
            return false;
        }
        written.emplace_back(temp, name);
        if (!WriteTextLinesReplacing(temp, MemberLines(freq, mag, phase, level, Header), why)) {
            dropWritten();
            return false;
        }
    }
    for (const auto& w : written) {
        std::error_code ec;
        fs::rename(w.first, w.second, ec);
        if (ec) {
            dropWritten();
            return false;
        }
    }
    // Members of an older run with higher numbers would join this set when it is read again.
    for (const std::string& f : ListCompressionSetFiles(folder, base)) {
        if (CompressionMemberNumber(fs::path(f).filename().string(), base) >= n) {
            std::error_code ec;
            fs::remove(f, ec);
        }
    }
    return true;
}

bool ParseCompressionFileSet(const std::string& Base, const std::vector<CompressionMemberText>& Members,
                             CompressionFileSet& Out, std::string& Message) {
    if (Members.size() < 2) {
        Message = ComprTooFewFilesText;
        return false;
    }
    CompressionFileSet set;
    set.BaseName = Base;
    set.Set.assign(2, DataArray{});
    set.Set[1].assign(1, 0.0);
    std::string header, firstName, lastLevelText;
    std::vector<std::size_t> firstLines; // the line of each point of the first member
    double lastLevel = 0.0;
    for (std::size_t i = 0; i < Members.size(); ++i) {
        const std::string& name = Members[i].Name;
        const std::string readError =
            i == 0 ? "Read error in file: " + name : "Read error from file: \"" + name + "\"";
        FrdCurve c;
        std::string why;
        if (!ParseFrdText(Members[i].Text, FrdDialect::FrdFile, c, why)) {
            Message = readError + "\r\n" + why;
            return false;
        }
        if (i == 0) {
            // Without a point there is no axis for the set (and every member would have to match it).
            if (c.Freq.empty()) {
                Message = readError + "\r\nline " + std::to_string(SplitTextLines(Members[i].Text).size()) +
                          ": the file ends without a data point";
                return false;
            }
            set.Set[0] = c.Freq;
            firstName = name;
            firstLines = c.Lines;
        } else if (c.Freq.size() != set.Set[0].size()) {
            Message = std::string(ComprPointCountText) + "\r\n\"" + name + "\" holds " +
                      std::to_string(c.Freq.size()) + ", \"" + firstName + "\" " +
                      std::to_string(set.Set[0].size());
            return false;
        } else if (c.Freq != set.Set[0]) {
            const std::size_t k = static_cast<std::size_t>(
                std::mismatch(c.Freq.begin(), c.Freq.end(), set.Set[0].begin()).first - c.Freq.begin());
            Message = std::string(ComprPointsDifferText) + "\r\n\"" + name + "\" line " +
                      std::to_string(c.Lines[k]) + ": " + FieldOfLine(Members[i].Text, c.Lines[k]) +
                      " Hz where \"" + firstName + "\" has " + FieldOfLine(Members[0].Text, firstLines[k]) +
                      " Hz";
            return false;
        }
        const std::string badLevel = "invalid parameter in file name \"" + name + "\"\r\nline 1: ";
        double level = 0.0;
        const std::size_t lead = c.FirstLine.find_first_not_of(" \t");
        if (lead == std::string::npos || c.FirstLine[lead] != '!' ||
            !ParseFirstFloat(AfterBang(c.FirstLine), level) || !std::isfinite(level)) {
            Message = badLevel + "no level after \"!\"";
            return false;
        }
        const std::string levelText = FirstField(AfterBang(c.FirstLine));
        if (!(level >= ComprLowestLevelDB && level <= ComprHighestLevelDB)) {
            Message = AtLine(ComprLevelRangeText, name, 1, "the level " + levelText + " dB");
            return false;
        }
        if (i > 0 && !(level > lastLevel)) {
            Message = AtLine(ComprLevelsRiseText, name, 1,
                             "the level " + levelText + " dB is not above the " + lastLevelText +
                                 " dB of \"" + Members[i - 1].Name + "\"");
            return false;
        }
        set.Set[1].push_back(level);
        if (c.Phase.size() != c.Mag.size()) c.Phase.assign(c.Mag.size(), 0.0);
        set.Set.push_back(std::move(c.Mag));
        set.Set.push_back(std::move(c.Phase));
        header = c.SecondLine;
        lastLevel = level;
        lastLevelText = levelText;
    }

    // The header of the last member: "! <reference> <low> <high>".
    double ref = 0.0; // no header line: no reference
    const std::size_t lead = header.find_first_not_of(" \t");
    if (lead != std::string::npos && header[lead] == '!') {
        const std::string numbers = AfterBang(header);
        // Whatever reads as a number is a drive reference and must be one the map can use; a negative
        // one means none, as the program writes it. The value kept is the one checked: read as a
        // double, as it was written, not through the band edges' 32-bit numbers.
        const std::string given = FirstField(numbers);
        double drive = 0.0;
        const FieldNumber kind = ReadFieldNumber(given, drive);
        if (kind == FieldNumber::Unusable) {
            Message =
                AtLine(ComprDriveNumberText, Members.back().Name, 2, "the drive reference " + given + " V");
            return false;
        }
        if (kind == FieldNumber::Finite && drive > ComprMaxDriveVrms) {
            Message =
                AtLine(ComprDriveRangeText, Members.back().Name, 2, "the drive reference " + given + " V");
            return false;
        }
        float a = 0, b = 0, c = 0;
        if (kind == FieldNumber::Finite && ParseFloatPair3(numbers, a, b, c)) {
            ref = drive;
            set.PlotVsDrive = drive > -1.0;
            if (b > 0.0f && c > b) {
                set.FullBand = false;
                set.BandLow = b;
                set.BandHigh = c;
            }
        } else {
            ref = -1.0;
        }
    }
    set.PowerRef = ref >= 0.0 ? std::pow(10.0, lastLevel / 20.0) * ref : -1.0;
    set.Set[1][0] = set.PowerRef;
    set.FilterRate = set.Set[0].back() > 25000.0 ? 96000 : 48000;
    Out = std::move(set);
    return true;
}

bool LoadCompressionFileSet(const std::string& FileName, CompressionFileSet& Out, std::string& Message) {
    const fs::path chosen(FileName);
    const std::string name = chosen.filename().string();
    // The member suffix "_<digits>_.frd" is taken from the right, so a set is found whatever its base.
    std::string base;
    {
        const std::string stem = chosen.stem().string();
        if (stem.size() >= 3 && stem.back() == '_') {
            const std::size_t u = stem.rfind('_', stem.size() - 2);
            if (u != std::string::npos && CompressionMemberNumber(name, stem.substr(0, u)) >= 0)
                base = stem.substr(0, u);
        }
        if (base.empty()) base = name.substr(0, name.find('_'));
    }
    if (base.empty()) {
        Message = ComprTooFewFilesText;
        return false;
    }
    try {
        const std::vector<std::string> files = ListCompressionSetFiles(chosen.parent_path().string(), base);
        if (files.size() < 2) {
            Message = ComprTooFewFilesText;
            return false;
        }
        std::vector<CompressionMemberText> members;
        for (std::size_t i = 0; i < files.size(); ++i) {
            CompressionMemberText m{files[i], {}};
            std::string why;
            if (!ReadTextFile(files[i], m.Text, why)) {
                Message = (i == 0 ? "Read error in file: " + files[i]
                                  : "Read error from file: \"" + files[i] + "\"") +
                          "\r\n" + why;
                return false;
            }
            members.push_back(std::move(m));
        }
        return ParseCompressionFileSet(base, members, Out, Message);
    } catch (const std::exception&) {
        Message = "File read error in compression file set \"" + base + "\"";
        return false;
    }
}

} // namespace kel
