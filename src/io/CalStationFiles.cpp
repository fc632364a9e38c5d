/*
 * Turns the station's settings and calibrations into text and back. A partial file's name says
 * which parts are done: PartialFileName builds it, PartialFlags and PartialSerial take it apart.
 * Its content travels through the general curve routines, with the HF level in the magnitude
 * column and the LF level in the phase column. Reading and writing partial files report failure
 * through the result and a reason text, while reading settings falls back to defaults.
 */
#include "io/CalStationFiles.h"

#include "io/DataMathText.h"
#include "io/FrdFile.h"
#include "io/IniFile.h"
#include "io/Paths.h"
#include "io/TextFile.h"

#include <cmath>

namespace kel {

StationSettings ReadStationSettings(const std::string& path) {
    const IniDocument ini = IniDocument::Load(path);
    StationSettings s;
    auto str = [&](const char* sec, const char* key, std::string& v) {
        if (auto t = ini.Value(sec, key)) v = *t;
    };
    auto flt = [&](const char* sec, const char* key, double& v) {
        if (auto t = ini.Value(sec, key))
            if (auto f = ParseIniFloat(*t)) v = *f;
    };
    str("OutputFolder", "FolderName", s.OutputFolder);
    str("WorkingFolder", "FolderName", s.WorkingFolder);
    str("RefMic", "RefMicKvmFile", s.RefMicFile);
    // Any non-zero integer counts as true; the writer uses 1 and 0.
    if (auto t = ini.Value("LFcurve", "UseDefault"))
        if (auto i = ParseIniInteger(*t)) s.UseDefaultLF = *i != 0;
    flt("UsableEdges", "HF", s.HFEdge);
    flt("UsableEdges", "LF", s.LFEdge);
    if (auto t = ini.Value("PhotoTest", "Threshold"))
        if (auto i = ParseIniInteger(*t)) s.PhotoThreshold = *i;
    flt("SPL", "reflevel", s.SPLRefLevel);
    return s;
}

bool WriteStationSettings(const std::string& path, const StationSettings& s) {
    // Starts from the file's present content instead of an empty document, so entries not set
    // below are carried over.
    IniDocument ini = IniDocument::Load(path);
    ini.SetValue("OutputFolder", "FolderName", s.OutputFolder);
    ini.SetValue("WorkingFolder", "FolderName", s.WorkingFolder);
    ini.SetValue("RefMic", "RefMicKvmFile", s.RefMicFile);
    ini.SetValue("LFcurve", "UseDefault", s.UseDefaultLF ? "1" : "0");
    ini.SetValue("UsableEdges", "HF", FormatIniFloat(s.HFEdge));
    ini.SetValue("UsableEdges", "LF", FormatIniFloat(s.LFEdge));
    ini.SetValue("PhotoTest", "Threshold", std::to_string(s.PhotoThreshold));
    ini.SetValue("SPL", "reflevel", FormatIniFloat(s.SPLRefLevel));
    return ini.Save(path);
}

// For "C12_H-S.kvp" the name is C12_H-S, its "_" is at 3 and 7 - 3 - 1 = 3 characters follow,
// giving 1 | 4 = 5. A well-formed "---" also gives 0, so 0 does not tell a bad name from one with
// no part done.
int PartialFlags(const std::string& path) {
    if (path.size() <= 8) return 0;
    std::string name;
    ExtractFileNameNoExt(path, name);
    const auto us = name.find('_');
    if (us == std::string::npos || name.size() - us - 1 != 3) return 0;
    const char h = name[us + 1], l = name[us + 2], s = name[us + 3];
    if ((h != 'H' && h != '-') || (l != 'L' && l != '-') || (s != 'S' && s != '-')) return 0;
    return (h == 'H' ? PartialHF : 0) | (l == 'L' ? PartialLF : 0) | (s == 'S' ? PartialSens : 0);
}

// The serial must hold no "_" of its own: "A_1" with flags 7 becomes A_1_HLS, where five
// characters follow the first "_", so PartialFlags gives 0 and PartialSerial gives "A".
std::string PartialFileName(const std::string& folder, const std::string& serial, int flags) {
    std::string f;
    ExcludeTrailingSlash(folder, f);
    f += "/" + serial + "_";
    f += (flags & PartialHF) ? 'H' : '-';
    f += (flags & PartialLF) ? 'L' : '-';
    f += (flags & PartialSens) ? 'S' : '-';
    return f + ".kvp";
}

std::string PartialSerial(const std::string& path) {
    std::string name;
    NameFromPath(path, name);
    return name.substr(0, name.find('_'));
}

bool ReadPartialFile(const std::string& path, PartialCal& out, std::string& why) {
    // Cleared first, so a failed read leaves no values of an earlier calibration.
    out = PartialCal{};
    FrdCurve c;
    if (!ReadFrdCurve(path, FrdDialect::FrdFile, c, why)) return false;
    // A unit whose sensitivity was taken first has a file of the header alone: no curve yet, and no
    // less a calibration in progress. A file with points needs rising frequencies.
    if (!c.Freq.empty() && !IsUsableCurve(c.Freq)) {
        why = "no usable curve";
        return false;
    }
    out.Freqs = std::move(c.Freq);
    out.HF = std::move(c.Mag);
    out.LF = std::move(c.Phase);
    // Makes LF as long as Freqs, filling with 0, since WritePartialFile refuses parts of unequal
    // length.
    out.LF.resize(out.Freqs.size(), 0.0);
    // The header line is the file's first line unless that is already a data point; like the curve
    // reader, this looks past leading blanks and tabs (else a point would be kept twice when written).
    const std::string& first = c.FirstLine;
    const std::size_t start = first.find_first_not_of(" \t");
    const bool isData = start != std::string::npos &&
                        (std::isdigit(static_cast<unsigned char>(first[start])) || first[start] == '.');
    // A first line "1000 -3.2 0" starts with a digit, so it is a point and the header becomes a
    // blank.
    out.Header = (isData || start == std::string::npos) ? " " : first;
    return true;
}

bool WritePartialFile(const std::string& path, const PartialCal& p, std::string& why) {
    const std::vector<std::string> lines =
        FRDFileLines(p.Freqs, p.HF, p.LF, {p.Header.empty() ? std::string(" ") : p.Header});
    if (lines.empty()) {
        why = "the parts of the calibration differ in length";
        return false;
    }
    return WriteTextLinesReplacing(path, lines, why);
}

std::vector<std::string> KvmFileLines(const std::string& header, const DataArray& freqs, const DataArray& db,
                                      const DataArray& phaseDeg) {
    if (freqs.size() != db.size() || freqs.size() != phaseDeg.size()) return {};
    // Empty arrays of equal length still give the header line, so an empty result means a mismatch
    // alone.
    std::vector<std::string> lines{header};
    lines.reserve(freqs.size() + 1);
    std::string f, m, p;
    for (std::size_t i = 0; i < freqs.size(); ++i) {
        FloatToStrTrimmed(4, f, freqs[i]);
        FloatToStrTrimmed(4, m, db[i]);
        FloatToStrTrimmed(2, p, phaseDeg[i]);
        lines.push_back(f + " " + m + " " + p);
    }
    return lines;
}

} // namespace kel
