#include "io/FrdFile.h"

#include "dsp/DataMathText.h"
#include "dsp/ErrorReporter.h"
#include "dsp/Paths.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <numeric>
#include <sstream>
#include <vector>

namespace kel {

namespace {

// Splits text at CR LF, LF or CR.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::string TrimUpper(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    std::string r = s.substr(b, e - b);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

void ReportLoadError(const std::string& fileName) {
    std::string name;
    ExtractFileNameNoExt(fileName, name);
    ReportMessage("file load error! -- " + name);
}

} // namespace

bool LoadFRDFile(DataArray& Freq, DataArray& Mag, DataArray& Phase, const std::string& FileName,
                 std::string& FirstLine, std::string& SecondLine) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) {
        ReportLoadError(FileName);
        Freq.clear();
        Mag.clear();
        throw FileOpenError("cannot open \"" + FileName + "\"");
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::vector<std::string> lines = SplitLines(buf.str());

    Freq.clear();
    Mag.clear();
    Phase.clear();
    auto fail = [&] {
        ReportLoadError(FileName);
        Freq.clear();
        Mag.clear();
        return false;
    };
    if (lines.empty()) return fail();
    FirstLine = lines[0];
    SecondLine = lines.size() > 1 ? lines[1] : std::string();

    float previous = -1.0f;
    for (const std::string& raw : lines) {
        const std::string line = TrimUpper(raw);
        if (line.empty()) continue;
        const unsigned char first = static_cast<unsigned char>(line[0]);
        if (!std::isdigit(first) && first != '.') continue;
        if (line.size() > 60) return fail();
        float f = 0, m = 0, p = 0;
        if (!ParseFloatPair3(line, f, m, p)) return fail();
        if (f == previous) return fail();
        previous = f;
        if (!(f > 0.0f)) continue;
        Freq.push_back(f);
        Mag.push_back(m);
        Phase.push_back(p);
    }
    return true;
}

void SortCurvePoints(DataArray& Freq, DataArray& Mag, DataArray& Phase) {
    std::vector<std::size_t> order(Freq.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return Freq[a] < Freq[b]; });
    auto reorder = [&](DataArray& a) {
        if (a.size() < order.size()) return;
        DataArray r(a);
        for (std::size_t i = 0; i < order.size(); ++i) r[i] = a[order[i]];
        a = std::move(r);
    };
    reorder(Mag);
    reorder(Phase);
    reorder(Freq);
}

} // namespace kel
