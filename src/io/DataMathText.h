#pragma once
// Number text: every number the program shows, writes to a file or reads back goes through these
// operations, so that text always uses "." as the decimal separator whatever the process locale.
// Conversion is done with std::to_chars / std::from_chars, which never consult the locale.
//
// The texts follow the long-standing float formats of the program, because they are the bytes of its
// text files: the general format keeps 15 significant digits and switches to exponent text ("1E15",
// "1.5E-7") outside 1e-4 .. 1e15; the fixed format keeps at most Precision significant digits and pads
// the remaining decimals with zeros (19998.535156 with 5 decimals -> "19998.53500"). Digits are first
// taken to 18 significant places and then rounded half away from zero.

#include <string>

namespace kel {

// The decimal separator of all number texts; never changed.
inline constexpr char DecimalSeparator = '.';

enum class FloatFormat {
    General,  // shortest text with Precision significant digits; Digits = minimum exponent digits
    Exponent, // "d.dddE+dd": Precision significant digits; Digits = minimum exponent digits (0..4)
    Fixed,    // Digits decimals (0..18); exponent text when the integer part needs more than Precision
};

// Every "," becomes "." when the decimal separator is ","; otherwise S is unchanged.
void ToDotDecimal(std::string& S);
// Every "." becomes "," when the decimal separator is ","; otherwise S is unchanged.
void ToLocalDecimal(std::string& S);

// General text of X with 15 significant digits (1/3 -> "0.333333333333333").
void FloatToStrDot(std::string& S, double X);
void FloatToStrFDot(FloatFormat Format, int Precision, int Digits, std::string& S, double X);
// Fixed text, precision 8, Digits decimals, zeros kept.
void FloatToStrFixedDot(int Digits, std::string& S, double X);
// As FloatToStrFixedDot with trailing zeros (and a bare ".") removed: 2.500 -> "2.5", 3.000 -> "3".
void FloatToStrTrimmed(int Digits, std::string& S, double X);
// Engineering text with an SI prefix letter (G, M, k, m, u, n, p, f) and Digits significant digits in
// at most 5 characters before the letter; the prefix is chosen after rounding, so 999.99 with 3 digits
// gives "1k". |X| <= 1e-15 and non-finite X give "0"; 1e12 and above give exponent text ("1.5E12").
void FormatSI(int Digits, std::string& S, double X);
void FormatSI4(std::string& S, double X);

// Parsers of text-file lines. Leading blanks are skipped; a line that then starts with a tab, "," or
// ";" is not data. Numbers are separated by a tab, blank, "," or ";", with blanks and tabs after a
// separator skipped. Outputs are written only on success.
// The first two numbers of the line (single precision).
bool ParseTwoFloats(const std::string& Line, float& A, float& B);
// Two numbers and a third when one follows (C := 0 otherwise).
bool ParseFloatPair3(const std::string& Line, float& A, float& B, float& C);
// The first number of the line.
bool ParseFirstFloat(const std::string& Line, double& A);

} // namespace kel
