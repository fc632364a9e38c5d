#pragma once
// Files for the fuzz targets of readers that take a path: the input as a file, and a scratch file for
// what a target writes back. Both live in memory, so that the writers' syncs cost nothing.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kel::fuzz {

// The path of one in-memory file that holds the bytes given (the same file for every input).
inline std::string InputFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("fuzz-input", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

// A path named `name` in a folder of this process's own in the memory file system (made at the first
// call, removed when the process ends normally); the writers replace files by a temporary and a rename,
// which needs a real folder.
inline std::string ScratchFile(const std::string& name) {
    static std::string dir;
    if (dir.empty()) {
        char d[] = "/dev/shm/kel-fuzz-XXXXXX";
        if (mkdtemp(d) == nullptr) std::abort();
        dir = d;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
    }
    return dir + "/" + name;
}

} // namespace kel::fuzz
