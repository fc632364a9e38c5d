#include "io/TextFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {

namespace {

std::string SystemReason(const std::string& what, const std::string& name, int err) {
    return what + " \"" + name + "\": " + std::strerror(err);
}

// Writes all of Size bytes, retrying short writes and interruptions.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A name part no other writer (thread or process) picks at the same time.
std::string TempSuffix() {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(random() % 1000000u);
}

} // namespace

std::vector<std::string> SplitTextLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = Text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = Text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(Text, start, i - start);
        if (c == '\r' && i + 1 < n && Text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.emplace_back(Text, start, n - start);
    return lines;
}

std::string JoinTextLines(const std::vector<std::string>& Lines) {
    std::size_t size = 0;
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
        Text.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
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
    if (FileName.empty()) {
        Why = "no file name given";
        return false;
    }
    // A link is followed: the file it points to is replaced and the link stays a link.
    std::string target = FileName;
    char resolved[PATH_MAX];
    struct stat st {};
    if (::lstat(FileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::realpath(FileName.c_str(), resolved) != nullptr)
        target = resolved;
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Why = "\"" + target + "\" is a folder, not a file";
        return false;
    }
    // The temporary file lives in the target's folder, so the rename stays on one file system. It is
    // created with the usual permissions (the process's umask applies), not mkstemp's private ones.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = target + ".tmp" + TempSuffix();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        Why = SystemReason("cannot create a file beside", target, errno);
        return false;
    }
    // A replaced file keeps its permissions.
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    bool ok = WriteAll(fd, Text.data(), Text.size());
    if (!ok) Why = SystemReason("cannot write", target, errno);
    if (ok && ::fsync(fd) != 0) {
        Why = SystemReason("cannot write", target, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        Why = SystemReason("cannot write", target, errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        Why = SystemReason("cannot replace", target, errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool WriteTextLinesReplacing(const std::string& FileName, const std::vector<std::string>& Lines,
                             std::string& Why) {
    return WriteTextFileReplacing(FileName, JoinTextLines(Lines), Why);
}

} // namespace kel
