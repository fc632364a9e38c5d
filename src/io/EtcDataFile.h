#pragma once
// The energy-time curve file (".eto"): the level in dB against time in milliseconds of the energy-time
// view, with the smoothing and band it was measured with.
//
//   Kelvora ETC data ver1.0
//   Smoothing = 1msec
//   <lower band limit> to <upper band limit>
//   Time[msec], dB
//   <t ms, at most 5 decimals><TAB><level dB, at most 3 decimals>     one line per point

#include "dsp/DataArray.h"

#include <string>
#include <vector>

namespace kel {

inline constexpr const char* EtcFileTitle = "Kelvora ETC data ver1.0";
inline constexpr const char* EtcFileColumns = "Time[msec], dB";

// The lines of the file. SmoothingSec is written with four significant digits and an SI prefix; the
// band texts are the two limit labels as the view shows them. One data line per point of the shorter
// of TimeMs and DB.
std::vector<std::string> EtcDataFileLines(double SmoothingSec, const std::string& LowLimitText,
                                          const std::string& HighLimitText, const DataArray& TimeMs,
                                          const DataArray& DB);
// Writes those lines (replacing the file only once they are complete); False when the arrays differ in
// length or the write fails.
bool SaveEtcDataFile(const std::string& FileName, double SmoothingSec, const std::string& LowLimitText,
                     const std::string& HighLimitText, const DataArray& TimeMs, const DataArray& DB);

// Reads the points back. The four header lines are not interpreted; every later line is trimmed, and
// one that starts as a number does (a digit, ".", "-" or "+") is a data line: two numbers (time, level;
// more columns ignored), at most 60 characters. Any other line is text and skipped. As the response
// reader, the file fails on a data line that is not two finite numbers (decimal commas among them) and
// when fewer than two points remain, with the same reasons; it also fails when it has fewer than five
// lines or starts at a time below 0. The arrays are then empty and Why says why.
bool ParseEtcDataText(const std::string& Text, DataArray& TimeMs, DataArray& DB, std::string& Why);
bool ReadEtcDataFile(const std::string& FileName, DataArray& TimeMs, DataArray& DB, std::string& Why);

} // namespace kel
