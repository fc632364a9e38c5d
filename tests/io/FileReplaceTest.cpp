// Putting files in place: every name the file system allows is written and read back by each writer,
// a name it does not allow and a missing folder are refused with what is wrong, and what a save killed
// half way leaves behind is swept at the next start, and nothing else.

#include "io/FileReplace.h"
#include "io/FrdFile.h"
#include "io/IniFile.h"
#include "io/IoTestFolder.h"
#include "io/TextFile.h"
#include "io/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;
using test::IoTestFolder;

// A name of Chars three-byte characters followed by Extension.
std::string CjkName(int Chars, const std::string& Extension) {
    std::string name;
    for (int i = 0; i < Chars; ++i) name += "\xE6\x97\xA5"; // U+65E5
    return name + Extension;
}

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Each writer of the program, writing a small file of its kind to Path and reading it back.
struct Writer {
    const char* kind;
    std::function<bool(const std::string& Path, std::string& Why)> write;
    std::function<bool(const std::string& Path)> readBack;
};

std::vector<Writer> Writers() {
    const std::int16_t samples[4] = {1, -2, 300, -32768};
    return {
        {"text",
         [](const std::string& p, std::string& why) { return WriteTextLinesReplacing(p, {"1\t2"}, why); },
         [](const std::string& p) { return IoTestFolder::Read(p) == "1\t2\r\n"; }},
        {"frd curve",
         [](const std::string& p, std::string& why) {
             DataArray phase{0, 10};
             why = "the curve was not saved";
             return SaveFRDFile({100, 200}, {80, 81.5}, phase, p);
         },
         [](const std::string& p) {
             DataArray f, m, ph;
             std::string first, second;
             return LoadFRDCurve(f, m, ph, p, first, second) && m == DataArray{80, 81.5} && ph[1] == 10;
         }},
        {"wav",
         [samples](const std::string& p, std::string& why) {
             return WriteWavFile(p, samples, sizeof samples, 1, 48000, 16, &why);
         },
         [samples](const std::string& p) {
             Track t;
             return ReadWavFile(p, t, 0, 0) && t.Left.size() == 4 &&
                    std::lround(t.Left[2] * 32768) == samples[2];
         }},
        {"ini",
         [](const std::string& p, std::string& why) {
             IniDocument doc;
             doc.SetValue("Gen", "Showdegree", "1");
             why = "the ini file was not saved";
             return doc.Save(p);
         },
         [](const std::string& p) { return IniFile(p).ReadBool("Gen", "Showdegree", false); }},
    };
}

TEST(FileReplace, EveryNameTheFileSystemAllowsIsSavedAndReadBack) {
    IoTestFolder dir;
    const long limit = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GE(limit, 255);
    const std::string longest(static_cast<std::size_t>(limit) - 4, 'n');
    for (const Writer& w : Writers()) {
        for (const std::string& name : {longest + ".frd", CjkName(83, ".frd"), CjkName(85, "")}) {
            const std::string path = (dir.Path() / name).string();
            std::string why;
            ASSERT_TRUE(w.write(path, why)) << w.kind << " " << name.size() << " bytes: " << why;
            EXPECT_TRUE(w.readBack(path)) << w.kind << " " << name.size() << " bytes";
            fs::remove(path);
        }
        EXPECT_EQ(dir.EntryCount(), 0u) << w.kind << ": no temporary file is left";
    }
}

// A name longer than the file system allows (a hundred characters of three bytes are 300 bytes) and a
// folder that is gone are refused with what is wrong, before anything is written.
TEST(FileReplace, ANameTooLongOrAMissingFolderIsRefusedWithWhatIsWrong) {
    IoTestFolder dir;
    const long limit = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    const std::string gone = (dir.Path() / "gone").string();
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir.Path() / std::string(static_cast<std::size_t>(limit) + 1, 'n')).string(),
         "too long: " + std::to_string(limit + 1) + " bytes"},
        {(dir.Path() / CjkName(100, ".frd")).string(), "too long: 304 bytes"},
        {gone + "/curve.frd", "the folder \"" + gone + "\" does not exist"},
    };
    for (const Writer& w : Writers()) {
        for (const auto& c : cases) {
            std::string why;
            EXPECT_FALSE(w.write(c.path, why)) << w.kind;
            if (std::string(w.kind) == "text" || std::string(w.kind) == "wav") {
                EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            }
        }
    }
    EXPECT_EQ(dir.EntryCount(), 0u);
}

TEST(FileReplace, TheProgramsTemporaryNamesAreRecognisedAndNothingElse) {
    const struct {
        const char* name;
        long pid; // 0: not a temporary file of the program
    } cases[] = {
        {".kelvora-123-0.tmp", 123},
        {".kelvora-4194304-17.tmp", 4194304},
        {"Kelvora.ini.tmp99_3", 99},  // the settings file's, from earlier versions
        {"Cal.ini.tmp7_0", 7},        // another settings file's
        {".kelvora-123.tmp", 0},      // no counter
        {".kelvora-12a-0.tmp", 0},    // not a number
        {".kelvora-123-0.tmpx", 0},   // more after the end
        {"kelvora-123-0.tmp", 0},     // not hidden
        {"Kelvora.ini.tmp99", 0},     // no counter
        {"notes.tmp", 0},             // a user's file
        {"data.tmp2024-01-15", 0},    // a user's file that only looks like one
        {".ini.tmp5_5", 0},           // no file name before
        {"curve.frd.tmp12-3-456", 0}, // an earlier text temporary: not recognisably ours in a user's folder
    };
    for (const auto& c : cases) {
        long pid = 0;
        EXPECT_EQ(IsProgramTemporaryName(c.name, pid), c.pid != 0) << c.name;
        if (c.pid != 0) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
}

// A process killed while it saves the settings over and over leaves its temporary file behind; the sweep
// at the next start removes it, keeps the settings file whole, and keeps every file that is not a
// temporary of an ended run (a running copy's, the user's own).
TEST(FileReplace, WhatAKilledSaveLeftIsSweptAndNothingElse) {
    IoTestFolder dir;
    const std::string ini = (dir.Path() / "Kelvora.ini").string();
    IniDocument big;
    big.SetValue("UserID", "UserID", std::string(512 * 1024, 'x'));
    ASSERT_TRUE(big.Save(ini));
    const std::string saved = IoTestFolder::Read(ini);

    for (int run = 0; run < 3; ++run) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // One temporary file that a kill at this moment would leave, then saves until killed.
            std::string why;
            if (CreateTemporaryBeside(ini, why).empty()) ::_exit(1);
            if (::write(ready[1], "r", 1) != 1) ::_exit(1);
            for (;;) big.Save(ini);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    EXPECT_GE(dir.EntryCount(), 4u) << "each killed run left its temporary file";

    // A running copy's temporary file (this process stands in for it), one of an ended run in the old
    // form, and the user's files.
    const std::string running = ".kelvora-" + std::to_string(::getppid()) + "-0.tmp";
    dir.Write(running, "in the middle of a save");
    dir.Write("Kelvora.ini.tmp" + std::to_string(EndedProcess()) + "_0", "[FR]\nStart=");
    dir.Write("notes.tmp", "mine");
    dir.Write("data.tmp2024-01-15", "mine");

    EXPECT_GE(SweepStaleTemporaries(dir.Path().string()), 4);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"Kelvora.ini", running, "notes.tmp", "data.tmp2024-01-15"}));
    EXPECT_EQ(IoTestFolder::Read(ini), saved) << "the settings file is whole";
    EXPECT_EQ(SweepStaleTemporaries((dir.Path() / "none").string()), 0);
}

} // namespace
} // namespace kel
