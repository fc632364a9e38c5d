/*
 * Carries a microphone's calibration from measured parts to a finished file. The HF curve, the LF
 * curve and the sensitivity line are collected in a partial file whose name holds the serial and
 * flags for the parts that are real; StationPartial remembers the current one. Saving, continuing
 * and combining work on these files, BuildCombinedCurve then joins the two curves into one, and
 * GenerateKvmFile adds a computed phase and writes the result. State in StationPartial changes to
 * a new file only after that file has been written.
 */
#include "engine/devices/CalStation.h"

#include "dsp/DataMath.h"
#include "dsp/Phase.h"
#include "dsp/Rounding.h"
#include "dsp/Spline.h"
#include "io/DataMathText.h"
#include "io/FrdFile.h"
#include "io/MicCalFile.h"
#include "io/Paths.h"
#include "io/TextFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace kel {

namespace fs = std::filesystem;

namespace {

std::string Folder(const std::string& f) {
    std::string r;
    ExcludeTrailingSlash(f, r);
    return r;
}

std::string BackupsFolder(const std::string& workingFolder) {
    return Folder(workingFolder) + "/Backups";
}

// The tolerance is relative above 1 Hz and absolute below: at 1000 Hz a difference of up to 0.1 Hz
// passes, at 0.5 Hz one of 0.0001 Hz. Two empty axes agree.
bool SameAxis(const DataArray& a, const DataArray& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1e-4 * std::max(1.0, std::abs(a[i]))) return false;
    return true;
}

// Values given on `from` put onto `to`: copied when the axes agree, else splined on the log axis as long
// as `to` stays within a third of an octave of the range of `from`.
bool OntoAxis(const DataArray& from, const DataArray& values, const DataArray& to, DataArray& out,
              std::string& why) {
    if (values.size() != from.size()) {
        why = "a part of the calibration does not match its frequencies";
        return false;
    }
    if (SameAxis(from, to)) {
        out = values;
        return true;
    }
    // A third of an octave is a factor of about 1.26, so values given from 20 to 20000 Hz can go
    // onto an axis from about 15.9 to 25198 Hz.
    const double margin = std::pow(2.0, 1.0 / 3.0);
    if (!IsUsableCurve(from) || to.empty() || to.front() < from.front() / margin ||
        to.back() > from.back() * margin) {
        why = "the parts of this calibration were taken on different frequencies and cannot be joined; "
              "measure the part again";
        return false;
    }
    SplineOnLogAxis(from, values, to, out);
    return true;
}

// A name for `name` in `folder` that nothing has yet: the name itself, else the stem with "_2_",
// "_3_", ... before the extension. The trailing "_" keeps the serial readable from a backup of a
// finished calibration (a calibration file's serial is its name up to the first "_" then).
// A name the file system refuses is given back as it is: the move to it then fails and says so.
std::string FreeName(const std::string& folder, const std::string& name) {
    const auto taken = [&](const std::string& n) {
        std::error_code ec;
        return fs::exists(folder + "/" + n, ec) && !ec;
    };
    if (!taken(name)) return name;
    const fs::path p(name);
    const std::string stem = p.stem().string(), ext = p.extension().string();
    std::string candidate;
    // With 1234567.kvm and 1234567_2_.kvm present, the result is 1234567_3_.kvm. The name is only
    // found free, not reserved.
    for (int n = 2; candidate.empty() || taken(candidate); ++n)
        candidate = stem + "_" + std::to_string(n) + "_" + ext;
    return candidate;
}

bool RemoveOrBackup(const std::string& workingFolder, const std::string& path, bool toBackup) {
    if (toBackup) return MoveToBackups(workingFolder, path);
    std::error_code ec;
    // remove returns false without an error when there is no such file, so a missing file counts
    // as a failure.
    return fs::remove(path, ec) && !ec;
}

} // namespace

// ---- Folders -------------------------------------------------------------------------------------

bool ResolveStationFolders(const std::string& publicFolder, StationSettings& s) {
    bool changed = false;
    auto resolve = [&](std::string& folder, const char* defName) {
        if (!folder.empty() && DirectoryExists(folder)) return;
        if (publicFolder.empty()) {
            folder.clear();
            return;
        }
        const std::string def = Folder(publicFolder) + "/" + defName;
        // When the default cannot be created the folder becomes empty, which SavePartialFile and
        // GenerateKvmFile answer with their own message.
        const std::string now = ForceFolders(def) ? def : std::string();
        if (now != folder) {
            folder = now;
            changed = true;
        }
    };
    resolve(s.WorkingFolder, DefaultWorkingFolderName);
    resolve(s.OutputFolder, DefaultOutputFolderName);
    return changed;
}

// Also used to compare file paths. weakly_canonical resolves links and dots and accepts a path
// whose end does not exist yet, such as a target about to be written; if it fails, the plain texts
// are compared.
bool SameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a == b;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(Folder(a), ea);
    const fs::path cb = fs::weakly_canonical(Folder(b), eb);
    if (ea || eb) return Folder(a) == Folder(b);
    return ca == cb;
}

// ---- Serial numbers ------------------------------------------------------------------------------

SerialCheck CheckSerial(const std::string& serial) {
    if (serial.empty()) return SerialCheck::Invalid;
    bool digits = true;
    // Only ASCII letters and digits pass. That keeps slashes and dots out of the file names built
    // from the serial, and "_" free as the separator after it. 1234567 is Valid, 12345 and A123456
    // are ValidNoLookup, 12_45 is Invalid.
    for (const char c : serial) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !std::isalnum(u)) return SerialCheck::Invalid;
        digits = digits && std::isdigit(u);
    }
    return digits && serial.size() == 7 ? SerialCheck::Valid : SerialCheck::ValidNoLookup;
}

std::vector<std::string> FindPartialFiles(const std::string& folder, const std::string& serial) {
    std::vector<std::string> found;
    if (CheckSerial(serial) == SerialCheck::Invalid || !DirectoryExists(folder)) return found;
    // The separator belongs to the prefix, or serial 123 would also find the files of 1234.
    const std::string prefix = serial + "_";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Folder(folder), ec)) {
        std::error_code ef;
        if (!e.is_regular_file(ef)) continue;
        const std::string name = e.path().filename().string();
        // Strictly longer than prefix and extension, so something must stand between them:
        // 123_.kvp is passed over.
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".kvp") == 0)
            found.push_back(e.path().string());
    }
    // Directory order is unspecified; sorting makes the order of the operator's questions in
    // ContinuePartial repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// ---- Partial files -------------------------------------------------------------------------------

bool MoveToBackups(const std::string& workingFolder, const std::string& path) {
    if (workingFolder.empty() || !FileThere(path)) return false;
    const std::string dir = BackupsFolder(workingFolder);
    if (!ForceFolders(dir)) return false;
    std::string name;
    NameFromPath(path, name);
    std::error_code ec;
    fs::rename(path, dir + "/" + FreeName(dir, name), ec); // never over an earlier backup
    return !ec;
}

// True means that the Backups folder was available, not that the working folder is now empty:
// files that stayed are named in failed.
bool EmptyWorkingFolder(const std::string& workingFolder, std::vector<std::string>& failed) {
    failed.clear();
    if (workingFolder.empty() || !ForceFolders(BackupsFolder(workingFolder))) return false;
    std::vector<std::string> files;
    ListFiles(files, workingFolder, "*.*");
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (!MoveToBackups(workingFolder, *it)) {
            std::string name;
            NameFromPath(*it, name);
            failed.push_back(name);
        }
    return true;
}

// Writes a new partial file from the parts given now and the parts of the old file. For each part
// a given value wins, then the old one, and otherwise a filler goes in with its flag left clear.
// An empty curve means "not given". oldPath is a copy because it falls back to the current partial
// file when empty.
bool SavePartialFile(StationPartial& st, const std::string& serial, std::string oldPath,
                     const DataArray& freqs, const DataArray& hf, const DataArray& lf,
                     const std::string& header, std::string& newPath, std::string& why) {
    newPath.clear();
    if (st.WorkingFolder.empty() || !DirectoryExists(st.WorkingFolder)) {
        why = "there is no working folder";
        return false;
    }
    if (CheckSerial(serial) == SerialCheck::Invalid) {
        why = SerialInvalidMessage;
        return false;
    }
    if ((!hf.empty() && hf.size() != freqs.size()) || (!lf.empty() && lf.size() != freqs.size())) {
        why = "the curve does not match its frequencies";
        return false;
    }
    if (oldPath.empty()) oldPath = st.CurrentPartialFile;
    PartialCal old;
    int oldFlags = 0;
    if (!oldPath.empty() && FileThere(oldPath)) {
        // Parts that cannot be read are not silently dropped from the unit's calibration.
        std::string oldWhy, name;
        if (!ReadPartialFile(oldPath, old, oldWhy)) {
            NameFromPath(oldPath, name);
            why = "the calibration in progress " + name + " cannot be read (" + oldWhy + ")";
            return false;
        }
        oldFlags = PartialFlags(oldPath);
    }

    PartialCal res;
    // A save of the sensitivity alone brings no frequencies and keeps the old axis.
    res.Freqs = freqs.empty() ? old.Freqs : freqs;
    int flags = 0;
    auto part = [&](const DataArray& given, const DataArray& oldPart, int bit, DataArray& out) {
        if (!given.empty()) {
            out = given;
            flags |= bit;
            return true;
        }
        // The old flag decides, not the old values: a part that was never measured is stored as
        // zeros and would look like a flat curve.
        if ((oldFlags & bit) && !res.Freqs.empty()) {
            if (!OntoAxis(old.Freqs, oldPart, res.Freqs, out, why)) return false;
            flags |= bit;
            return true;
        }
        out.assign(res.Freqs.size(), 0.0);
        return true;
    };
    if (!part(hf, old.HF, PartialHF, res.HF) || !part(lf, old.LF, PartialLF, res.LF)) return false;
    // A single blank is the mark for "no sensitivity", so it must not set the flag.
    if (!header.empty() && header != " ") {
        res.Header = header;
        flags |= PartialSens;
    } else if (oldFlags & PartialSens) {
        res.Header = old.Header;
        flags |= PartialSens;
    } else {
        res.Header = " ";
    }

    const std::string target = PartialFileName(st.WorkingFolder, serial, flags);
    // Another file under the new name (one the operator chose not to continue) is kept, not replaced.
    if (!SameFolder(oldPath, target) && FileThere(target)) MoveToBackups(st.WorkingFolder, target);
    // The old file is moved away only after this write has succeeded; a failure leaves it, and st,
    // as they were.
    if (!WritePartialFile(target, res, why)) return false;
    st.CombinedHeader = res.Header;
    st.CurrentPartialFile = target;
    newPath = target;
    if (!oldPath.empty() && FileThere(oldPath) && !SameFolder(oldPath, target))
        MoveToBackups(st.WorkingFolder, oldPath);
    return true;
}

// Where both files hold the same part, a's is taken and b's is dropped, although the frequencies
// are b's; a's curves are then splined onto them. The serial and the folder of the result also
// come from a. The parts are known by the flags in the file names, so a renamed file changes what
// is read.
bool CombinePartials(StationPartial& st, const std::string& a, const std::string& b, bool toBackup,
                     std::string& newPath, std::string& why) {
    newPath.clear();
    PartialCal pa, pb;
    if (!FileThere(a) || !FileThere(b) || !ReadPartialFile(a, pa, why) || !ReadPartialFile(b, pb, why))
        return false;
    const int fa = PartialFlags(a), fb = PartialFlags(b);
    PartialCal res;
    // b's frequencies, unless b is a sensitivity alone.
    res.Freqs = pb.Freqs.empty() ? pa.Freqs : pb.Freqs;
    auto take = [&](int bit, const DataArray& partA, const DataArray& partB, DataArray& out) {
        if (fa & bit) return OntoAxis(pa.Freqs, partA, res.Freqs, out, why);
        if (fb & bit) return OntoAxis(pb.Freqs, partB, res.Freqs, out, why);
        out.assign(res.Freqs.size(), 0.0);
        return true;
    };
    if (!take(PartialHF, pa.HF, pb.HF, res.HF) || !take(PartialLF, pa.LF, pb.LF, res.LF)) return false;
    res.Header = (fa & PartialSens) ? pa.Header : (fb & PartialSens) ? pb.Header : std::string(" ");

    std::string folder;
    ExtractParentDir(a, folder);
    const std::string target = PartialFileName(folder, PartialSerial(a), fa | fb);
    const std::string wf = st.WorkingFolder.empty() ? folder : st.WorkingFolder;
    // A third file that already has the result's name is moved aside before the write.
    if (!SameFolder(a, target) && !SameFolder(b, target) && FileThere(target)) MoveToBackups(wf, target);
    if (!WritePartialFile(target, res, why)) return false;
    st.CurrentPartialFile = target;
    st.CombinedHeader = res.Header;
    newPath = target;
    for (const std::string& old : {a, b})
        if (!SameFolder(old, target) && FileThere(old)) RemoveOrBackup(wf, old, toBackup);
    return true;
}

bool ContinuePartial(StationPartial& st, const std::string& chosen, const PartialScanQuestions& q,
                     std::string& serial) {
    serial = PartialSerial(chosen);
    if (CheckSerial(serial) == SerialCheck::Invalid || !FileThere(chosen)) return false;
    st.CurrentPartialFile = chosen;
    std::string folder;
    ExtractParentDir(chosen, folder);
    const std::string wf = st.WorkingFolder.empty() ? folder : st.WorkingFolder;
    // A combine starts the scan over with a fresh listing; files that were declined or could not
    // be handled are kept here so that they are not asked about again.
    std::vector<std::string> leftAlone;
    auto report = [&](const std::string& t) {
        if (q.Report) q.Report(t);
    };
    for (bool again = true; again;) {
        again = false;
        const std::vector<std::string> files = FindPartialFiles(folder, serial);
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            const std::string& other = *it;
            if (SameFolder(other, st.CurrentPartialFile) ||
                std::find(leftAlone.begin(), leftAlone.end(), other) != leftAlone.end())
                continue;
            std::string name;
            NameFromPath(other, name);
            if (PartialFlags(other) == 0) {
                // Not a name this station writes (a renamed copy, say): out of the way, not deleted.
                if (!MoveToBackups(wf, other)) leftAlone.push_back(other);
                continue;
            }
            // An unset callback counts as "no", so without questions the other files of this
            // serial stay where they are.
            if (q.Combine && q.Combine(name)) {
                std::string result, why;
                if (CombinePartials(st, st.CurrentPartialFile, other, true, result, why)) {
                    again = true;
                    break;
                }
                report(why);
                leftAlone.push_back(other);
            } else if (q.DeleteOther && q.DeleteOther(name)) {
                if (MoveToBackups(wf, other))
                    report(name + " moved to backup");
                else
                    leftAlone.push_back(other);
            } else {
                leftAlone.push_back(other);
            }
        }
    }
    PartialCal cur;
    std::string why;
    // Read back for every path through the loop, since the header may come from the chosen file or
    // from a combine. An unreadable file gives the blank mark, and the call still succeeds.
    st.CombinedHeader = ReadPartialFile(st.CurrentPartialFile, cur, why) ? cur.Header : std::string(" ");
    return true;
}

// ---- Shape check ---------------------------------------------------------------------------------

void ShapeLimitTable(DataArray& freqs, DataArray& upper, DataArray& lower) {
    // The three lists belong together by index. The limits are not symmetric: at 3000 Hz a curve
    // may lie 1 dB above but 3 dB below.
    freqs = {1, 5, 10, 20, 50, 100, 300, 500, 1000, 3000, 5000, 10000, 20000, 40100};
    upper = {4.0, 3.0, 3.0, 3.0, 3.0, 2.0, 1.5, 1.0, 1.0, 1.0, 2.0, 4.0, 5.0, 6.9};
    lower = {-6.9, -6.9, -5.0, -5.0, -3.0, -2.0, -1.5, -1.0, -1.0, -3.0, -3.0, -4.0, -5.0, -6.9};
}

void ShapeLimitsOn(const DataArray& freqs, DataArray& upper, DataArray& lower) {
    DataArray f, u, l;
    ShapeLimitTable(f, u, l);
    SplineOnLogAxis(f, u, freqs, upper);
    SplineOnLogAxis(f, l, freqs, lower);
}

std::string ReferenceRateLine(int sampleRate) {
    return "* taken at " + std::to_string(sampleRate) + " Hz";
}

int ReferenceRate(const std::string& firstLine, const DataArray& freqs) {
    constexpr std::string_view prefix = "* taken at ";
    // Reads back the line that ReferenceRateLine writes: "* taken at 96000 Hz" gives 96000.
    // Without a usable line the top frequency decides, since a curve reaching above 24000 Hz, half
    // of 48000, cannot have been taken at 48000 Hz.
    if (firstLine.starts_with(prefix)) {
        int rate = 0;
        const char* b = firstLine.data() + prefix.size();
        const char* e = firstLine.data() + firstLine.size();
        const auto [end, ec] = std::from_chars(b, e, rate);
        if (ec == std::errc{} && std::string_view(end, e).starts_with(" Hz") && rate > 0) return rate;
    }
    return !freqs.empty() && freqs.back() > 24000.0 ? 96000 : 48000;
}

std::string ReferenceRateRefusal(bool hf, int takenAt, int rateNow) {
    if (takenAt == rateNow) return {};
    return std::string("The most recent ") + (hf ? "HF" : "LF") + " REF sample was taken at " +
           std::to_string(takenAt) + " Hz;\r\nthe program now runs at " + std::to_string(rateNow) +
           " Hz: get new one";
}

ShapeResult CheckUutShape(bool hf, int rateFactor, const DataArray& liveFreqs, const DataArray& liveDB,
                          const DataArray& refFreqs, const DataArray& refDB, const DataArray& refMicCalOnRef,
                          const DataArray& upper, const DataArray& lower) {
    ShapeResult r;
    const std::size_t n = refFreqs.size();
    if (n == 0 || refDB.size() != n || refMicCalOnRef.size() != n || liveDB.size() != liveFreqs.size() ||
        !SameAxis(liveFreqs, refFreqs)) {
        r.AxisMismatch = true;
        return r;
    }
    r.UUT.resize(n);
    // Live minus reference cancels what the station adds to both; adding the reference
    // microphone's own calibration leaves the tested one. Live -30, reference -32 and calibration
    // 0.5 give 2.5 dB.
    for (std::size_t i = 0; i < n; ++i) r.UUT[i] = liveDB[i] - refDB[i] + refMicCalOnRef[i];
    const double refF = hf ? 1000.0 : 100.0;
    // The first frequency at or above 1000 Hz (HF) or 100 Hz (LF) becomes 0 dB, so the limits
    // judge shape and not level.
    const auto at = std::find_if(refFreqs.begin(), refFreqs.end(), [&](double f) { return f >= refF; });
    if (at == refFreqs.end()) return r; // nothing to normalise on: fail
    const double zero = r.UUT[static_cast<std::size_t>(at - refFreqs.begin())];
    for (double& v : r.UUT) v -= zero;
    // Missing limits fail the check, but the normalised curve is still returned.
    if (upper.size() != n || lower.size() != n) return r;
    const double lo = hf ? 1000.0 : 5.0;
    // A rateFactor of 2 extends the HF check to 40000 Hz.
    const double hi = hf ? 20000.0 * rateFactor : 300.0;
    r.Pass = true;
    for (std::size_t i = 0; i < n; ++i)
        if (refFreqs[i] >= lo && refFreqs[i] <= hi && (r.UUT[i] < lower[i] || r.UUT[i] > upper[i]))
            r.Pass = false;
    return r;
}

// ---- Joined curve --------------------------------------------------------------------------------

CombinedCurve BuildCombinedCurve(const DataArray& f, const DataArray& hf, const DataArray& lf, double lfEdge,
                                 double hfEdge, double lfSlope, std::string& why) {
    CombinedCurve c;
    const int n = static_cast<int>(f.size());
    if (n < 3 || static_cast<int>(hf.size()) != n || static_cast<int>(lf.size()) != n) {
        why = "the partial file holds no curve to join";
        return c;
    }
    // iL ends at the last point at or below lfEdge, iH at the last point below hfEdge, never the
    // final one. With 50, 100, 200, 400, 800, 1600 Hz and edges of 100 and 800, iL is 1 and iH is
    // 3, so 200 Hz lies in a gap.
    for (int i = 0; i < n && f[static_cast<std::size_t>(i)] <= lfEdge; ++i) c.iL = i;
    for (int i = 0; i < n - 1; ++i)
        if (f[static_cast<std::size_t>(i)] < hfEdge) c.iH = i;
    if (c.iL < 0 || c.iH < 1) {
        why = "the usable edges leave no LF or HF curve to join";
        return c;
    }
    const auto oct = [&](int i, int j) {
        return std::log2(f[static_cast<std::size_t>(j)] / f[static_cast<std::size_t>(i)]);
    };
    c.DB.assign(static_cast<std::size_t>(n), 0.0);
    double hfShift = 0.0, lfShift = 0.0;
    const auto iL = static_cast<std::size_t>(c.iL), iH = static_cast<std::size_t>(c.iH);
    if (c.iL + 1 < c.iH) {
        c.Gap = true;
        for (std::size_t i = 0; i <= iL; ++i) c.DB[i] = lf[i];
        // Bridges the gap with a line falling lfSlope dB per octave. With a slope of 0.5, octave
        // steps and 1.0 dB at the last LF point, the gap point gets 0.5; the HF curve should then
        // start at 0.0 and is shifted as a whole to do so.
        for (std::size_t i = iL + 1; i < iH; ++i)
            c.DB[i] = c.DB[i - 1] - lfSlope * oct(static_cast<int>(i - 1), static_cast<int>(i));
        hfShift = c.DB[iH - 1] - lfSlope * oct(c.iH - 1, c.iH) - hf[iH];
        for (std::size_t i = iH; i < f.size(); ++i) c.DB[i] = hf[i] + hfShift;
    } else {
        // Without a gap HF stays and LF moves, so that its last used point equals the first HF
        // point: hf 0.4 and lf -1.1 give a shift of 1.5. The earlier check for iH of at least 1
        // makes iH - 1 valid.
        lfShift = hf[iH] - lf[iH - 1];
        for (std::size_t i = 0; i < iH; ++i) c.DB[i] = lf[i] + lfShift;
        for (std::size_t i = iH; i < f.size(); ++i) c.DB[i] = hf[i];
    }
    // 0 dB just below the first frequency above 1000 Hz.
    std::size_t j = static_cast<std::size_t>(
        std::find_if(f.begin(), f.end(), [](double x) { return x > 1000.0; }) - f.begin());
    // With 800, 1000 and 1250 Hz this picks 1000. If no frequency exceeds 1000 Hz it is the last
    // point, and if all do, the first.
    j = j == 0 ? 0 : j - 1;
    const double norm = c.DB[std::min(j, f.size() - 1)];
    for (double& v : c.DB) v -= norm;
    // The unused ends get the same shift and normalisation and so line up with the joined curve.
    // HFUnused starts at f[0], LFUnused at f[iL + 1].
    for (std::size_t i = 0; i < iH; ++i) c.HFUnused.push_back(hf[i] + hfShift - norm);
    for (std::size_t i = iL + 1; i < f.size(); ++i) c.LFUnused.push_back(lf[i] + lfShift - norm);
    c.Ok = true;
    return c;
}

// ---- Sensitivity ---------------------------------------------------------------------------------

SensVerdict SensitivityVerdict(double level, double stationSensFactor, double refLevel,
                               const std::string& serial, int sampleRate) {
    const bool offset = (!serial.empty() && IsCalFileOffset18(serial)) || sampleRate == 96000;
    // The 18 dB are added once, even when both the serial and the rate call for them. With a
    // station factor of -1, a reference of 94 and a level of 92, Sens is -3 without the offset and
    // 15 with it.
    const double d = offset ? 18.0 : 0.0;
    SensVerdict v;
    v.ShownLevel = level + d;
    v.Sens = stationSensFactor - (refLevel - level) + d;
    v.Pass = v.Sens >= SensLimitLow && v.Sens <= SensLimitHigh;
    return v;
}

std::string SensFactorText(double sens) {
    std::string s;
    FloatToStrFixedDot(2, s, sens);
    return "Sens Factor = " + s + " dB";
}

std::string SensLine(double sens, const std::string& serial) {
    std::string s;
    FloatToStrFixedDot(3, s, sens);
    return "\"Sens Factor = " + s + "dB, SERNO: " + serial + "\"";
}

// ---- The finished file ---------------------------------------------------------------------------

bool CombinedMinimumPhase(const DataArray& freqs, const DataArray& db, const RateConfig& rc,
                          DataArray& phaseDeg) {
    phaseDeg.clear();
    if (!IsUsableCurve(freqs) || db.size() != freqs.size() || rc.BlockLength < 1024) return false;
    const std::size_t N = static_cast<std::size_t>(rc.BlockLength);
    const std::size_t half = N / 2;
    // The grid spans 0 to 48000 Hz at either rate: f[half] is N / 2 times 96000 / N. For a block
    // of 65536 the step is about 1.465 Hz.
    const double b = 96000.0 / static_cast<double>(N);
    DataArray f(half + 1);
    for (std::size_t i = 0; i <= half; ++i) f[i] = static_cast<double>(i) * b;
    // Levels are splined in dB: splining amplitudes can overshoot below zero at steep slopes.
    DataArray L;
    SplineOnLogAxis(freqs, db, f, L);
    DataArray amp(4 * N + 1, 0.0);
    for (std::size_t i = 0; i <= half; ++i) amp[i] = DBToAmplitude(L[i]);

    // The first grid point above 5 Hz; with a step of 1.465 Hz that is point 4, at 5.86 Hz.
    const std::size_t i5 = static_cast<std::size_t>(std::trunc(5.0 / b)) + 1;
    // The slope in dB per octave at that point, carried on down to point 1. It is positive when
    // the level rises towards low frequencies.
    const double s = (L[i5] - L[i5 + 1]) / std::log2(f[i5 + 1] / f[i5]);
    for (std::size_t i = 1; i < i5; ++i)
        amp[i] = amp[i5] * std::pow(10.0, s * std::log2(f[i5] / f[i]) / 20.0);
    // 0 Hz has no place on a log axis, so it is set 120 dB below point 1; an exact zero would have
    // no logarithm for the phase computation.
    amp[0] = amp[1] / 1e6;

    // Flat from 23 kHz x RateFactor, then rolling off: at 48 kHz the measured curve ends near 20 kHz,
    // and nothing is made up between there and the top of the 96 kHz axis.
    const std::size_t k = static_cast<std::size_t>(std::max(rc.RateFactor, 1));
    const std::size_t iH = static_cast<std::size_t>(RoundHalfEven(23000.0 * k / b));
    const std::size_t last = amp.size() - 1;
    const double A = amp[iH];
    const std::size_t flatEnd = std::min(iH + 2000 * k, last);
    for (std::size_t i = iH + 1; i <= flatEnd; ++i) amp[i] = A;
    // J lies inside the flat stretch, so aJ equals A. Beyond the flat part the amplitude follows J
    // / i, which falls 6 dB per octave.
    const std::size_t J = iH + 1000 * k;
    const double aJ = amp[J];
    const std::size_t slopeEnd = std::min(iH + 6000 * k, last);
    for (std::size_t i = flatEnd + 1; i <= slopeEnd; ++i)
        amp[i] = static_cast<double>(J) * aJ / static_cast<double>(i);
    const std::size_t M = iH + 3000 * k;
    // Read only after the loop above has filled the J / i stretch, in which M lies. From here the
    // square of M / i doubles the fall to 12 dB per octave.
    const double aM = amp[M];
    for (std::size_t i = slopeEnd + 1; i <= last; ++i) {
        const double r = static_cast<double>(M) / static_cast<double>(i);
        amp[i] = r * r * aM;
    }

    DataArray phase;
    if (!MinimumPhaseFromMagnitude(amp, phase, rc) || phase.size() <= half) return false;
    // Cut to the length of f, which the spline needs as its matching axis.
    phase.resize(half + 1);
    SplineOnLogAxis(f, phase, freqs, phaseDeg);
    for (double& p : phaseDeg) p *= 57.29577951308232;
    return true;
}

std::string KvmFilePath(const std::string& outputFolder, const std::string& serial) {
    return Folder(outputFolder) + "/" + serial + ".kvm";
}

// Returns false with an empty why when the operator declines to replace the old file, and with a
// reason for its other failures. The phase is computed before any file is touched, so an unusable
// curve leaves the folder unchanged.
bool GenerateKvmFile(const std::string& outputFolder, const std::string& serial, const std::string& header,
                     const DataArray& freqs, const DataArray& db, const RateConfig& rc,
                     const std::function<bool(const std::string& existing)>& replace, std::string& path,
                     std::string& why) {
    path.clear();
    if (outputFolder.empty() || !DirectoryExists(outputFolder)) {
        why = "there is no output folder";
        return false;
    }
    if (CheckSerial(serial) == SerialCheck::Invalid) {
        why = SerialInvalidMessage;
        return false;
    }
    DataArray phase;
    if (!CombinedMinimumPhase(freqs, db, rc, phase)) {
        why = "the joined curve cannot be turned into a calibration";
        return false;
    }
    const std::vector<std::string> lines = KvmFileLines(header, freqs, db, phase);
    const std::string target = KvmFilePath(outputFolder, serial);
    std::string backup;
    std::error_code ec;
    if (FileThere(target)) {
        if (!replace || !replace(target)) {
            why.clear();
            return false;
        }
        // Every earlier calibration of this unit stays in Backups, each under a name of its own.
        const std::string dir = Folder(outputFolder) + "/Backups";
        if (ForceFolders(dir)) {
            backup = dir + "/" + FreeName(dir, serial + ".kvm");
            // The old file is copied, not moved, so it stays in place until the new one replaces
            // it. With copy_options::none an existing backup is an error and is not overwritten.
            if (!fs::copy_file(target, backup, fs::copy_options::none, ec) || ec) backup.clear();
        }
        if (backup.empty()) {
            why = "cannot keep a backup of the old " + serial + ".kvm";
            return false;
        }
        // The copy keeps the time the old file was written.
        fs::last_write_time(backup, fs::last_write_time(target, ec), ec);
    }
    if (!WriteTextLinesReplacing(target, lines, why)) {
        // The old file is still in place: its copy is not needed.
        if (!backup.empty()) fs::remove(backup, ec);
        return false;
    }
    path = target;
    return true;
}

} // namespace kel
