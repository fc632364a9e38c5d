// libFuzzer entry for the calibration station's settings reader ("QCRef.txt"): any byte string reads
// into settings with finite numbers; the settings written back over the same file read back the same,
// and the file's other sections and keys survive the writing. The reader takes a path, so each input
// is written to a file first.

#include "FuzzFiles.h"
#include "io/CalStationFiles.h"
#include "io/IniFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Numbers are the same when the file writes them the same (15 significant digits): a number read with
// more digits than that comes back as the nearest the file holds, which is no fault.
bool SameNumber(double a, double b) {
    return kel::FormatIniFloat(a) == kel::FormatIniFloat(b);
}

bool Same(const kel::StationSettings& a, const kel::StationSettings& b) {
    return a.OutputFolder == b.OutputFolder && a.WorkingFolder == b.WorkingFolder &&
           a.RefMicFile == b.RefMicFile && a.UseDefaultLF == b.UseDefaultLF &&
           SameNumber(a.HFEdge, b.HFEdge) && SameNumber(a.LFEdge, b.LFEdge) &&
           a.PhotoThreshold == b.PhotoThreshold && SameNumber(a.SPLRefLevel, b.SPLRefLevel);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = kel::fuzz::ScratchFile("QCRef.txt");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    const kel::IniDocument before = kel::IniDocument::Load(path);
    const kel::StationSettings s = kel::ReadStationSettings(path);
    if (!std::isfinite(s.HFEdge) || !std::isfinite(s.LFEdge) || !std::isfinite(s.SPLRefLevel)) std::abort();

    if (!kel::WriteStationSettings(path, s)) std::abort();
    const kel::StationSettings back = kel::ReadStationSettings(path);
    if (!Same(s, back)) std::abort();
    // Writing the same settings again changes nothing.
    const kel::IniDocument once = kel::IniDocument::Load(path);
    if (!kel::WriteStationSettings(path, back)) std::abort();
    const kel::IniDocument after = kel::IniDocument::Load(path);
    if (after.Text() != once.Text()) std::abort();
    // No key of the file is lost by the writing.
    for (const std::string& sec : before.Sections())
        for (const std::string& key : before.Keys(sec))
            if (!after.Value(sec, key)) std::abort();
    return 0;
}
