#pragma once
// The speaker compression test's file set: one frequency-response text file per drive level, named
// "<base>_<NNN>_.frd" (NNN the member number with three digits, more when it needs them) in one folder.
// Each member starts with "! <level dB>", then an optional header line "! <drive Vrms> <lo> <hi>" (band
// edges in Hz, "-1 -1" for a full-band run), then "f<TAB>mag<TAB>phase" lines.
//
// In memory a set (CompressionSet) is a TDAArray: [0] the frequency axis shared by all members, [1] the
// numbers of the members ([1][0] the drive reference, [1][n] the level of member n), and [2n], [2n+1]
// magnitude (dB) and phase (degrees) of member n, for n = 1, 2, ...
//
// No Qt; the reader returns its message instead of showing it. Numbers are written with ".".

#include "dsp/DataArray.h"

#include <string>
#include <vector>

namespace kel {

// The set's messages.
inline constexpr const char* ComprTooFewFilesText =
    "There need to be at least two files in the set with the same base name!";
inline constexpr const char* ComprPointCountText =
    "The number of frequency points in all files must be the same!";
inline constexpr const char* ComprPointsDifferText = "The frequency points in all files must be the same!";
inline constexpr const char* ComprUnderscoreText =
    "An underscore is not allowed in the File name base!  Try again.";
inline constexpr const char* ComprBadCharacterText =
    "Path separators and wildcards (/ \\ * ? [ ]) are not allowed in the File name base!  Try again.";
// What a compression run can play: levels from the play level's lowest to full scale, rising from
// member to member, and a drive reference no larger than the power set-up's largest (10000 W into
// 8 ohms). A set beyond these was not measured by the program and is refused.
inline constexpr double ComprLowestLevelDB = -100.0;
inline constexpr double ComprHighestLevelDB = 0.0;
inline constexpr double ComprMaxDriveVrms = 282.85;
inline constexpr const char* ComprLevelRangeText =
    "A level of the set lies beyond what can be played (-100 to 0 dB)!";
inline constexpr const char* ComprLevelsRiseText = "The levels of the set must rise from file to file!";
inline constexpr const char* ComprDriveRangeText =
    "The drive reference lies beyond what can be played (at most 282.8 Vrms)!";
// A drive reference that reads as a number no double holds: not-a-number, infinite, or beyond the
// range of a double either way ("1e400", "1e-400").
inline constexpr const char* ComprDriveNumberText =
    "The drive reference is not a number the program can use!";
// The level-compression map needs this many levels (members); a set with fewer can show nothing.
inline constexpr int ComprMapMinLevels = 3;
inline constexpr const char* ComprTooFewLevelsText =
    "No compression map: the set must hold at least three levels (files).";
// The levels (members) of a set in memory.
inline int CompressionSetLevels(const TDAArray& Set) {
    return Set.size() < 2 ? 0 : static_cast<int>(Set.size()) / 2 - 1;
}
// "Could not save the compression test files to <folder>"
std::string ComprSaveFailedText(const std::string& Folder);

// Why a base name cannot name a set: empty when it can (an empty name is left to the caller). "_" would
// make one set's members look like another's; separators and wildcards would reach other folders or
// files.
std::string ComprBaseNameProblem(const std::string& Base);

// "<prefix><NNN>_.frd" for member n (1-based); the prefix ends with "_".
std::string CompressionMemberName(const std::string& Prefix, int N);
// The member number when FileName (without folder) is "<Base>_<digits>_.frd" (extension in any case),
// else -1.
int CompressionMemberNumber(const std::string& FileName, const std::string& Base);
// The members of the set Base in Folder (full names), in the order of their numbers.
std::vector<std::string> ListCompressionSetFiles(const std::string& Folder, const std::string& Base);
// Removes the members of the set Base from Folder and nothing else; returns how many went.
int DeleteCompressionSetFiles(const std::string& Folder, const std::string& Base);

// Writes every member of Set as "<Prefix><NNN>_.frd" with the header line (none when empty). False
// when the set has no member, the prefix is empty or names no base, an axis and a member differ in
// length, or fewer than 3 frequencies lie below 40000 Hz before the first at or above it; also when a
// file cannot be written, in which case no member of the new set is left on disk. Members of an older
// set of the same base with higher numbers are removed, so a set never mixes two runs.
bool SaveCompressionFileSet(const TDAArray& Set, const std::string& Prefix, const std::string& Header);

// The set's header line: "! " + drive Vrms, then " -1 -1" for a full-band run or the band edges
// (each with up to 8 decimals).
std::string CompressionHeaderLine(double DriveVrms, bool FullBand, double Low, double High);

// A set read back, with what its header said.
struct CompressionFileSet {
    TDAArray Set;
    std::string BaseName;
    double PowerRef = -1.0;   // the drive reference at the last member's level; -1: none
    bool PlotVsDrive = false; // the header named a drive reference
    bool FullBand = true;
    double BandLow = 0.0, BandHigh = 0.0;
    int FilterRate = 48000; // 96000 when the axis ends above 25000 Hz
};

// Reads the whole set that FileName is a member of into Out. On failure Out is left as it was and
// Message holds the words for the user: the rule broken, then the file and line that broke it, with the
// values as the file writes them. A header line whose numbers cannot be read counts as no drive
// reference (never the reference of a set read before), and so does a negative one. Members without a
// data point, levels that do not rise or lie beyond what can be played, and a drive reference that
// reads as a number but is none a double holds, or is beyond what can be played, are refused; the
// reference kept is the number checked.
bool LoadCompressionFileSet(const std::string& FileName, CompressionFileSet& Out, std::string& Message);

// One member as read from disk: its full name and its whole text.
struct CompressionMemberText {
    std::string Name;
    std::string Text;
};
// The set logic of LoadCompressionFileSet on members already read, in the order of their numbers.
bool ParseCompressionFileSet(const std::string& Base, const std::vector<CompressionMemberText>& Members,
                             CompressionFileSet& Out, std::string& Message);

} // namespace kel
