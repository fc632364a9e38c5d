#pragma once
// The microphone calibration file (".kvm"): an optional quoted header line that may give the
// sensitivity in dB, then lines of frequency and level. Reading and checking only; what the
// calibration does with the points is the engine's.

#include "dsp/DataArray.h"

#include <string>

namespace kel {

// The calibration points of a file (frequencies strictly increasing, the first above 0).
struct MicCalPoints {
    DataArray Freqs; // Hz
    DataArray DB;
};

// What a read found.
enum class MicCalFileStatus {
    Ok,
    Unreadable, // missing, not a regular file, or not readable
    Malformed,  // breaks the grammar, or far too large to be a calibration
};

// The plausible range of a calibration: levels and the header's sensitivity within +-MicCalMaxDB,
// frequencies within MicCalMinFreq .. MicCalMaxFreq. A file outside it is damaged or not a
// calibration, and taking it would scale every measurement by orders of magnitude.
inline constexpr double MicCalMaxDB = 100.0;
inline constexpr double MicCalMinFreq = 0.1;      // Hz
inline constexpr double MicCalMaxFreq = 200000.0; // Hz

// The content of a file that read Ok.
struct MicCalFile {
    MicCalPoints Points;
    bool HasHeader = false;       // line 1 begins with a quote
    bool HeaderHasNumber = false; // the header has "DB" with a number before it
    double HeaderValue = 0.0;     // that number (dB)
    std::string Why;              // why a read was not Ok, for the user ("line 3: ...")
};

// Reads and checks a calibration file. Lines end in LF, CR LF or CR and are compared in upper case
// without surrounding blanks; a data line begins with a digit or "." and holds two numbers of single
// precision (other lines are skipped). Numbers use "."; a line or header written with decimal
// commas ("16,0;-1,25", "-28,4dB") is refused rather than read as other numbers, and so is a value
// outside the plausible range above. out is filled only as far as the read got; use it only when the
// result is Ok.
MicCalFileStatus ReadMicCalFile(const std::string& path, MicCalFile& out);

// True when the file name (without folder) is empty or begins with a digit from 4 to 9: the header's
// sensitivity is then 18 dB lower.
bool IsCalFileOffset18(const std::string& path);

// The serial number from a file name: the name without folder and extension; when that ends with
// "_", the part before its first "_".
std::string MicSerialFromFileName(const std::string& path);

} // namespace kel
