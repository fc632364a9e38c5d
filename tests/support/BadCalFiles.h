#pragma once
// Calibration files that must be refused as a whole: each would otherwise be half-read (decimal
// commas taken as column separators) or scale every measurement by orders of magnitude. A good
// third-octave file is the base of most of them, so each case differs from a loadable file in one
// place only.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kel::test {

// A good 32-band third-octave calibration (16 Hz .. 20 kHz) with the given header and line end;
// line `bad` (0-based band) carries `badLevel` instead of its level when given.
inline std::string ThirdOctaveKvm(const std::string& header = "\"Sens Factor = -28.4dB, SERNO: 1234567\"",
                                  const std::string& eol = "\r\n", int bad = -1,
                                  const std::string& badLevel = "") {
    static const char* bands[] = {"16",   "20",   "25",   "31.5", "40",    "50",    "63",    "80",
                                  "100",  "125",  "160",  "200",  "250",   "315",   "400",   "500",
                                  "630",  "800",  "1000", "1250", "1600",  "2000",  "2500",  "3150",
                                  "4000", "5000", "6300", "8000", "10000", "12500", "16000", "20000"};
    std::string s = header + eol;
    for (int i = 0; i < 32; ++i) {
        // -1.25 dB rising by 0.05 dB a band, written digit by digit: no locale can put a comma in.
        const int h = -125 + 5 * i;
        const std::string hundredths = std::to_string(100 + std::abs(h) % 100).substr(1);
        const std::string level =
            i == bad ? badLevel : (h < 0 ? "-" : "") + std::to_string(std::abs(h) / 100) + "." + hundredths;
        s += std::string(bands[i]) + "\t" + level + eol;
    }
    return s;
}

// The same file written with decimal commas and ";" between the columns ("31,5;-1,10").
inline std::string ThirdOctaveKvmDecimalComma(const std::string& header) {
    std::string s = ThirdOctaveKvm(header);
    std::string out;
    bool inData = false;
    for (char c : s) {
        if (c == '\n') inData = true;
        if (inData && c == '.') c = ',';
        if (inData && c == '\t') c = ';';
        out += c;
    }
    return out;
}

struct BadCalFile {
    const char* what;
    std::string text;
    const char* why; // a part of the reader's reason
};

inline std::vector<BadCalFile> BadCalFiles() {
    std::string fractional = "\"Sens Factor = -3.2dB\"\r\n";
    for (int k = 0; k < 60; ++k) {
        // Sixth-octave frequencies with three decimals, written with a comma.
        const long milli = std::lround(20000.0 * std::pow(2.0, k / 6.0));
        fractional += std::to_string(milli / 1000) + "," + std::to_string(1000 + milli % 1000).substr(1) +
                      "\t0," + std::to_string(k % 10) + "\r\n";
    }
    std::string longNumber(400, '7');
    return {
        {"decimal commas, header too",
         ThirdOctaveKvmDecimalComma("\"Sens Factor = -28,4dB, SERNO: 1234567\""), "decimal comma"},
        {"decimal commas, header with a point", ThirdOctaveKvmDecimalComma("\"Sens Factor = -28.4dB\""),
         "line 2: decimal commas"},
        {"decimal commas, fractional frequencies", fractional, "line 2: decimal commas"},
        {"a level of 300 dB", ThirdOctaveKvm("\"Sens Factor = -28.4dB\"", "\r\n", 10, "300"),
         "line 12: level 300 dB"},
        {"a level of 1e6 dB", ThirdOctaveKvm("\"Sens Factor = -28.4dB\"", "\r\n", 10, "1e6"),
         "outside -100 .. 100 dB"},
        {"a level of 3e38 dB", ThirdOctaveKvm("\"Sens Factor = -28.4dB\"", "\r\n", 10, "3e38"),
         "outside -100 .. 100 dB"},
        {"a header of 1e308dB", ThirdOctaveKvm("\"Sens Factor = 1e308dB\""),
         "line 1: the header's sensitivity \"1e308dB\""},
        {"a header of 1e1dB", ThirdOctaveKvm("\"Sens Factor = 1e1dB, SERNO: 1\""),
         "line 1: the header's sensitivity \"1e1dB\" is written with an exponent"},
        {"a header of 400 digits", ThirdOctaveKvm("\"Sens Factor = " + longNumber + "dB\""),
         "line 1: the header's sensitivity"},
        {"a header of -120 dB", ThirdOctaveKvm("\"Sens Factor = -120dB\""),
         "line 1: the header's sensitivity \"-120dB\" is outside -100 .. 100 dB"},
        {"a frequency of 1 MHz", ThirdOctaveKvm() + "1000000\t0\r\n", "line 34: frequency"},
        {"a frequency of 0.01 Hz", "\"x\"\r\n0.01\t0\r\n1000\t0\r\n", "line 2: frequency"},
    };
}

} // namespace kel::test
