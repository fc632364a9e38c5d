#pragma once
// Whole-file text reading and writing for the program's own text formats. Readers take a file in one
// piece and split it into lines, so a parser never sees a half-read file; writers build the complete
// text first and put it in place by renaming a finished temporary file, so a failed write never leaves
// a truncated file where the old one was.

#include <cstddef>
#include <string>
#include <vector>

namespace kel {

// Larger files are refused: no curve, list or listing of the program comes near this, and reading a
// huge or endless file would stall the window that asked for it.
inline constexpr std::size_t MaxTextFileBytes = 256u * 1024u * 1024u;

// The lines of Text, split at CR LF, LF or CR. A final line end does not start another (empty) line.
std::vector<std::string> SplitTextLines(const std::string& Text);

// The lines joined, each followed by CR LF (the line ends the program writes).
std::string JoinTextLines(const std::vector<std::string>& Lines);

// Reads the whole of FileName into Text. False with a plain reason in Why when it is missing, a folder
// or another kind of non-regular file, unreadable, or larger than MaxTextFileBytes; Text is then empty.
bool ReadTextFile(const std::string& FileName, std::string& Text, std::string& Why);
// ReadTextFile followed by SplitTextLines.
bool ReadTextLines(const std::string& FileName, std::vector<std::string>& Lines, std::string& Why);

// Writes Text to a temporary file beside FileName and renames it over FileName (WriteFileReplacing,
// FileReplace.h: through a link, the file it points to). Any failure (no folder, no room, no
// permission, FileName a folder) leaves an existing FileName as it was, removes the temporary file and
// returns false with the reason in Why.
bool WriteTextFileReplacing(const std::string& FileName, const std::string& Text, std::string& Why);
// The same for lines ended by CR LF.
bool WriteTextLinesReplacing(const std::string& FileName, const std::vector<std::string>& Lines,
                             std::string& Why);

} // namespace kel
