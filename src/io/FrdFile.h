#pragma once
// The frequency-response text file: one point per data line (frequency in Hz, magnitude in dB, phase in
// degrees), any other line is text. The reader is lenient about order and strict about line form.

#include "dsp/DataArray.h"

#include <stdexcept>
#include <string>

namespace kel {

// Raised when a file cannot be opened at all (missing, no permission); callers decide whether that is
// fatal.
class FileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads FileName. FirstLine and SecondLine get the file's first two lines as they stand (SecondLine
// empty for a one-line file). Each line is trimmed of blanks and tabs and turned into capitals; a line
// that then starts with a digit or "." is a data line: at most 60 characters, two or three numbers
// (ParseFloatPair3; phase 0 when absent), read as 32-bit floats. A frequency equal to the previous data
// line's fails; frequencies of 0 or below are not stored; order is otherwise kept as read.
// On failure the message "file load error! -- <name without folder and extension>" is reported, Freq
// and Mag are emptied (Phase keeps what was read) and the result is False; an empty file fails the same
// way. A file that cannot be opened is reported the same way and then throws FileOpenError.
bool LoadFRDFile(DataArray& Freq, DataArray& Mag, DataArray& Phase, const std::string& FileName,
                 std::string& FirstLine, std::string& SecondLine);

// Puts the points of a curve read from a file in ascending order of Freq (equal frequencies keep their
// order), for the interpolators, which need ascending abscissas. Mag and Phase move with their
// frequencies; an array shorter than Freq is left as it is.
void SortCurvePoints(DataArray& Freq, DataArray& Mag, DataArray& Phase);

} // namespace kel
