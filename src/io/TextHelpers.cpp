/*
 * Shortens strings and finishes reading S before R changes, so a caller may pass the same object
 * for both.
 */
#include "io/TextHelpers.h"

#include <algorithm>

namespace kel {
namespace {
constexpr const char* kBlanks = " \t";
} // namespace

void TrimBlanks(const std::string& S, std::string& R) {
    const auto first = S.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        R.clear();
        return;
    }
    const auto last = S.find_last_not_of(kBlanks);
    // Both positions are inclusive, hence the + 1: " ab " has first 1 and last 2, which keeps 2
    // characters.
    R = S.substr(first, last - first + 1);
}

void TrimBlanksLeft(const std::string& S, std::string& R) {
    const auto first = S.find_first_not_of(kBlanks);
    R = first == std::string::npos ? std::string() : S.substr(first);
}

void TrimBlanksRight(const std::string& S, std::string& R) {
    const auto last = S.find_last_not_of(kBlanks);
    R = last == std::string::npos ? std::string() : S.substr(0, last + 1);
}

void RemoveBlanks(const std::string& S, std::string& R) {
    std::string out;
    out.reserve(S.size());
    std::copy_if(S.begin(), S.end(), std::back_inserter(out), [](char c) { return c != ' '; });
    R = std::move(out);
}

void TextBefore(const std::string& S, const std::string& Sub, std::string& R) {
    // find would match an empty Sub at position 0 and leave R empty, so it is treated as absent.
    const auto p = Sub.empty() ? std::string::npos : S.find(Sub);
    R = p == std::string::npos ? S : S.substr(0, p);
}

} // namespace kel
