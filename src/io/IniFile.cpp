#include "io/IniFile.h"

#include "io/DataMathText.h"
#include "io/FileReplace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool IsComment(std::string_view t) {
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// Text that is no settings text: control characters (other than tabs) or bytes that are no UTF-8.
bool IsDamagedText(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        const auto u = static_cast<unsigned char>(line[i]);
        if (u < 0x80) {
            if ((u < 0x20 && u != '\t') || u == 0x7F) return true;
            ++i;
            continue;
        }
        const size_t len = u >= 0xC2 && u <= 0xDF   ? 2
                           : u >= 0xE0 && u <= 0xEF ? 3
                           : u >= 0xF0 && u <= 0xF4 ? 4
                                                    : 0;
        if (len == 0 || i + len > line.size()) return true;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return true;
        i += len;
    }
    return false;
}

// Settings are UTF-8 text: a line that is none, or of a length no setting has, is damage, not something
// to keep; so is a line that is no section, key, comment or blank.
bool IsDamagedLine(std::string_view line) {
    return line.size() > kMaxIniLineLength || IsDamagedText(line);
}

// A key that reads back as itself: no "=" (the value would start there), not the start of a comment
// or a section, and one line of text.
bool IsKeyName(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos && !IsComment(name) &&
           name.front() != '[' && !IsDamagedText(name);
}

// A section name that reads back as itself: no "]" (the name would end there), one line of text.
bool IsSectionName(std::string_view section) {
    return section.find(']') == std::string_view::npos && !IsDamagedText(section);
}

} // namespace

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    // The limit holds for the file as it is, byte-order mark included: Load reads one byte more than
    // the limit, so only a comparison before the mark is taken off sees that the file went on.
    if (text.size() > kMaxIniFileSize) {
        // Keep whole lines only.
        const size_t lastBreak = text.find_last_of("\r\n", kMaxIniFileSize - 1);
        text = text.substr(0, lastBreak == std::string_view::npos ? 0 : lastBreak + 1);
        doc.damaged_ = true;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.bom_ = true;
        text.remove_prefix(3);
    }
    // The list of lines takes one allocation, not one per doubling: every read of a setting parses the
    // whole file.
    size_t breaks = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++breaks;
    doc.lines_.reserve(breaks + 1);
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t br = text.find_first_of("\r\n", pos);
        std::string_view raw =
            text.substr(pos, br == std::string_view::npos ? std::string_view::npos : br - pos);
        pos = (br == std::string_view::npos) ? text.size() : br + 1;
        if (br != std::string_view::npos && text[br] == '\r' && pos < text.size() && text[pos] == '\n') {
            ++pos;
            doc.crlf_ = true;
        }
        if (IsDamagedLine(raw)) {
            doc.damaged_ = true;
            continue;
        }
        Line line;
        line.text = std::string(raw);
        const std::string_view t = Trim(raw);
        if (t.size() >= 2 && t.front() == '[') {
            const size_t close = t.find(']');
            if (close != std::string_view::npos) {
                line.isSection = true;
                line.name = std::string(Trim(t.substr(1, close - 1)));
                inSection = true;
            }
        } else if (inSection && !IsComment(t)) {
            const size_t eq = t.find('=');
            if (eq != std::string_view::npos && eq > 0) {
                line.isKey = true;
                line.name = std::string(Trim(t.substr(0, eq)));
                line.value = Unquote(Trim(t.substr(eq + 1)));
            }
        }
        if (!line.isSection && !line.isKey && !t.empty() && !IsComment(t)) {
            // Text that is no section, key or comment carries no setting.
            doc.damaged_ = true;
            continue;
        }
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

IniDocument IniDocument::Load(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // One byte more than a document may hold tells Parse that the file was longer. The buffer is sized
    // to the file (a settings file is a few kilobytes, and every read of a setting loads it); it grows
    // in steps only for a file that grew since, or one whose size the system does not tell.
    constexpr size_t kWanted = kMaxIniFileSize + 1;
    constexpr size_t kStep = 16 * 1024;
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    std::string text;
    text.resize(sized ? std::min(static_cast<size_t>(st.st_size) + 1, kWanted) : std::min(kStep, kWanted));
    size_t got = 0;
    while (got < kWanted) {
        if (got == text.size()) text.resize(std::min(got + kStep, kWanted));
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return Parse(text);
}

std::string IniDocument::Text() const {
    std::string out;
    if (bom_) out += "\xEF\xBB\xBF";
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (const Line& l : lines_) {
        out += l.text;
        out += eol;
    }
    return out;
}

bool IniDocument::Save(const std::filesystem::path& path) const {
    const std::string text = Text();
    std::string why;
    return WriteFileReplacing(path.string(), {text}, why);
}

std::optional<std::pair<size_t, size_t>> IniDocument::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!lines_[i].isSection || !SameName(lines_[i].name, section)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && !lines_[end].isSection) ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (size_t i = range->first + 1; i < range->second; ++i)
        if (lines_[i].isKey && SameName(lines_[i].name, key)) return lines_[i].value;
    return std::nullopt;
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view name = Trim(key);
    // A value is one line of text: a line break in it would add lines (sections and keys of its
    // choosing), and control characters or bytes that are no UTF-8 would make its line damage that the
    // next read drops. Such a value is not written, and no earlier value stays to stand for it.
    if (IsDamagedText(value) || !IsKeyName(name) || !IsSectionName(section)) {
        while (Value(section, key)) DeleteKey(section, key);
        return false;
    }
    Line line;
    line.isKey = true;
    line.name = std::string(name);
    line.value = std::string(value);
    // Blanks at either end and a pair of enclosing quotes would be taken off when read: such a value is
    // written inside quotes, which the reader removes, so it reads back as it was given.
    const bool quote = Trim(value).size() != value.size() || Unquote(value).size() != value.size();
    const std::string stored = quote ? "\"" + std::string(value) + "\"" : std::string(value);
    line.text = line.name + "=" + stored;

    const auto range = FindSection(section);
    if (!range) {
        // A blank line before a new section keeps the file readable, as the system's writer does.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
        Line head;
        head.isSection = true;
        head.name = std::string(Trim(section));
        head.text = "[" + head.name + "]";
        lines_.push_back(std::move(head));
        lines_.push_back(std::move(line));
        return true;
    }
    size_t lastContent = range->first;
    for (size_t i = range->first + 1; i < range->second; ++i) {
        if (lines_[i].isKey && SameName(lines_[i].name, key)) {
            line.name = lines_[i].name; // keep the spelling already in the file
            line.text = line.name + "=" + stored;
            lines_[i] = std::move(line);
            return true;
        }
        if (!Trim(lines_[i].text).empty()) lastContent = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), std::move(line));
    return true;
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const auto range = FindSection(section);
    if (!range) return;
    for (size_t i = range->first + 1; i < range->second; ++i) {
        if (lines_[i].isKey && SameName(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void IniDocument::EraseSection(std::string_view section) {
    while (const auto range = FindSection(section))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(range->second));
}

bool IniDocument::SectionExists(std::string_view section) const {
    return FindSection(section).has_value();
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> out;
    for (const Line& l : lines_)
        if (l.isSection) out.push_back(l.name);
    return out;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const auto range = FindSection(section))
        for (size_t i = range->first + 1; i < range->second; ++i)
            if (lines_[i].isKey) out.push_back(lines_[i].name);
    return out;
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    std::string_view t = Trim(text);
    bool neg = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    if (neg) v = -v;
    if (base == 16 && !neg && v > INT32_MAX && v <= UINT32_MAX) v = static_cast<std::int32_t>(v); // $FFFFFFFF
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<double> ParseIniFloat(std::string_view text) {
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return std::nullopt;
    // from_chars would accept "inf" and "nan"; settings must hold real numbers.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string FormatIniFloat(double value) {
    std::string s;
    FloatToStrDot(s, value);
    return s;
}

namespace {
// Writers of one process take turns, so that two changes at the same moment both reach the file.
std::mutex gWriteMutex;
} // namespace

template <class F> bool IniFile::Modify(F&& change) {
    const std::lock_guard lock(gWriteMutex);
    IniDocument doc = IniDocument::Load(path_);
    const std::string before = doc.Text();
    change(doc);
    if (doc.Text() == before) return true; // nothing to write
    return doc.Save(path_);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = IniDocument::Load(path_).Value(section, key);
    return v ? *v : std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const auto v = IniDocument::Load(path_).Value(section, key);
    if (!v) return def;
    return ParseIniInteger(*v).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const auto v = IniDocument::Load(path_).Value(section, key);
    if (!v) return def;
    return ParseIniFloat(*v).value_or(def);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return IniDocument::Load(path_).Value(section, key).has_value();
}

bool IniFile::SectionExists(std::string_view section) const {
    return IniDocument::Load(path_).SectionExists(section);
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    return IniDocument::Load(path_).Keys(section);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    bool stored = true;
    const bool saved = Modify([&](IniDocument& d) { stored = d.SetValue(section, key, value); });
    return saved && stored;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    return WriteString(section, key, FormatIniFloat(value));
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    return Modify([&](IniDocument& d) { d.DeleteKey(section, key); });
}

bool IniFile::EraseSection(std::string_view section) {
    return Modify([&](IniDocument& d) { d.EraseSection(section); });
}

} // namespace kel
