#pragma once
// The factory calibration station's rules: its folders, serial numbers, the partial files of a
// microphone in work, the shape check of a unit under test against the reference microphone, the
// joined HF/LF curve, the sensitivity verdict and the finished ".kvm" file. Plain functions on the
// window thread; the station window (windows/CalStationWindow.h) asks the questions and shows the
// results. File formats are in io/CalStationFiles.h.

#include "dsp/DataArray.h"
#include "dsp/RateConfig.h"
#include "io/CalStationFiles.h"

#include <functional>
#include <string>
#include <vector>

namespace kel {

// ---- Folders -----------------------------------------------------------------------------------
inline constexpr const char* DefaultWorkingFolderName = "WorkingFolder";
inline constexpr const char* DefaultOutputFolderName = "Completed_KVM_files";

// Makes sure both folders of the settings exist. A stored folder that is empty or missing is replaced
// by its default in the public data folder (created when needed), so no station file is ever written
// at a filesystem root. Returns true when a setting changed (the caller writes it back). A folder that
// cannot be made leaves the setting empty; station writes are then refused.
bool ResolveStationFolders(const std::string& publicFolder, StationSettings& s);
// True when the two names denote the same folder (trailing separators and links resolved).
bool SameFolder(const std::string& a, const std::string& b);

// ---- Serial numbers ----------------------------------------------------------------------------
enum class SerialCheck {
    Valid,         // exactly 7 digits
    ValidNoLookup, // letters and digits, but not 7 digits: accepted with the web-lookup warning
    Invalid,       // empty or with other characters: refused before any file is looked at
};
SerialCheck CheckSerial(const std::string& serial);

inline constexpr const char* SerialLookupWarning =
    "WARNING! ONLY Serial Numbers of exactly\r\n7 numerical digits can be used for web lookup!\r\nDo not use "
    "that serial number for production microphones!";
inline constexpr const char* SerialInvalidMessage = "that is not a VALID Serial Number!";

// The ".kvp" files of a (valid) serial in the folder: names serial + "_" + anything + ".kvp", sorted.
// An invalid serial finds nothing.
std::vector<std::string> FindPartialFiles(const std::string& folder, const std::string& serial);

// ---- Partial files -----------------------------------------------------------------------------
// Moves a file to workingFolder/Backups (made when missing). A backup of that name is never replaced:
// the file then gets the next free name (stem + "_2_", "_3_", ... + extension).
bool MoveToBackups(const std::string& workingFolder, const std::string& path);

// "empty folder": every file of the working folder moved into its Backups folder. Failed lists the
// names that could not be moved; false when the Backups folder cannot be made.
bool EmptyWorkingFolder(const std::string& workingFolder, std::vector<std::string>& failed);

// The partial file of the unit in work.
struct StationPartial {
    std::string WorkingFolder;
    std::string CurrentPartialFile;
    std::string CombinedHeader;
};

// Stores the parts given (non-empty hf: H, non-empty lf: L, non-empty header: S) in the unit's partial
// file, keeping the parts of the old file (empty oldPath: the current one) that are not given now. Old
// parts on other frequencies are resampled onto the new ones; a part that cannot be resampled (too few
// points, or the new axis reaches far beyond it), or an old file that cannot be read, is refused with a
// message in why and nothing changes. The file is written atomically under the name of the united
// flags; an old file of another name, and another file already under the new name, go to Backups.
// newPath gets the name written.
bool SavePartialFile(StationPartial& st, const std::string& serial, std::string oldPath,
                     const DataArray& freqs, const DataArray& hf, const DataArray& lf,
                     const std::string& header, std::string& newPath, std::string& why);

// Joins two partial files of one unit: HF from a when it has one, else from b; LF likewise; the header
// from a when it has S, else from b; the frequencies of b (a's parts resampled onto them), or a's when b
// holds the sensitivity alone. The result, named from a's folder and serial and the united flags,
// becomes the current file; the old files of other names go to Backups (toBackup) or are deleted, and a
// third file under the result's name goes to Backups. Nothing happens when either cannot be read.
bool CombinePartials(StationPartial& st, const std::string& a, const std::string& b, bool toBackup,
                     std::string& newPath, std::string& why);

// The questions of continuing a unit's calibration; unset answers are No.
struct PartialScanQuestions {
    std::function<bool(const std::string& otherName)> Combine;     // "Combine with selected data?"
    std::function<bool(const std::string& otherName)> DeleteOther; // "Delete the other file?"
    std::function<void(const std::string& text)> Report;           // "<name> moved to backup", errors
};

// Continues the calibration in `chosen`: it becomes the current file, then every other ".kvp" of its
// serial in its folder is visited (the last found first). A file whose flags cannot be read goes to
// Backups; for each valid one the operator combines it with the current file (the scan then starts
// again with the result), moves it to Backups, or leaves it. The chosen file itself is never moved.
// False when the chosen name holds no valid serial.
bool ContinuePartial(StationPartial& st, const std::string& chosen, const PartialScanQuestions& q,
                     std::string& serial);

// ---- Shape check -------------------------------------------------------------------------------
// The limits of the unit's response relative to the reference, on their own frequencies.
void ShapeLimitTable(DataArray& freqs, DataArray& upper, DataArray& lower);
// The limits resampled onto the reference's frequencies.
void ShapeLimitsOn(const DataArray& freqs, DataArray& upper, DataArray& lower);

struct ShapeResult {
    bool Pass = false;
    bool AxisMismatch = false; // live curve and reference do not share the axis: take a new reference
    DataArray UUT;             // the unit's curve, 0 dB at the reference point (empty on a mismatch)
};
inline constexpr const char* ShapePassText = "Shape:  PASS";
inline constexpr const char* ShapeFailText = "Shape: --fail--";
inline constexpr const char* NewReferenceText = "take a new reference";

// The unit's curve (live - reference + reference microphone's calibration on the reference's axis),
// shifted to 0 dB at the first point at or above 1000 Hz (HF) or 100 Hz (LF), and the verdict: every
// point from 1000 Hz to 20000 x rateFactor Hz (HF) or from 5 to 300 Hz (LF) within the limits, both
// bounds inclusive. Without limits, or when the arrays differ in length or frequency, the check fails.
ShapeResult CheckUutShape(bool hf, int rateFactor, const DataArray& liveFreqs, const DataArray& liveDB,
                          const DataArray& refFreqs, const DataArray& refDB, const DataArray& refMicCalOnRef,
                          const DataArray& upper, const DataArray& lower);

// A curve whose capture overdrove the input is clipped: it is no pass, and neither a reference nor a
// unit's part is taken from it.
inline constexpr const char* OverdriveVerdictText = "INPUT OVERDRIVE! turn down the volume!";
inline constexpr const char* OverdriveRefusalText =
    "INPUT OVERDRIVE!\r\nThis curve was captured with the input overdriven and is not taken.\r\nturn down "
    "the volume! and wait for a new curve.";

// ---- Reference curves --------------------------------------------------------------------------
// A reference serves only at the sample rate it was taken at: the live curve's points follow the rate
// (at 96000 Hz they reach 40 kHz, at 48000 Hz 20 kHz). A saved reference names its rate in its first
// line; a file without that line is judged by its highest frequency (above 24 kHz only 96000 Hz reaches).
std::string ReferenceRateLine(int sampleRate); // "* taken at <rate> Hz"
int ReferenceRate(const std::string& firstLine, const DataArray& freqs);
// Empty when the reference fits the rate in use, else the refusal naming both rates.
std::string ReferenceRateRefusal(bool hf, int takenAt, int rateNow);

// ---- Joined curve ------------------------------------------------------------------------------
struct CombinedCurve {
    bool Ok = false;
    bool Gap = false; // the edges left a gap bridged with the slope
    int iL = -1, iH = -1;
    DataArray DB;       // the joined curve, 0 dB just below the first frequency above 1000 Hz
    DataArray HFUnused; // the HF part below iH with the same shifts (for the operator)
    DataArray LFUnused; // the LF part above iL
};
// Joins the LF curve (up to the LF edge) and the HF curve (from the HF edge) on common frequencies.
// Fails (Ok false, why set) when the arrays differ in length or an edge leaves nothing to join.
CombinedCurve BuildCombinedCurve(const DataArray& freqs, const DataArray& hf, const DataArray& lf,
                                 double lfEdge, double hfEdge, double lfSlope, std::string& why);

inline constexpr const char* DefaultLFFileName = "LFdef.fkv";
inline constexpr const char* DefaultLFMissing = "the LFdef.fkv file is missing.";

// ---- Sensitivity -------------------------------------------------------------------------------
inline constexpr double SensLimitLow = -7.0;
inline constexpr double SensLimitHigh = 4.0;
struct SensVerdict {
    double ShownLevel = 0.0; // level + offset
    double Sens = 0.0;       // SensResult
    bool Pass = false;
};
// d = 18 dB for serials beginning with 4 to 9 or at 96000 Hz; Sens = stationSens - (refLevel - level) + d.
SensVerdict SensitivityVerdict(double level, double stationSensFactor, double refLevel,
                               const std::string& serial, int sampleRate);
// "Sens Factor = <sens, 2 decimals> dB"
std::string SensFactorText(double sens);
// The partial file's S line: "\"Sens Factor = <sens, 3 decimals>dB, SERNO: <serial>\"".
std::string SensLine(double sens, const std::string& serial);

// ---- The finished file -------------------------------------------------------------------------
// The minimum phase (degrees) of the joined curve on its own frequencies: the levels on a bin axis of
// 96000 / BlockLength Hz, continued below 5 Hz with their slope and above 23 kHz x RateFactor flat, then
// with a gentle roll-off.
// False when the transform cannot run or the curve is unusable.
bool CombinedMinimumPhase(const DataArray& freqs, const DataArray& db, const RateConfig& rc,
                          DataArray& phaseDeg);

// outputFolder/serial.kvm
std::string KvmFilePath(const std::string& outputFolder, const std::string& serial);

// Writes outputFolder/serial.kvm atomically. A finished calibration of that name is replaced only when
// `replace` (asked with its path) says yes, and is first copied to outputFolder/Backups under a name no
// earlier backup has. False with the reason in why, or with why empty when the old file was kept at the
// operator's word; a failed write leaves the old file as it was and adds no backup.
bool GenerateKvmFile(const std::string& outputFolder, const std::string& serial, const std::string& header,
                     const DataArray& freqs, const DataArray& db, const RateConfig& rc,
                     const std::function<bool(const std::string& existing)>& replace, std::string& path,
                     std::string& why);

} // namespace kel
