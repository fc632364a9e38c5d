#pragma once
// The frequency-response text file: one point per data line (frequency in Hz, magnitude in dB, phase in
// degrees), any other line is text. It is the curve exchange format of the whole program, read by
// several commands with slightly different rules (the dialects below) and written in two forms.
//
// All readers take the file whole and either deliver every point or nothing: a failed read leaves the
// arrays empty. Numbers are read and written with "." as the decimal point whatever the locale; a
// line whose numbers use decimal commas ("1000,5<TAB>-3,2") is refused rather than read as other
// numbers, and a number that reads as infinite or not-a-number fails the file.

#include "dsp/DataArray.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kel {

// Raised when a file cannot be opened at all (missing, a folder, no permission); callers decide whether
// that is fatal.
class FileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rule sets of the commands that read frequency-response text. Common to all: lines end in CR LF,
// LF or CR; each line is trimmed of blanks and tabs and turned into capitals before it is judged; a
// data line is at most 60 characters; numbers pass through 32-bit floats; a line that starts with
// neither a digit nor "." nor, where said, a sign is text or a comment ("* taken at 96000 Hz") and is
// skipped; a point at 0 Hz or below is left out (its line is kept in ZeroHzLine) and still counts as
// the previous frequency for the order checks.
enum class FrdDialect {
    // The general reader (LoadFRDFile): at least one line; two or three numbers (phase 0 when absent);
    // a frequency equal to the previous data line's fails; other order is kept.
    FrdFile,
    // An overlay curve, wherever it is read: added, named in a curve list, read again by every
    // recomputation, or taken as a reference curve. One rule for all of them, so that a file taken once
    // never fails later: at least two lines; a frequency not above the previous one fails (a repeat
    // too); at least two points remain; the first line, when it is text, is the curve's note.
    AddedCurve,
    // The file read straight into the average curve: at least two lines; a line that starts with a
    // sign is data too; two numbers (a phase column is ignored); frequencies must rise strictly; at
    // least one point.
    AverageCurve,
};

struct FrdCurve {
    DataArray Freq, Mag, Phase;     // equal lengths; Phase empty for AverageCurve
    std::string FirstLine;          // the file's first line as it stands
    std::string SecondLine;         // the second line, empty for a one-line file
    std::string Note;               // AddedCurve: the first line when it is text, untrimmed
    std::vector<std::size_t> Lines; // the line (from 1) each point was read from
    std::size_t ZeroHzLine = 0;     // the line (from 1) of the first point at 0 Hz or below left out
};

// The text of the box that tells of a file taken with a point at 0 Hz or below left out: "file loaded
// -- ", the file's name without folder and extension, and the line on a line of its own. Empty when
// ZeroHzLine is 0.
std::string CurveLoadNoteText(const std::string& FileName, std::size_t ZeroHzLine);

// The text of the box for a curve file that does not load: the message, " -- " and the file's name
// without folder and extension, then the reader's reason on a line of its own (none when Why is empty).
std::string CurveLoadErrorText(const std::string& FileName, const std::string& Why,
                               const char* Message = "file load error!");

// Parses the whole text of a file. On failure Curve is empty and Why says which line broke which rule.
bool ParseFrdText(const std::string& Text, FrdDialect Dialect, FrdCurve& Curve, std::string& Why);
// Reads and parses FileName; a file that cannot be read fails with the reason in Why.
bool ReadFrdCurve(const std::string& FileName, FrdDialect Dialect, FrdCurve& Curve, std::string& Why);

// The general reader. FirstLine and SecondLine get the file's first two lines as they stand. On a
// failure the message CurveLoadErrorText (the file's name and the reason) is reported, all three
// arrays and both lines are emptied and the result is False; an empty file fails the same way. A file
// that cannot be opened (missing, a folder) is reported the same way and then throws FileOpenError.
bool LoadFRDFile(DataArray& Freq, DataArray& Mag, DataArray& Phase, const std::string& FileName,
                 std::string& FirstLine, std::string& SecondLine);

// True when a curve can be used as a curve: at least two points, frequencies strictly rising. The
// general reader accepts a file of header lines only, or frequencies in any order; whatever splines or
// walks a curve needs this.
bool IsUsableCurve(const DataArray& Freq);

// The loader for readers that use the curve as a curve (targets, references, averages, tails): as
// LoadFRDFile, but a file with fewer than two points (with the overlay reader's reason, a point at 0 Hz
// named) or with frequencies that do not rise fails with the same message, and a file that cannot be
// opened fails without throwing. A file taken with a point at 0 Hz or below left out is reported with
// CurveLoadNoteText.
bool LoadFRDCurve(DataArray& Freq, DataArray& Mag, DataArray& Phase, const std::string& FileName,
                  std::string& FirstLine, std::string& SecondLine);

// Puts the points of a curve read from a file in ascending order of Freq (equal frequencies keep their
// order), for the interpolators, which need ascending abscissas. Mag and Phase move with their
// frequencies; an array shorter than Freq is left as it is.
void SortCurvePoints(DataArray& Freq, DataArray& Mag, DataArray& Phase);

// Points of a curve at or above this frequency end a saved file: the first such point is the last one
// written.
inline constexpr double FrdSaveCutFreq = 40000.0;

// Writes the curve's own points: the Header lines unchanged, then "f<TAB>m<TAB>p" per point (at most
// 5, 2 and 2 decimals, trailing zeros removed) up to and including the first point at or above
// FrdSaveCutFreq. An empty Phase is first filled with zeros to the length of Mag (the caller's array
// changes). Nothing is written and False returned when FileName is empty, Freq and Mag differ in
// length, or Phase is neither empty nor as long as Mag; also when the write fails (the old file then
// stays as it was).
bool SaveFRDFile(const DataArray& Freq, const DataArray& Mag, DataArray& Phase, const std::string& FileName,
                 const std::vector<std::string>& Header = {});

// Data lines as the writers put them: "f<TAB>m<TAB>p" (at most 5, 2 and PhaseDecimals decimals, trailing
// zeros removed; "0" for a point without phase), up to and including the first point at or above
// FrdSaveCutFreq.
std::vector<std::string> FRDDataLines(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase,
                                      int PhaseDecimals);

// The lines SaveFRDFile writes (Phase as given; an empty Phase writes 0). Empty on invalid input.
std::vector<std::string> FRDFileLines(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase,
                                      const std::vector<std::string>& Header = {});

// Writes the curve resampled onto a display grid: the curve's first frequency, every point of Grid
// strictly between the first and last frequency (Grid's own last point never), and the last frequency.
// Magnitude and phase are splined on the log-frequency axis; the phase is unwrapped first and folded
// into -180..180 degrees afterwards, so that a wrap between two points does not put false values on the
// grid. Header lines get the prefix "\"| " unless RawHeader is set. Data lines as SaveFRDFile with at
// most 5, 2 and 1 decimals and the same cut at FrdSaveCutFreq. Nothing is written and False returned
// for fewer than 3 points, arrays of different lengths, an empty FileName or a failed write.
bool SaveFRDFileOnGrid(const DataArray& Freq, const DataArray& Mag, const DataArray& Phase,
                       const std::vector<std::string>& Header, const std::string& FileName,
                       const DataArray& Grid, bool RawHeader);
std::vector<std::string> FRDFileOnGridLines(const DataArray& Freq, const DataArray& Mag,
                                            const DataArray& Phase, const std::vector<std::string>& Header,
                                            const DataArray& Grid, bool RawHeader);

// The plain-array core of copying a chart series into two arrays: X and Y get the series' point count
// (the shorter of SeriesX and SeriesY) and its values in point order.
void SeriesToArrays(DataArray& X, DataArray& Y, const DataArray& SeriesX, const DataArray& SeriesY);

} // namespace kel
