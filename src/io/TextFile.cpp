/*
 * Reads a text file whole and splits it into lines, and joins lines back into one text for
 * writing. Reading runs in one direction: the file is opened, checked and copied into a string,
 * and only a complete string is split. Writing joins the lines first and hands the finished text
 * to WriteFileReplacing. Failures come back as false with a sentence in Why; a successful read
 * leaves Why untouched, so callers must go by the result.
 */
#include "io/TextFile.h"

#include "io/FileReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {

namespace {

std::string SystemReason(const std::string& what, const std::string& name, int err) {
    return what + " \"" + name + "\": " + std::strerror(err);
}

} // namespace

// Cuts at each line end and keeps empty lines between them: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitTextLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = Text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = Text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(Text, start, i - start);
        // Steps over the LF of a CR LF pair, which would otherwise count as a second line end and
        // add an empty line.
        if (c == '\r' && i + 1 < n && Text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // After a final line end start equals n, so nothing is added; an empty text gives no lines at
    // all.
    if (start < n) lines.emplace_back(Text, start, n - start);
    return lines;
}

std::string JoinTextLines(const std::vector<std::string>& Lines) {
    std::size_t size = 0;
    // The 2 is for the CR LF after each line, so the reserved size is exact.
    for (const std::string& l : Lines) size += l.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& l : Lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

bool ReadTextFile(const std::string& FileName, std::string& Text, std::string& Why) {
    Text.clear();
    if (FileName.empty()) {
        Why = "no file name given";
        return false;
    }
    // Opened without blocking, so a named pipe cannot hold the caller; checked on the open descriptor,
    // so what is read is what was checked.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Why = SystemReason("cannot open", FileName, errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        Why = SystemReason("cannot examine", FileName, errno);
    } else if (S_ISDIR(st.st_mode)) {
        Why = "\"" + FileName + "\" is a folder, not a file";
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        Why = "\"" + FileName + "\" is not a regular file";
        ok = false;
    } else if (static_cast<unsigned long long>(st.st_size) > MaxTextFileBytes) {
        Why = "\"" + FileName + "\" is too large to be a text file of this program";
        ok = false;
    }
    if (ok) {
        // The size from fstat only sets the reservation; the loop reads until read returns 0, so a
        // file that changes length meanwhile is still taken to its end.
        Text.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                // A signal interrupted the call before any data arrived; this is no failure, so
                // the read is repeated.
                if (errno == EINTR) continue;
                Why = SystemReason("cannot read", FileName, errno);
                ok = false;
                break;
            }
            Text.append(buf, static_cast<std::size_t>(n));
            if (Text.size() > MaxTextFileBytes) { // grew while being read
                Why = "\"" + FileName + "\" is too large to be a text file of this program";
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    if (!ok) {
        // Drops the part already read, so no caller can take a partial text for the file.
        Text.clear();
        Text.shrink_to_fit();
    }
    return ok;
}

bool ReadTextLines(const std::string& FileName, std::vector<std::string>& Lines, std::string& Why) {
    Lines.clear();
    std::string text;
    if (!ReadTextFile(FileName, text, Why)) return false;
    Lines = SplitTextLines(text);
    return true;
}

bool WriteTextFileReplacing(const std::string& FileName, const std::string& Text, std::string& Why) {
    return WriteFileReplacing(FileName, {Text}, Why);
}

bool WriteTextLinesReplacing(const std::string& FileName, const std::vector<std::string>& Lines,
                             std::string& Why) {
    return WriteTextFileReplacing(FileName, JoinTextLines(Lines), Why);
}

} // namespace kel
