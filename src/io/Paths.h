#pragma once
// Where the program keeps its files and how it spells and splits file names. Paths use "/"; folder
// names returned with a trailing separator say so. Paths read from older files may carry "\" and a
// drive letter: ConvertStoredPath turns them into this system's form.

#include <string>
#include <vector>

namespace kel {

// The public data folder with a trailing "/": $XDG_DATA_HOME/Kelvora/ (default ~/.local/share/Kelvora/),
// created on the first request that finds it missing. When it cannot be created the failure is
// reported (ReportMessage) and Path is empty, so callers work relative to the current folder.
void GetPublicDataFolder(std::string& Path);

// S without one trailing "/".
void ExcludeTrailingSlash(const std::string& S, std::string& R);
// True when Path exists as a folder; otherwise the missing folders are created from the outermost down
// and the result is true unless a creation fails. An empty Path gives false.
bool ForceFolders(const std::string& Path);
bool DirectoryExists(const std::string& Path);
// The program's own folder with a trailing "/".
void GetExeFolder(std::string& S);
// The folder of the files the program ships beside itself (stimuli, reference responses, default
// calibration), with a trailing "/": the program's folder plus "data/". $KELVORA_DATA_DIR, when set
// and not empty, names the folder instead (tests run from other folders than the program).
void GetProgramDataFolder(std::string& S);
// Path without its last component (a trailing "/" ignored) and without the separator before it, except
// that the root stays "/". Paths of 2 characters or fewer and paths without a separator are unchanged.
void ExtractParentDir(const std::string& Path, std::string& R);
// True when Path names an existing entry that is not a folder.
bool FileThere(const std::string& Path);
// The extension of the file name without its ".", at most 3 characters ("x.frdx" -> "frd").
void GetExtNoDot(const std::string& Name, std::string& R);
// The text after the last "/" (all of Path when there is none).
void NameFromPath(const std::string& Path, std::string& R);
void StripPath(const std::string& Path, std::string& R);
// The file name without folder and extension.
void ExtractFileNameNoExt(const std::string& Path, std::string& R);
// Adds Folder + name of every entry of Folder that matches Mask ("*.frd"; letter case ignored, "*.*"
// matches every name) to List, in the order the system reports them; folders are skipped. A "/" is
// appended to Folder when it lacks one.
void ListFiles(std::vector<std::string>& List, std::string Folder, const std::string& Mask);
// ForceFolders(Dest), then every file of Source moved into Dest, the last found first. A file whose name
// already exists in Dest stays where it is. Nothing is moved for an empty Source. The result is that
// of ForceFolders.
bool MoveFolderFiles(const std::string& Source, const std::string& Dest);
// Resolves StoredPath, saved in a file at OldBase, after the folder tree moved so that the same file
// now lives at NewBase. R is StoredPath when it exists, else the path rebuilt under NewBase's folder,
// else the file of that name beside NewBase, else empty.
void RebaseMovedFile(const std::string& NewBase, const std::string& OldBase, const std::string& StoredPath,
                     std::string& R);
// A path as stored by another system, in this system's form: every "\" becomes "/" and a leading drive
// ("C:") is dropped, so "C:\Meas\a.frd" becomes "/Meas/a.frd". A path that starts with "/" is this
// system's own and stays as it is ("/home/u/a\b" names the folder "a\b").
void ConvertStoredPath(const std::string& Stored, std::string& R);

} // namespace kel
