#include "io/Paths.h"

#include "dsp/ErrorReporter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <mutex>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace kel {
namespace fs = std::filesystem;

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// The base data folder of the user, without a trailing "/". A relative $XDG_DATA_HOME is not valid and
// is ignored, as the platform's rules ask.
std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// The folder part of a path including its trailing "/" (empty when there is none).
std::string FolderOf(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// The last folder name of a folder given with its trailing "/".
std::string LastFolderName(const std::string& folder) {
    std::string f = folder;
    if (!f.empty() && f.back() == '/') f.pop_back();
    const auto p = f.rfind('/');
    return p == std::string::npos ? f : f.substr(p + 1);
}

// The folder one level up, again with a trailing "/".
std::string UpOneFolder(const std::string& folder) {
    std::string f = folder;
    if (!f.empty() && f.back() == '/') f.pop_back();
    return FolderOf(f);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace

void GetPublicDataFolder(std::string& Path) {
    const std::string folder = DataHome() + "/Kelvora";
    Path = folder + "/";
    // Every access to the settings asks for the folder: a folder that cannot be made is reported once
    // to each reporter (the first report may come before the window's reporter is installed), and again
    // only after the folder was there in between.
    static std::mutex reportedMutex;
    static std::string reported;
    static const ErrorReporter* reportedTo = nullptr;
    if (DirectoryExists(folder) || (ForceFolders(folder) && DirectoryExists(folder))) {
        std::lock_guard lock(reportedMutex);
        reported.clear();
        reportedTo = nullptr;
        return;
    }
    Path.clear();
    {
        std::lock_guard lock(reportedMutex);
        if (reported == folder && reportedTo == &GetErrorReporter()) return;
        reported = folder;
        reportedTo = &GetErrorReporter();
    }
    ReportMessage("Could not create \"" + folder + "\" folder!");
}

void ExcludeTrailingSlash(const std::string& S, std::string& R) {
    R = (!S.empty() && S.back() == '/') ? S.substr(0, S.size() - 1) : S;
}

bool ForceFolders(const std::string& Path) {
    if (Path.empty()) return false;
    if (DirectoryExists(Path)) return true;
    std::error_code ec;
    fs::create_directories(Path, ec);
    return !ec && DirectoryExists(Path);
}

bool DirectoryExists(const std::string& Path) {
    std::error_code ec;
    return !Path.empty() && fs::is_directory(Path, ec);
}

void GetExeFolder(std::string& S) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    S = ec ? std::string("./") : exe.parent_path().string() + "/";
}

void GetProgramDataFolder(std::string& S) {
    if (const char* dir = std::getenv("KELVORA_DATA_DIR"); dir && *dir) {
        S = dir;
        if (S.back() != '/') S += '/';
        return;
    }
    GetExeFolder(S);
    S += "data/";
}

void ExtractParentDir(const std::string& Path, std::string& R) {
    if (Path.size() <= 2) {
        R = Path;
        return;
    }
    std::string p = Path;
    if (p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) {
        R = Path;
    } else {
        R = slash == 0 ? std::string("/") : p.substr(0, slash);
    }
}

bool FileThere(const std::string& Path) {
    std::error_code ec;
    return !Path.empty() && fs::exists(Path, ec) && !fs::is_directory(Path, ec);
}

void GetExtNoDot(const std::string& Name, std::string& R) {
    std::string name;
    NameFromPath(Name, name);
    const auto dot = name.rfind('.');
    R = dot == std::string::npos ? std::string() : name.substr(dot + 1, 3);
}

void NameFromPath(const std::string& Path, std::string& R) {
    const auto p = Path.rfind('/');
    R = p == std::string::npos ? Path : Path.substr(p + 1);
}

void StripPath(const std::string& Path, std::string& R) {
    NameFromPath(Path, R);
}

void ExtractFileNameNoExt(const std::string& Path, std::string& R) {
    std::string name;
    NameFromPath(Path, name);
    const auto dot = name.rfind('.');
    R = dot == std::string::npos ? name : name.substr(0, dot);
}

void ListFiles(std::vector<std::string>& List, std::string Folder, const std::string& Mask) {
    if (Folder.empty() || Folder.back() != '/') Folder += '/';
    // "*.*" is the everything-mask of older systems, where it also matches names without a dot.
    const std::string pattern = Mask == "*.*" ? std::string("*") : Mask;
    std::error_code ec;
    fs::directory_iterator it(Folder, ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        std::error_code dec;
        if (entry.is_directory(dec)) continue;
        const std::string name = entry.path().filename().string();
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) List.push_back(Folder + name);
    }
}

bool MoveFolderFiles(const std::string& Source, const std::string& Dest) {
    const bool ok = ForceFolders(Dest);
    if (Source.empty()) return ok;
    std::vector<std::string> files;
    ListFiles(files, Source, "*.*");
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        std::string name;
        NameFromPath(*it, name);
        const std::string target = JoinFolder(Dest, name);
        if (Exists(target)) continue; // never overwrite a file already there
        std::error_code ec;
        fs::rename(*it, target, ec);
        if (ec == std::errc::cross_device_link) {
            ec.clear();
            if (fs::copy_file(*it, target, ec) && !ec) fs::remove(*it, ec);
        }
    }
    return ok;
}

void ConvertStoredPath(const std::string& Stored, std::string& R) {
    // A path that starts with "/" was stored on this system, where "\" is a character of a name.
    if (!Stored.empty() && Stored.front() == '/') {
        R = Stored;
        return;
    }
    std::string p = Stored;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p.erase(0, 2);
    R = std::move(p);
}

void RebaseMovedFile(const std::string& NewBase, const std::string& OldBase, const std::string& StoredPath,
                     std::string& R) {
    if (Exists(StoredPath)) {
        R = StoredPath;
        return;
    }
    std::string stored, oldBase;
    ConvertStoredPath(StoredPath, stored);
    ConvertStoredPath(OldBase, oldBase);

    // Drop the common tail of the two trees: what is left are the old and the new roots of the move.
    std::string a = FolderOf(NewBase);
    std::string b = FolderOf(oldBase);
    for (;;) {
        const std::string la = LastFolderName(a);
        if (la.empty() || la != LastFolderName(b)) break;
        a = UpOneFolder(a);
        b = UpOneFolder(b);
    }
    std::size_t shared = 0;
    while (shared < stored.size() && shared < b.size() &&
           std::tolower(static_cast<unsigned char>(stored[shared])) ==
               std::tolower(static_cast<unsigned char>(b[shared])))
        ++shared;
    std::string rest = stored.substr(shared);
    if (!a.empty() && a.back() == '/' && !rest.empty() && rest.front() == '/') rest.erase(0, 1);
    R = a + rest;
    if (Exists(R)) return;

    std::string name;
    NameFromPath(stored, name);
    R = name.empty() ? std::string() : JoinFolder(FolderOf(NewBase), name);
    if (!Exists(R)) R.clear();
}

} // namespace kel
