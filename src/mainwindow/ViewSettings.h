#pragma once
// The main window's part of "Kelvora.ini": what the first show reads (with the limits each value is
// held to), what SaveViewSettings writes, and the defaults of the keys other windows own. No Qt here:
// the window turns these records into control states and back.
//
// The file is opened for each operation and closed again; one read or one write of several keys is
// one load of the document and at most one atomic save.

#include "io/IniFile.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

inline constexpr const char* kSettingsFileName = "Kelvora.ini";

// Typed reads over one loaded document, with the file's encodings: integers in decimal, booleans as
// integers (non-zero is true), floats with "."; a missing key or text that does not convert gives def.
class IniReader {
public:
    explicit IniReader(const IniDocument& doc) : doc_(doc) {}
    std::string String(std::string_view section, std::string_view key, std::string_view def) const;
    int Integer(std::string_view section, std::string_view key, int def) const;
    bool Bool(std::string_view section, std::string_view key, bool def) const;
    double Float(std::string_view section, std::string_view key, double def) const;

private:
    const IniDocument& doc_;
};

// --- Defaults of the keys (what a missing key or a value that does not convert reads as) ---
namespace settings_default {
inline constexpr double Trim = 0.0;
inline constexpr bool WhiteBackground = true;
inline constexpr bool Showdegree = false;
inline constexpr double AutoWinMinLength = 0.003;
inline constexpr double AutoWinHeightRatio = 0.05;
inline constexpr double AutoWinBeforePeak = 0.001;
inline constexpr bool AutoWinEnable = true;
inline constexpr int Smoothing = 5; // code; every unknown code reads as item 5 as well
inline constexpr int Start = 20;
inline constexpr int Stop = 40000;
inline constexpr int HDStopPerRateFactor = 10000;
inline constexpr double MagMax = 95.0;
inline constexpr double MagMin = 35.0;
inline constexpr bool Autoscale = true;
inline constexpr bool UsePhotoSync = false;
inline constexpr double WarningsCompression = 0.0; // days since 1899-12-30
inline constexpr double AccSens = 0.005;
inline constexpr const char* ArbUnits = "dB??";
inline constexpr double ArbSens = 0.0;
inline constexpr double MassLbs = 1.0;
inline constexpr int LastUsedMicV = 2; // what the calibration dialog always writes
} // namespace settings_default

// Limits of the automatic window dialog, applied on read so that a garbled file cannot feed
// negative or huge lengths into the analysis.
namespace autowin_limits {
inline constexpr double MinLengthLo = 0.001, MinLengthHi = 0.2;
inline constexpr double HeightRatioLo = 0.01, HeightRatioHi = 1.0;
inline constexpr double BeforePeakLo = 0.0, BeforePeakHi = 0.001;
} // namespace autowin_limits

// The three views whose axes, smoothing and autoscale box are kept.
enum class ViewSection { FR, Specan, HD };
const char* SectionName(ViewSection s);

// Smoothing box items: 0 "none", then 1/96, 1/48, 1/24, 1/12, 1/6 and 1/3 octave; item 7 is the last
// ("ERB" on the frequency-response view, "1/2 octave" or "1 octave" elsewhere). The stored code is
// the denominator of the width's fraction, except item 7: 1 in [FR], 2 in the others.
inline constexpr int kSmoothingItems = 8;
int SmoothingCodeOfItem(ViewSection s, int item);
// 0 -> 0, 96 -> 1, 48 -> 2, 24 -> 3, 12 -> 4, 6 -> 5, 3 -> 6, 1 and 2 -> 7, anything else -> 5.
int SmoothingItemOfCode(int code);

// The design-time ranges of the three charts' axes (what the controls show before the file is read;
// the MagMax limit is measured from the left axis minimum as it stands when the file is read).
struct AxisRange {
    double min = 0, max = 0;
};
struct ViewDesign {
    AxisRange bottom; // Hz
    AxisRange left;   // dB
};
ViewDesign DesignAxes(ViewSection s, int rateFactor);

// One view section as read and held to its limits.
struct ViewSectionValues {
    int smoothingItem = 5;
    double start = 20, stop = 40000; // bottom axis, Hz
    double magMin = 35, magMax = 95; // left axis, dB
    bool autoscale = true;
};

// Reads [FR], [Specan] or [HD]. currentLeftMin is the view's left-axis minimum before the read.
// Limits: Start at least 5 Hz; Stop at most 40000 Hz ([HD]: 12000 x rateFactor, the axis buttons'
// ceiling); a Start not below Stop gives the defaults of both. MagMax: the larger of the value and
// currentLeftMin + 10, then at most 300, then at least 40; MagMin at least -300 and, when the span is
// not above 6 dB, MagMax - 6.
ViewSectionValues ReadViewSection(const IniReader& ini, ViewSection s, double currentLeftMin, int rateFactor);

// What the first show reads (besides the view sections).
struct FirstShowSettings {
    double trim = settings_default::Trim; // dB, as the trim slider holds it (-10 to 10 in 0.1 steps)
    std::string autoIncFolder;
    bool whiteBackground = settings_default::WhiteBackground;
    bool showDegree = settings_default::Showdegree;
    double autoWinMinLength = settings_default::AutoWinMinLength;
    double autoWinHeightRatio = settings_default::AutoWinHeightRatio;
    double autoWinBeforePeak = settings_default::AutoWinBeforePeak;
    bool autoWinEnable = settings_default::AutoWinEnable;
    std::string lastMicFileName; // converted to this system's path form
    std::string userID;
    std::string comprDir;
    bool usePhotoSync = settings_default::UsePhotoSync; // already false unless the 96 kHz model
};
// publicFolder is the default of [AutoInc] Folder.
FirstShowSettings ReadFirstShowSettings(const IniReader& ini, const std::string& publicFolder, bool is96kMic);

// The trim slider counts tenths of a dB from -10 to +10 dB; the stored trim sets it so that the
// slider's own value (position / 10) is the stored trim again.
int TrimSliderPosition(double trim);
inline double TrimOfSliderPosition(int position) {
    return position / 10.0;
}

// What SaveViewSettings writes.
struct ViewState {
    int smoothingItem = 5;
    double bottomMin = 20, bottomMax = 40000;
    double leftMin = 35, leftMax = 95;
    bool autoscale = true;
};
struct SavedViewSettings {
    bool whiteBackground = true;
    bool showCurveAngles = false;
    std::string userID;
    bool settingsNotLoaded = true;  // true: only [Gen] and [UserID] are written
    std::array<ViewState, 3> views; // FR, Specan, HD
    double winEdge = 4.0;           // ms
    bool is96kMic = false;
    bool photosyncEnabled = false;
};
// Applies the writes to doc: [Gen] and [UserID] always; the view sections once the first show has read
// them ([FR] MagMax only below 300 and MagMin only above 0, so such values leave the stored one);
// [FR] UsePhotoSync only with the 96 kHz model.
void ApplyViewSettings(IniDocument& doc, const SavedViewSettings& s);
// One load, the writes and one atomic save; false when the file could not be saved.
bool SaveViewSettings(const std::filesystem::path& iniPath, const SavedViewSettings& s);

// A stored value that does not read back as the value in use (out of its range, not a number,
// damaged), with the text of the value in use. Writing these back makes the file say what the
// program does; keys that are absent stay absent.
struct SettingsRepair {
    std::string section, key, value;
};
// The repairs of the keys the first show reads, given what it made of them. views holds the view
// sections in the order FR, Specan, HD.
std::vector<SettingsRepair> FirstShowRepairs(const IniDocument& doc, const FirstShowSettings& used,
                                             const std::array<ViewSectionValues, 3>& views);
// Writes the repairs; a damaged file (see IniDocument::Damaged) is saved whole even without any.
// One load and at most one atomic save; false when a needed save failed.
bool RepairSettingsFile(const std::filesystem::path& iniPath, const std::vector<SettingsRepair>& repairs);

// The settings file in the public data folder; empty when the folder cannot be made (then the reads
// of the first show are skipped and nothing is written).
std::filesystem::path SettingsFilePath();

} // namespace kel
