#pragma once
// Putting a whole file in place: the bytes go to a temporary file beside the target, which is renamed
// over it only when complete, so a failed or interrupted write never leaves a truncated file where the
// old one was. Every writer of the program (text files, "Kelvora.ini", WAV files, pictures) goes through
// here.
//
// The temporary file has a short name of its own (".kelvora-<pid>-<n>.tmp"), not the target's name with
// something appended: any name the file system allows can be saved, however long. A process killed
// between creating and renaming its temporary file leaves it behind; SweepStaleTemporaries removes such
// files at the next start, and only files of that form whose process is gone.

#include <string>
#include <string_view>
#include <vector>

namespace kel {

// Writes the concatenation of Parts to a new file beside FileName, flushes it to the disk and renames it
// over FileName (through a link, the file it points to; a replaced file keeps its permissions, a new
// one gets the usual ones). Any failure (no folder, no room, no permission, FileName a folder) leaves an
// existing FileName as it was, removes the temporary file and returns false with a plain reason in Why:
// a missing folder is named, and a name longer than the folder's file system allows is refused with
// its length and the limit, in bytes, before anything is written.
bool WriteFileReplacing(const std::string& FileName, const std::vector<std::string_view>& Parts,
                        std::string& Why);

// Creates an empty temporary file beside Target (in Target's folder, with a name of the form above) and
// returns its full name; empty with the reason in Why when it cannot be created. For writers that put
// several files in place together: they fill the temporaries first and rename them all at the end.
std::string CreateTemporaryBeside(const std::string& Target, std::string& Why);

// True for a file name (without folder) that the program's writers give their temporary files, now or
// in earlier versions (the settings files' "<name>.ini.tmp<pid>_<n>"), with the id of the process that
// made it in Pid.
bool IsProgramTemporaryName(std::string_view Name, long& Pid);

// Removes from Folder (not its subfolders) every file whose name IsProgramTemporaryName accepts and
// whose process no longer runs; a temporary file of a running process (another copy of the program in
// the middle of a save) stays. Returns how many files were removed. A missing folder removes nothing.
int SweepStaleTemporaries(const std::string& Folder);

} // namespace kel
