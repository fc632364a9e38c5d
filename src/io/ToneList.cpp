#include "io/ToneList.h"

#include "io/DataMathText.h"
#include "io/TextFile.h"

namespace kel {

bool ParseToneList(const std::string& Text, DataArray& Freqs) {
    const std::vector<std::string> lines = SplitTextLines(Text);
    if (lines.size() < 2) return false;
    DataArray list;
    for (const std::string& raw : lines) {
        const std::size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const std::size_t last = raw.find_last_not_of(" \t");
        const std::string line = raw.substr(first, last - first + 1);
        const char c = line[0];
        if (!((c >= '0' && c <= '9') || c == '.')) continue;
        if (line.size() > ToneListMaxLine) return false;
        double f = 0.0;
        if (!ParseFirstFloat(line, f)) return false;
        const double previous = list.empty() ? 0.0 : list.back();
        if (!(f > previous)) return false;
        list.push_back(f);
    }
    // A list without a single tone is no tone set.
    if (list.empty()) return false;
    Freqs = std::move(list);
    return true;
}

bool LoadToneList(const std::string& Path, DataArray& Freqs) {
    std::string text, why;
    return ReadTextFile(Path, text, why) && ParseToneList(text, Freqs);
}

} // namespace kel
