#pragma once
// Reading the lines of the program's text exports in tests, as the files mean them ('.' whatever the
// locale).

#include <charconv>
#include <string>
#include <system_error>

namespace kel::test {

// The two numbers of an exported line "a b"; false unless the line holds exactly two numbers.
inline bool TwoNumbers(const std::string& line, double& a, double& b) {
    const char* end = line.data() + line.size();
    const auto first = std::from_chars(line.data(), end, a);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') return false;
    const auto second = std::from_chars(first.ptr + 1, end, b);
    return second.ec == std::errc() && second.ptr == end;
}

} // namespace kel::test
