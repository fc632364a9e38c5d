#pragma once
// The program's settings files ("Kelvora.ini" and friends) follow the classic profile-string rules:
// section and key names match without regard to ASCII case, values are raw text with surrounding
// blanks and one pair of matching quotes removed, booleans are integers, floats use "." whatever the
// locale, and text that does not convert yields the caller's default. Lines the program does not
// understand (comments, blank lines, foreign keys) are kept in place when a value is written.
//
// Text that cannot be settings is not kept: a line with control characters or bytes that are no UTF-8
// (a file overwritten with binary data, a truncated copy), a line longer than kMaxIniLineLength, text
// that is no section, key, comment or blank line, and whatever lies beyond the first kMaxIniFileSize
// bytes. Such a document reads as if those lines were absent, says so through
// Damaged(), and is saved without them.
//
// IniFile opens the file for every access and closes it again, so each write is on disk at once; a
// write replaces the file through a temporary file and a rename, so a failed or interrupted save
// leaves the previous file whole. IniDocument is the parsed text, for callers that read or write
// several keys in one open.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

inline constexpr std::size_t kMaxIniLineLength = 8192;
inline constexpr std::size_t kMaxIniFileSize = 1 << 20;

class IniDocument {
public:
    // Parses text (LF, CRLF or CR lines, an optional UTF-8 byte-order mark).
    static IniDocument Parse(std::string_view text);
    // Reads a file; a missing or unreadable file gives an empty document.
    static IniDocument Load(const std::filesystem::path& path);
    // Writes the document to a temporary file beside path, flushes it and renames it over path.
    // On any failure the temporary file is removed, path is left as it was and false is returned.
    bool Save(const std::filesystem::path& path) const;
    std::string Text() const;
    // True when the text held lines that cannot be settings (dropped on parsing).
    bool Damaged() const { return damaged_; }

    // The raw value (trimmed, one pair of matching quotes removed) or nothing when the key is absent.
    // With duplicates the first section and the first key of that name win.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Replaces the value of the first matching key, or appends the key to the section, or appends
    // the section to the end of the document; Value then gives value exactly as given (a value with
    // blanks at either end, or within a pair of quotes, is written quoted). A value that is no single
    // line of text (a line break or other control character, bytes that are no UTF-8), a key that
    // could not be read back as itself (empty, with "=", starting a comment or a section) or a section
    // name with "]" is not written: the key is removed and false returned.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);
    bool SectionExists(std::string_view section) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct Line {
        std::string text; // the line as it stands in the file
        bool isSection = false;
        bool isKey = false;
        std::string name; // section name or key name, trimmed
        std::string value;
    };
    std::vector<Line> lines_;
    bool crlf_ = false;
    bool bom_ = false;
    bool damaged_ = false;

    // [begin, end) of the lines that belong to a section header; begin is the header itself.
    std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;
};

// Encodings of the settings files, usable on any text source.
std::optional<std::int32_t> ParseIniInteger(std::string_view text); // decimal, or hex as 0x.. / $..
std::optional<double> ParseIniFloat(std::string_view text);         // "." decimal, finite only
std::string FormatIniFloat(double value); // the program's general text: 15 significant digits, "."

class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& Path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    // Any integer other than 0 is true; text that is no integer gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    bool SectionExists(std::string_view section) const;
    std::vector<std::string> ReadSection(std::string_view section) const; // key names

    // Each write is a complete load, change and atomic save; false when the file could not be saved,
    // and for WriteString also when IniDocument::SetValue refused the value.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value); // "1" / "0"
    bool WriteFloat(std::string_view section, std::string_view key, double value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

private:
    std::filesystem::path path_;
    template <class F> bool Modify(F&& change);
};

} // namespace kel
