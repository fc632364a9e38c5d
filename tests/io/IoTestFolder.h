#pragma once
// A private temporary folder per test, removed afterwards, with small helpers to put files into it and
// read them back byte for byte.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kel::test {

class IoTestFolder {
public:
    IoTestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kel_io_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~IoTestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    IoTestFolder(const IoTestFolder&) = delete;
    IoTestFolder& operator=(const IoTestFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The full name of Name inside the folder (sub-folders are created).
    std::string File(const std::string& Name) const {
        const std::filesystem::path p = path_ / Name;
        std::filesystem::create_directories(p.parent_path());
        return p.string();
    }
    std::string Write(const std::string& Name, const std::string& Bytes) const {
        const std::string p = File(Name);
        std::ofstream(p, std::ios::binary) << Bytes;
        return p;
    }
    static std::string Read(const std::string& FullName) {
        std::ifstream in(FullName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // How many entries the folder holds (to see that no temporary file was left behind).
    std::size_t EntryCount() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_)) ++n;
        return n;
    }

private:
    std::filesystem::path path_;
};

} // namespace kel::test
