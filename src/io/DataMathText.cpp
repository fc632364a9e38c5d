#include "io/DataMathText.h"

#include "io/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace kel {
namespace {

// A finite value as decimal digits: value = 0.d1d2d3... * 10^exponent; no digits means zero. Trailing
// zeros are never kept in digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

void StripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.exponent = 0;
}

// The value correctly rounded to 18 significant digits.
Decimal ToDecimal(double x) {
    Decimal d;
    d.negative = std::signbit(x);
    if (x == 0.0) return d;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 17);
    const std::string text(buf, res.ptr); // "d.ddddddddddddddddde+XX"
    const auto e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.exponent = std::atoi(text.c_str() + e + 1) + 1;
    StripTrailingZeros(d);
    return d;
}

// Keeps count significant digits, rounding half away from zero on the next digit. A count of 0 or less
// keeps nothing, except that a first digit of 5 or more at count 0 becomes one unit at that place.
void RoundDigits(Decimal& d, int count) {
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    if (count >= static_cast<int>(d.digits.size())) return;
    const bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up) {
        int i = count - 1;
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    StripTrailingZeros(d);
}

std::string Sign(const Decimal& d) {
    return d.negative && !d.digits.empty() ? "-" : "";
}

std::string DigitAt(const Decimal& d, int index) { // digit at index, zero beyond the stored digits
    return std::string(1, index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0');
}

// Plain positional text with the given number of decimals (no sign).
std::string PlainText(const Decimal& d, int decimals) {
    std::string s;
    if (d.exponent <= 0) {
        s = "0";
    } else {
        for (int i = 0; i < d.exponent; ++i) s += DigitAt(d, i);
    }
    if (decimals > 0) {
        s += DecimalSeparator;
        for (int i = 0; i < decimals; ++i) s += DigitAt(d, d.exponent + i);
    }
    return s;
}

std::string ExponentText(int e, int minDigits, bool plusSign) {
    std::string digits = std::to_string(std::abs(e));
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    return std::string("E") + (e < 0 ? "-" : (plusSign ? "+" : "")) + digits;
}

std::string NonFiniteText(double x) {
    if (std::isnan(x)) return "NAN";
    return x < 0 ? "-INF" : "INF";
}

int Clamp(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

std::string GeneralText(double x, int precision, int expDigits) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    precision = Clamp(precision, 1, 18);
    expDigits = Clamp(expDigits, 0, 4);
    Decimal d = ToDecimal(x);
    RoundDigits(d, precision);
    if (d.digits.empty()) return "0";
    if (d.exponent > precision || d.exponent < -3) {
        std::string s = Sign(d) + d.digits.substr(0, 1);
        if (d.digits.size() > 1) s += DecimalSeparator + d.digits.substr(1);
        return s + ExponentText(d.exponent - 1, expDigits, false);
    }
    const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
    return Sign(d) + PlainText(d, decimals);
}

std::string ExponentFormatText(double x, int precision, int expDigits) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    precision = Clamp(precision, 1, 18);
    expDigits = Clamp(expDigits, 0, 4);
    Decimal d = ToDecimal(x);
    RoundDigits(d, precision);
    const int e = d.digits.empty() ? 0 : d.exponent - 1;
    std::string s = Sign(d) + DigitAt(d, 0);
    if (precision > 1) {
        s += DecimalSeparator;
        for (int i = 1; i < precision; ++i) s += DigitAt(d, i);
    }
    return s + ExponentText(e, expDigits, true);
}

std::string FixedText(double x, int precision, int decimals) {
    if (!std::isfinite(x)) return NonFiniteText(x);
    precision = Clamp(precision, 1, 18);
    decimals = Clamp(decimals, 0, 18);
    Decimal d = ToDecimal(x);
    if (d.exponent > precision) return GeneralText(x, precision, 0);
    RoundDigits(d, std::min(precision, d.exponent + decimals));
    if (d.exponent > precision) return GeneralText(x, precision, 0); // rounding carried past the budget
    return Sign(d) + PlainText(d, decimals);
}

// The prefix ladder of FormatSI, from the top down: the letter applies from `from` upwards.
struct Prefix {
    double from;
    int exponent; // the value is divided by 10^exponent
    const char* letter;
};

constexpr Prefix kPrefixes[] = {{1e9, 9, "G"},   {1e6, 6, "M"},     {1e3, 3, "k"},
                                {1.0, 0, ""},    {1e-3, -3, "m"},   {1e-6, -6, "u"},
                                {1e-9, -9, "n"}, {1e-12, -12, "p"}, {0.0, -15, "f"}};
constexpr int kPrefixCount = static_cast<int>(std::size(kPrefixes));
constexpr std::size_t kSIWidth = 5; // characters of the number before the prefix letter

double ScaleDown(double v, int exponent) {
    return exponent >= 0 ? v / std::pow(10.0, exponent) : v * std::pow(10.0, -exponent);
}

// Separators between numbers on a data line.
bool IsSeparator(char c) {
    return c == '\t' || c == ' ' || c == ',' || c == ';';
}

// Reads the next number of a data line from `rest` and leaves the text after its separator, trimmed
// of blanks and tabs. False when the text is not a number.
bool NextNumber(std::string& rest, double& value) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string token = rest.substr(0, end);
    ToLocalDecimal(token);
    const std::string after = end < rest.size() ? rest.substr(end + 1) : std::string();
    TrimBlanksLeft(after, rest);

    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (first != last && *first == '+') { // from_chars takes no plus sign
        ++first;
        if (first != last && (*first == '+' || *first == '-')) return false;
    }
    if (first == last) return false;
    double v = 0.0;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool FitsSingle(double v) {
    return std::fabs(v) <= std::numeric_limits<float>::max();
}

// Leading blanks removed (tabs kept), and false for a line that then starts with a tab, "," or ";".
bool StartDataLine(const std::string& line, std::string& rest) {
    const auto first = line.find_first_not_of(' ');
    rest = first == std::string::npos ? std::string() : line.substr(first);
    return rest.empty() || (rest[0] != '\t' && rest[0] != ',' && rest[0] != ';');
}

} // namespace

void ToDotDecimal(std::string& S) {
    if (DecimalSeparator == ',') std::replace(S.begin(), S.end(), ',', '.');
}

void ToLocalDecimal(std::string& S) {
    if (DecimalSeparator == ',') std::replace(S.begin(), S.end(), '.', ',');
}

void FloatToStrDot(std::string& S, double X) {
    S = GeneralText(X, 15, 0);
    ToDotDecimal(S);
}

void FloatToStrFDot(FloatFormat Format, int Precision, int Digits, std::string& S, double X) {
    switch (Format) {
    case FloatFormat::General:
        S = GeneralText(X, Precision, Digits);
        break;
    case FloatFormat::Exponent:
        S = ExponentFormatText(X, Precision, Digits);
        break;
    case FloatFormat::Fixed:
        S = FixedText(X, Precision, Digits);
        break;
    }
    ToDotDecimal(S);
}

void FloatToStrFixedDot(int Digits, std::string& S, double X) {
    S = FixedText(X, 8, Digits);
    ToDotDecimal(S);
}

void FloatToStrTrimmed(int Digits, std::string& S, double X) {
    S = FixedText(X, 8, Digits);
    // Exponent text (values beyond the 8-digit budget) keeps its zeros: "1.5E10" is not "1.5E1".
    if (S.find(DecimalSeparator) != std::string::npos && S.find('E') == std::string::npos) {
        while (!S.empty() && S.back() == '0') S.pop_back();
        if (!S.empty() && S.back() == DecimalSeparator) S.pop_back();
        if (S.empty() || S == "-") S = "0";
    }
    ToDotDecimal(S);
}

void FormatSI(int Digits, std::string& S, double X) {
    const double v = std::fabs(X);
    if (!std::isfinite(v) || v <= 1e-15) {
        S = "0";
        return;
    }
    Digits = Clamp(Digits, 1, 18);
    int p = 0;
    while (p < kPrefixCount - 1 && v < kPrefixes[p].from) ++p;

    // The prefix is decided on the rounded value: a mantissa that rounds to 1000 moves one prefix up.
    // The number gets as many of the asked digits as fit in the width, rounded, never cut.
    std::string text;
    while (text.empty()) {
        if (p < 0) { // 1e12 and above: no prefix left
            text = GeneralText(v, Digits, 0);
            p = -1;
            break;
        }
        const double m = ScaleDown(v, kPrefixes[p].exponent);
        bool carried = false;
        for (int d = Digits; d >= 1; --d) {
            Decimal dec = ToDecimal(m);
            RoundDigits(dec, d);
            if (dec.exponent >= 4) {
                carried = true;
                break;
            }
            const std::string t =
                PlainText(dec, std::max(0, static_cast<int>(dec.digits.size()) - dec.exponent));
            if (t.size() <= kSIWidth || d == 1) {
                text = t;
                break;
            }
        }
        if (carried) --p;
    }
    S = (X < 0 ? "-" : "") + text + (p >= 0 ? kPrefixes[p].letter : "");
    ToDotDecimal(S);
}

void FormatSI4(std::string& S, double X) {
    FormatSI(4, S, X);
}

bool ParseTwoFloats(const std::string& Line, float& A, float& B) {
    std::string rest;
    double a = 0, b = 0;
    if (!StartDataLine(Line, rest) || !NextNumber(rest, a) || !NextNumber(rest, b)) return false;
    if (!FitsSingle(a) || !FitsSingle(b)) return false;
    A = static_cast<float>(a);
    B = static_cast<float>(b);
    return true;
}

bool ParseFloatPair3(const std::string& Line, float& A, float& B, float& C) {
    std::string rest;
    double a = 0, b = 0, c = 0;
    if (!StartDataLine(Line, rest) || !NextNumber(rest, a) || !NextNumber(rest, b)) return false;
    if (!FitsSingle(a) || !FitsSingle(b)) return false;
    // A third column is optional: text that is not a number there (a comment) leaves C at 0.
    if (rest.empty() || !NextNumber(rest, c) || !FitsSingle(c)) c = 0.0;
    A = static_cast<float>(a);
    B = static_cast<float>(b);
    C = static_cast<float>(c);
    return true;
}

bool ParseFirstFloat(const std::string& Line, double& A) {
    std::string rest;
    double a = 0;
    if (!StartDataLine(Line, rest) || !NextNumber(rest, a)) return false;
    A = a;
    return true;
}

} // namespace kel
