/*
 * Turns the text of a tone list into strictly rising frequencies. Loading reads the file and hands
 * its text to the parser, which collects tones in a local list and stops at the first bad line.
 * Failures pass through one helper that stores the reason, if wanted, and returns false.
 */
#include "io/ToneList.h"

#include "io/CurveText.h"
#include "io/DataMathText.h"
#include "io/TextFile.h"

namespace kel {

namespace {

bool Refuse(std::string* Why, std::string reason) {
    if (Why != nullptr) *Why = std::move(reason);
    return false;
}

std::string Number(double f) {
    std::string s;
    FloatToStrDot(s, f);
    return s;
}

} // namespace

bool ParseToneList(const std::string& Text, DataArray& Freqs, std::string* Why) {
    const std::vector<std::string> lines = SplitTextLines(Text);
    if (lines.empty()) return Refuse(Why, TooFewLinesReason(0));
    if (lines.size() < 2) return Refuse(Why, "a tone list has at least two lines");
    DataArray list;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& raw = lines[n];
        const std::string at = "line " + std::to_string(n + 1) + ": ";
        const std::size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const std::size_t last = raw.find_last_not_of(" \t");
        const std::string line = raw.substr(first, last - first + 1);
        const char c = line[0];
        // Tested after trimming, so an indented number still counts as data, while "-5" or "+5" is
        // skipped as a comment.
        if (!((c >= '0' && c <= '9') || c == '.')) continue;
        if (line.size() > ToneListMaxLine)
            return Refuse(Why, at + "longer than " + std::to_string(ToneListMaxLine) + " characters");
        double f = 0.0;
        if (!ParseFirstFloat(line, f)) return Refuse(Why, at + "does not start with a number");
        if (list.empty() && !(f > 0.0)) return Refuse(Why, at + Number(f) + " Hz is not above 0");
        // Written as a negated > so that a NaN would be refused too. Equal tones also fail: 100,
        // 200, 200 stops at the third line.
        if (!list.empty() && !(f > list.back()))
            return Refuse(Why, at + Number(f) + " Hz is not above the tone before it (" +
                                   Number(list.back()) + " Hz)");
        list.push_back(f);
    }
    // A list without a single tone is no tone set.
    if (list.empty()) return Refuse(Why, "no line holds a tone");
    // Freqs is first touched here, after the whole text has passed, so a refusal leaves the
    // caller's earlier list intact.
    Freqs = std::move(list);
    return true;
}

bool LoadToneList(const std::string& Path, DataArray& Freqs, std::string* Why) {
    std::string text, why;
    if (!ReadTextFile(Path, text, why)) return Refuse(Why, why);
    return ParseToneList(text, Freqs, Why);
}

} // namespace kel
