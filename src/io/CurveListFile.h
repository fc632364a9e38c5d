#pragma once
// The curve list (".fil"): the set of overlay curves with their display settings, by the paths of the
// curves' own files. Written in version 5; versions 1 to 5 are read.
//
// Version 5 as written (CR LF line ends, numbers with "." and no blanks):
//   *v5 <the list's own full path>
//   then per curve: <curve file path>
//                   <colour, the stored blue-green-red value as a signed decimal integer>
//                   1 or 0 (shown)
//                   offset dB;angle deg;lower Hz;upper Hz;phase shown 1/0;delay s;inverted 1/0

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

struct CurveListEntry {
    std::string Path;         // as stored in the list (trimmed)
    std::string ResolvedPath; // where the file is now (see ReadCurveListFile); empty when not found
    std::int32_t Color = 0;   // blue-green-red, negatives are system colours; kept as stored
    bool Shown = true;
    double Offset = 0.0; // dB
    double Angle = 0.0;  // degrees
    double MinFreq = 1.0;
    double MaxFreq = 40000.0; // MaxCurveFreq
    bool ShowPhase = false;
    double Delay = 0.0; // seconds
    bool Inverted = false;
};

struct CurveList {
    int Version = 0;        // as read from the first line; 6 and above are read as 5
    std::string StoredBase; // the list's own path when it was written (empty when the version has none)
    std::vector<CurveListEntry> Entries;
};

// The lines of a version 5 list for the curves in slot order.
std::vector<std::string> CurveListLines(const std::string& ListPath,
                                        const std::vector<CurveListEntry>& Entries);
// Writes them to ListPath (the old file is replaced only by a complete new one). False when the write fails.
bool SaveCurveListFile(const std::string& ListPath, const std::vector<CurveListEntry>& Entries);

// Parses the lines of a list opened from ListPath (used for versions whose stored base is the opening
// path). Entries read before a fault stay in List; the result is False with the fault in Why when the
// list has fewer than 3 lines (4 from version 2 on), an entry is cut short by the end of the file, a
// colour is not an integer, or a settings line of version 4 or 5 stops after the lower or upper
// frequency (or, in version 5, after the delay). Blank lines at the end of the file are ignored.
// Fields of a settings line that are not numbers take their defaults; so do fields the version lacks.
bool ParseCurveList(const std::vector<std::string>& Lines, const std::string& ListPath, CurveList& List,
                    std::string& Why);

// Reads the list at ListPath and resolves each entry's path: the stored path when that file exists,
// else the path moved from the stored base to where the list is now, else the file of that name beside
// the list (paths written on other systems, with "\" and drive letters, are understood).
bool ReadCurveListFile(const std::string& ListPath, CurveList& List, std::string& Why);

// Where a listed curve file is now (the resolution ReadCurveListFile applies to each entry); a
// relative Path is taken relative to the list's folder. Empty when no file is found.
void ResolveListedPath(const std::string& ListPath, const std::string& StoredBase, const std::string& Path,
                       std::string& R);

} // namespace kel
