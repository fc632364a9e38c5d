#include "io/FileReplace.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {

namespace {

constexpr std::string_view kPrefix = ".kelvora-";
constexpr std::string_view kSuffix = ".tmp";

std::string SystemReason(const std::string& what, const std::string& name, int err) {
    return what + " \"" + name + "\": " + std::strerror(err);
}

// The folder a path lies in ("." for a bare name); the root stays "/".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a file could not be created in the folder of target: a missing folder is named as such.
std::string CreateReason(const std::string& target, int err) {
    const std::string folder = FolderOf(target);
    if (err == ENOENT && !IsFolder(folder)) return "the folder \"" + folder + "\" does not exist";
    return SystemReason("cannot create a file beside", target, err);
}

// A name longer than its folder's file system allows is refused before anything is written, with the
// limit in bytes (a name in a script of three-byte characters reaches it at a third of that length).
bool NameFits(const std::string& target, std::string& why) {
    const std::size_t slash = target.rfind('/');
    const std::size_t length = slash == std::string::npos ? target.size() : target.size() - slash - 1;
    const long limit = ::pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
    if (limit <= 0 || length <= static_cast<std::size_t>(limit)) return true;
    why = "the file name is too long: " + std::to_string(length) + " bytes, where the folder \"" +
          FolderOf(target) + "\" allows at most " + std::to_string(limit);
    return false;
}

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

// Creates the temporary file exclusively; -1 with errno set when it cannot.
int OpenTemporary(const std::string& target, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(target);
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        temp = folder + "/" + std::string(kPrefix) + pid + "-" + std::to_string(counter.fetch_add(1)) +
               std::string(kSuffix);
        // The usual permissions (the process's umask applies), not a private temporary file's.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The renamed entry reaches the disk too.
void SyncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

// Reads an unsigned decimal number of at least one digit from the front of s.
bool TakeNumber(std::string_view& s, long& value) {
    std::size_t n = 0;
    long v = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9' && n < 10) v = v * 10 + (s[n++] - '0');
    if (n == 0 || (n < s.size() && s[n] >= '0' && s[n] <= '9')) return false;
    s.remove_prefix(n);
    value = v;
    return true;
}

bool TakeChar(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

bool ProcessGone(long pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

bool WriteFileReplacing(const std::string& FileName, const std::vector<std::string_view>& Parts,
                        std::string& Why) {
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
    if (!NameFits(target, Why)) return false;
    // In the target's folder, so that the rename stays on one file system.
    std::string temp;
    const int fd = OpenTemporary(target, temp);
    if (fd < 0) {
        Why = CreateReason(target, errno);
        return false;
    }
    // A replaced file keeps its permissions.
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    bool ok = true;
    for (std::string_view part : Parts)
        if (ok && !WriteAll(fd, part.data(), part.size())) ok = false;
    if (ok && ::fsync(fd) != 0) ok = false;
    if (!ok) Why = SystemReason("cannot write", target, errno);
    if (::close(fd) != 0 && ok) {
        Why = SystemReason("cannot write", target, errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
        Why = SystemReason("cannot replace", target, errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(FolderOf(target));
    return true;
}

std::string CreateTemporaryBeside(const std::string& Target, std::string& Why) {
    if (Target.empty()) {
        Why = "no file name given";
        return {};
    }
    if (!NameFits(Target, Why)) return {};
    std::string temp;
    const int fd = OpenTemporary(Target, temp);
    if (fd < 0) {
        Why = CreateReason(Target, errno);
        return {};
    }
    ::close(fd);
    return temp;
}

bool IsProgramTemporaryName(std::string_view Name, long& Pid) {
    long n = 0;
    // ".kelvora-<pid>-<n>.tmp"
    if (Name.starts_with(kPrefix)) {
        std::string_view s = Name.substr(kPrefix.size());
        if (TakeNumber(s, Pid) && TakeChar(s, '-') && TakeNumber(s, n) && s == kSuffix) return true;
    }
    // Earlier versions named the settings files' temporaries "<name>.ini.tmp<pid>_<n>".
    const std::size_t tmp = Name.rfind(".ini.tmp");
    if (tmp == std::string_view::npos || tmp == 0) return false;
    std::string_view s = Name.substr(tmp + 8);
    return TakeNumber(s, Pid) && TakeChar(s, '_') && TakeNumber(s, n) && s.empty();
}

int SweepStaleTemporaries(const std::string& Folder) {
    if (Folder.empty()) return 0;
    DIR* dir = ::opendir(Folder.c_str());
    if (dir == nullptr) return 0;
    const std::string base = Folder.back() == '/' ? Folder : Folder + "/";
    const long self = static_cast<long>(::getpid());
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        long pid = 0;
        if (!IsProgramTemporaryName(e->d_name, pid) || pid == self || !ProcessGone(pid)) continue;
        const std::string path = base + e->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace kel
