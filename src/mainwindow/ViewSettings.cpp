/*
 * Reads the view and first-show settings from the ini document, holds them within limits the
 * program can work with, and writes them back. The Read functions give usable values even for
 * missing or unreadable text; FirstShowRepairs then compares those values with the stored text,
 * and RepairSettingsFile writes the differences. Saving goes through ApplyViewSettings, which
 * changes a document in memory, between a load and a save of the file. Smoothing is stored as a
 * code but used as a list item, and the two mapping functions must stay inverse to each other.
 */
#include "mainwindow/ViewSettings.h"

#include "dsp/Rounding.h"
#include "io/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kel {

std::string IniReader::String(std::string_view section, std::string_view key, std::string_view def) const {
    if (auto v = doc_.Value(section, key)) return *v;
    return std::string(def);
}

// A missing key and text that is no integer both give def; Bool and Float treat their values the
// same way.
int IniReader::Integer(std::string_view section, std::string_view key, int def) const {
    if (auto v = doc_.Value(section, key))
        if (auto i = ParseIniInteger(*v)) return *i;
    return def;
}

bool IniReader::Bool(std::string_view section, std::string_view key, bool def) const {
    if (auto v = doc_.Value(section, key))
        if (auto i = ParseIniInteger(*v)) return *i != 0;
    return def;
}

double IniReader::Float(std::string_view section, std::string_view key, double def) const {
    if (auto v = doc_.Value(section, key))
        if (auto f = ParseIniFloat(*v)) return *f;
    return def;
}

const char* SectionName(ViewSection s) {
    switch (s) {
    case ViewSection::FR:
        return "FR";
    case ViewSection::Specan:
        return "Specan";
    case ViewSection::HD:
        return "HD";
    }
    return "FR";
}

namespace {
constexpr std::array<int, 7> kCodes = {0, 96, 48, 24, 12, 6, 3}; // items 0..6

double ClampD(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}
} // namespace

// Item 7 has a code of its own in FR, 1 instead of 2. An item outside 0..7 gives the default code.
int SmoothingCodeOfItem(ViewSection s, int item) {
    if (item >= 0 && item < static_cast<int>(kCodes.size())) return kCodes[static_cast<size_t>(item)];
    if (item == 7) return s == ViewSection::FR ? 1 : 2;
    return settings_default::Smoothing;
}

// Both 1 and 2 read as item 7, whatever the section, and an unknown code falls back to item 5,
// which is code 6. A stored 7 therefore becomes item 5 and is written back as 6.
int SmoothingItemOfCode(int code) {
    if (code == 1 || code == 2) return 7;
    for (size_t i = 0; i < kCodes.size(); ++i)
        if (kCodes[i] == code) return static_cast<int>(i);
    return 5;
}

ViewDesign DesignAxes(ViewSection s, int rateFactor) {
    // A left minimum of 20 dB keeps the MagMax floor of 40 dB reachable from a stored MagMax below it.
    switch (s) {
    case ViewSection::FR:
        return {{20, 40000}, {20, 95}};
    case ViewSection::Specan:
        return {{20, 40000}, {20, 95}};
    case ViewSection::HD:
        // The top of the HD axis grows with the rate factor: 10000 Hz at 1, 20000 Hz at 2.
        return {{20, 10000.0 * rateFactor}, {20, 95}};
    }
    return {};
}

// currentLeftMin is the left axis's minimum before these values are applied; it takes part in the
// lower limit for MagMax.
ViewSectionValues ReadViewSection(const IniReader& ini, ViewSection s, double currentLeftMin,
                                  int rateFactor) {
    namespace d = settings_default;
    const char* sec = SectionName(s);
    ViewSectionValues v;
    v.smoothingItem = SmoothingItemOfCode(ini.Integer(sec, "Smoothing", d::Smoothing));

    const double defStop = s == ViewSection::HD ? d::HDStopPerRateFactor * rateFactor : d::Stop;
    const double stopCeiling = s == ViewSection::HD ? 12000.0 * rateFactor : 40000.0;
    double start = ini.Integer(sec, "Start", d::Start);
    double stop = ini.Integer(sec, "Stop", static_cast<int>(defStop));
    start = std::max(start, 5.0);
    stop = std::min(stop, stopCeiling);
    // Both ends go back to their defaults together, since replacing one could leave them crossed:
    // Start 500 with Stop 100 would. The test follows the limits, so a Stop below the raised Start
    // is caught too.
    if (start >= stop) {
        start = d::Start;
        stop = defStop;
    }
    v.start = start;
    v.stop = stop;

    double magMax = ini.Float(sec, "MagMax", d::MagMax);
    // The order matters: the floor of 40 comes last and wins. With a left minimum of 20, a stored
    // 25 is first raised to 30 and then to 40.
    magMax = std::max(magMax, currentLeftMin + 10);
    magMax = std::min(magMax, 300.0);
    magMax = std::max(magMax, 40.0);
    double magMin = ini.Float(sec, "MagMin", d::MagMin);
    magMin = std::max(magMin, -300.0);
    // Keeps at least 6 dB between the ends, also when the stored minimum lies above the maximum:
    // 38 under a maximum of 40 becomes 34.
    if (magMax - magMin <= 6) magMin = magMax - 6;
    v.magMax = magMax;
    v.magMin = magMin;

    v.autoscale = ini.Bool(sec, "Autoscale", d::Autoscale);
    return v;
}

FirstShowSettings ReadFirstShowSettings(const IniReader& ini, const std::string& publicFolder,
                                        bool is96kMic) {
    namespace d = settings_default;
    namespace lim = autowin_limits;
    FirstShowSettings r;
    // Taken through the slider's whole positions, so the trim in use is one the slider can show.
    r.trim = TrimOfSliderPosition(TrimSliderPosition(ini.Float("MicPars", "Trim", d::Trim)));
    std::string folder;
    ConvertStoredPath(ini.String("AutoInc", "Folder", publicFolder), folder);
    r.autoIncFolder = folder;
    r.whiteBackground = ini.Bool("Gen", "WhiteBackground", d::WhiteBackground);
    r.showDegree = ini.Bool("Gen", "Showdegree", d::Showdegree);
    r.autoWinMinLength = ClampD(ini.Float("AutoWindowing", "MinLength", d::AutoWinMinLength),
                                lim::MinLengthLo, lim::MinLengthHi);
    r.autoWinHeightRatio = ClampD(ini.Float("AutoWindowing", "HeightRatio", d::AutoWinHeightRatio),
                                  lim::HeightRatioLo, lim::HeightRatioHi);
    r.autoWinBeforePeak = ClampD(ini.Float("AutoWindowing", "BeforePeak", d::AutoWinBeforePeak),
                                 lim::BeforePeakLo, lim::BeforePeakHi);
    r.autoWinEnable = ini.Bool("AutoWindowing", "Enable", d::AutoWinEnable);
    std::string mic;
    ConvertStoredPath(ini.String("MicPars", "LastMicFileName", ""), mic);
    r.lastMicFileName = mic;
    r.userID = ini.String("UserID", "UserID", "");
    std::string compr;
    ConvertStoredPath(ini.String("FR", "ComprDir", ""), compr);
    r.comprDir = compr;
    // Without the 96 kHz microphone the switch is off whatever the file says.
    r.usePhotoSync = is96kMic && ini.Bool("FR", "UsePhotoSync", d::UsePhotoSync);
    return r;
}

// One position is a tenth: 1.26 gives 13, and 25 stops at 100. The inner clamp comes before the
// rounding so that a huge value cannot overflow the integer; infinity and NaN give 0.
int TrimSliderPosition(double trim) {
    if (!std::isfinite(trim)) return 0;
    return static_cast<int>(
        std::clamp<std::int64_t>(RoundToInt(std::clamp(trim * 10, -1e6, 1e6)), -100, 100));
}

// Changes the document in memory; writing the file is left to the caller.
void ApplyViewSettings(IniDocument& doc, const SavedViewSettings& s) {
    auto setBool = [&](const char* sec, const char* key, bool b) { doc.SetValue(sec, key, b ? "1" : "0"); };
    auto setInt = [&](const char* sec, const char* key, double v) {
        doc.SetValue(sec, key, std::to_string(RoundToInt(v)));
    };
    auto setFloat = [&](const char* sec, const char* key, double v) {
        doc.SetValue(sec, key, FormatIniFloat(v));
    };

    setBool("Gen", "WhiteBackground", s.whiteBackground);
    setBool("Gen", "Showdegree", s.showCurveAngles);
    doc.SetValue("UserID", "UserID", s.userID);
    // With settings that were not loaded, the views hold nothing worth keeping, so the file's view
    // values are left as they are and just the three keys above are written.
    if (s.settingsNotLoaded) return;

    for (ViewSection sec : {ViewSection::FR, ViewSection::Specan, ViewSection::HD}) {
        // The enum's value is the index, so the order of views must follow ViewSection.
        const ViewState& v = s.views[static_cast<size_t>(sec)];
        const char* name = SectionName(sec);
        doc.SetValue(name, "Smoothing", std::to_string(SmoothingCodeOfItem(sec, v.smoothingItem)));
        setInt(name, "Start", v.bottomMin);
        setInt(name, "Stop", v.bottomMax);
        const bool fr = sec == ViewSection::FR;
        // For FR a maximum of 300 or more and a minimum of 0 or less are not written; the value
        // already in the file stays.
        if (!fr || v.leftMax < 300) setFloat(name, "MagMax", v.leftMax);
        if (!fr || v.leftMin > 0) setFloat(name, "MagMin", v.leftMin);
        setBool(name, "Autoscale", v.autoscale);
        if (fr) setFloat(name, "WinEdge", s.winEdge);
    }
    // With the other microphone the stored switch is left for the next use of a 96 kHz one.
    if (s.is96kMic) setBool("FR", "UsePhotoSync", s.photosyncEnabled);
}

// Starts from the file as it is now, not from the document read at startup, so changes made to
// other keys since then are not overwritten.
bool SaveViewSettings(const std::filesystem::path& iniPath, const SavedViewSettings& s) {
    if (iniPath.empty()) return false;
    IniDocument doc = IniDocument::Load(iniPath);
    ApplyViewSettings(doc, s);
    return doc.Save(iniPath);
}

// Lists the keys whose stored text does not give the value in use, without changing doc. A missing
// key needs no repair, as its default applies. Stop = 50000 in FR, for example, is used as 40000
// and yields a repair to 40000. Folders, the microphone file and the user ID are not compared.
std::vector<SettingsRepair> FirstShowRepairs(const IniDocument& doc, const FirstShowSettings& used,
                                             const std::array<ViewSectionValues, 3>& views) {
    std::vector<SettingsRepair> out;
    auto repair = [&](const char* sec, const char* key, std::string value) {
        out.push_back({sec, key, std::move(value)});
    };
    auto checkFloat = [&](const char* sec, const char* key, double value) {
        const auto raw = doc.Value(sec, key);
        if (!raw) return;
        const auto stored = ParseIniFloat(*raw);
        // An exact comparison is right here: a value that passed its limits untouched is the same
        // parsed number, so a difference means it was changed or replaced.
        if (!stored || *stored != value) repair(sec, key, FormatIniFloat(value));
    };
    auto checkInt = [&](const char* sec, const char* key, double value) {
        const auto raw = doc.Value(sec, key);
        if (!raw) return;
        const auto stored = ParseIniInteger(*raw);
        if (!stored || *stored != value) repair(sec, key, std::to_string(RoundToInt(value)));
    };
    auto checkBool = [&](const char* sec, const char* key, bool value) {
        const auto raw = doc.Value(sec, key);
        if (!raw) return;
        const auto stored = ParseIniInteger(*raw);
        // Compared as on or off, so a stored 5 for a switch that is on stays as it is.
        if (!stored || (*stored != 0) != value) repair(sec, key, value ? "1" : "0");
    };

    checkFloat("MicPars", "Trim", used.trim);
    checkBool("Gen", "WhiteBackground", used.whiteBackground);
    checkBool("Gen", "Showdegree", used.showDegree);
    checkFloat("AutoWindowing", "MinLength", used.autoWinMinLength);
    checkFloat("AutoWindowing", "HeightRatio", used.autoWinHeightRatio);
    checkFloat("AutoWindowing", "BeforePeak", used.autoWinBeforePeak);
    checkBool("AutoWindowing", "Enable", used.autoWinEnable);
    // The 48 kHz model ignores a stored photo-sync switch without changing it; only text that is no
    // switch at all is replaced.
    if (const auto raw = doc.Value("FR", "UsePhotoSync"); raw && !ParseIniInteger(*raw))
        repair("FR", "UsePhotoSync", used.usePhotoSync ? "1" : "0");

    for (ViewSection sec : {ViewSection::FR, ViewSection::Specan, ViewSection::HD}) {
        const ViewSectionValues& v = views[static_cast<size_t>(sec)];
        const char* name = SectionName(sec);
        // Every code of an item reads as that item; the one written is the item's own.
        if (const auto raw = doc.Value(name, "Smoothing")) {
            const auto stored = ParseIniInteger(*raw);
            const int code = SmoothingCodeOfItem(sec, v.smoothingItem);
            // In FR a stored 2 reads as item 7, whose code there is 1, so 1 is written.
            if (!stored || *stored != code) repair(name, "Smoothing", std::to_string(code));
        }
        checkInt(name, "Start", v.start);
        checkInt(name, "Stop", v.stop);
        checkFloat(name, "MagMax", v.magMax);
        checkFloat(name, "MagMin", v.magMin);
        checkBool(name, "Autoscale", v.autoscale);
    }
    return out;
}

bool RepairSettingsFile(const std::filesystem::path& iniPath, const std::vector<SettingsRepair>& repairs) {
    if (iniPath.empty()) return false;
    IniDocument doc = IniDocument::Load(iniPath);
    // With nothing to repair the file is not touched, unless the document reports damage; then it
    // is saved anew even without repairs.
    if (repairs.empty() && !doc.Damaged()) return true;
    for (const SettingsRepair& r : repairs) doc.SetValue(r.section, r.key, r.value);
    return doc.Save(iniPath);
}

// Gives an empty path when there is no public data folder; SaveViewSettings and RepairSettingsFile
// answer that with false.
std::filesystem::path SettingsFilePath() {
    std::string folder;
    GetPublicDataFolder(folder);
    if (folder.empty()) return {};
    return std::filesystem::path(folder) / kSettingsFileName;
}

} // namespace kel
