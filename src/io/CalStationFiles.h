#pragma once
// The calibration station's files: its settings "QCRef.txt" (ini form, in the public data folder), the
// partial files ".kvp" that hold a microphone's calibration in progress, and the lines of the finished
// ".kvm" file. Formats only; the station's rules live in engine/devices/CalStation.h.

#include "dsp/DataArray.h"

#include <string>
#include <vector>

namespace kel {

inline constexpr const char* StationSettingsFileName = "QCRef.txt";

// The settings with their defaults (what a missing key or a value that does not convert reads as).
struct StationSettings {
    std::string OutputFolder;   // [OutputFolder] FolderName
    std::string WorkingFolder;  // [WorkingFolder] FolderName
    std::string RefMicFile;     // [RefMic] RefMicKvmFile
    bool UseDefaultLF = false;  // [LFcurve] UseDefault
    double HFEdge = 1300.0;     // [UsableEdges] HF, Hz
    double LFEdge = 800.0;      // [UsableEdges] LF, Hz
    int PhotoThreshold = 52;    // [PhotoTest] Threshold, dB
    double SPLRefLevel = 102.0; // [SPL] reflevel, dB SPL
};

// Reads the settings file; a missing file gives the defaults.
StationSettings ReadStationSettings(const std::string& path);
// Writes every key; false when the file could not be saved (the old file then stays as it was).
bool WriteStationSettings(const std::string& path, const StationSettings& s);

// ---- Partial files -----------------------------------------------------------------------------
// The flag bits of a partial file's name: serial + "_" + "H"/"-" + "L"/"-" + "S"/"-" + ".kvp".
inline constexpr int PartialHF = 1;
inline constexpr int PartialLF = 2;
inline constexpr int PartialSens = 4;
inline constexpr int PartialAll = 7;

// The flags of a partial file's name, 0..7: a path of more than 8 characters whose file name without
// extension has exactly the three flag characters after its first "_"; any other form gives 0.
int PartialFlags(const std::string& path);
// Folder + "/" + serial + "_" + the three flag characters + ".kvp".
std::string PartialFileName(const std::string& folder, const std::string& serial, int flags);
// The serial part of a partial file's name: the file name before its first "_".
std::string PartialSerial(const std::string& path);

// A partial file's content: the header (the sensitivity line, or " "), then per frequency the HF level
// and the LF level (0 where the part is absent).
struct PartialCal {
    DataArray Freqs;
    DataArray HF;
    DataArray LF;
    std::string Header = " ";
};

// Reads a partial file; false with the reason in Why when it cannot be read or its curve is unusable
// (frequencies must rise). A file of the header alone (the sensitivity taken first) reads with no
// frequencies.
bool ReadPartialFile(const std::string& path, PartialCal& out, std::string& why);
// Writes it through a temporary file and a rename: a failed write leaves an old file as it was.
bool WritePartialFile(const std::string& path, const PartialCal& p, std::string& why);

// ---- The finished calibration ------------------------------------------------------------------
// The header line, then per point "frequency level phase" (at most 4, 4 and 2 decimals, trailing zeros
// removed, blanks between). Empty when the arrays differ in length.
std::vector<std::string> KvmFileLines(const std::string& header, const DataArray& freqs, const DataArray& db,
                                      const DataArray& phaseDeg);

} // namespace kel
