// The start on a data folder: a second copy on the same folder is told of the first, and the temporary
// files that saves killed in an earlier run left behind are gone, in every folder the program saves into,
// while everything else stays.

#include "mainwindow/DataFolderGuard.h"

#include "io/FileReplace.h"
#include "io/IoTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace kel {
namespace {

namespace fs = std::filesystem;

// Three guards are made in turn on one folder: the first takes the lock, the second is refused
// while the first lives, and the third gets the lock once the first is destroyed.
TEST(DataFolderGuard, ASecondCopyOnTheSameFolderIsToldAndTheNextStartTakesTheFolderOver) {
    test::IoTestFolder dir;
    const QString folder = QString::fromStdString(dir.Path().string() + "/");
    // Held by pointer so that reset() below can end this guard midway while the folder stays in
    // place.
    auto first = std::make_unique<DataFolderGuard>(folder);
    EXPECT_TRUE(first->Locked());
    EXPECT_TRUE(first->OtherCopyMessage().isEmpty());
    {
        const DataFolderGuard second(folder);
        EXPECT_FALSE(second.Locked());
        const std::string text = second.OtherCopyMessage().toStdString();
        // Both guards live in this test process, so the holder named in the message is the test's
        // own process number.
        EXPECT_NE(text.find("process " + std::to_string(::getpid())), std::string::npos) << text;
        EXPECT_NE(text.find(dir.Path().string()), std::string::npos) << text;
        EXPECT_NE(text.find("\"Kelvora.ini\""), std::string::npos) << text;
    }
    EXPECT_TRUE(first->Locked()) << "the second copy leaves the first one's lock alone";
    first.reset();
    const DataFolderGuard next(folder);
    EXPECT_TRUE(next.Locked());
    EXPECT_TRUE(next.OtherCopyMessage().isEmpty());
    EXPECT_TRUE(DataFolderGuard(QString()).OtherCopyMessage().isEmpty());
}

TEST(DataFolderGuard, TemporariesOfEndedRunsGoFromEveryFolderTheProgramSavesInto) {
    test::IoTestFolder data, curves, compression, dialogs;
    // The child exits at once and waitpid collects it, which leaves a number that belongs to an
    // ended process. Without the wait it would linger as a zombie and its number would still count
    // as existing.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string ended = ".kelvora-" + std::to_string(child) + "-0.tmp";
    // The test's parent is still running, so a temporary file with its number stands for a save in
    // progress and must survive.
    const std::string running = ".kelvora-" + std::to_string(::getppid()) + "-0.tmp";
    // The guard is given the data folder only; the other three folders are reached through these
    // settings, written with and without a closing slash.
    data.Write("Kelvora.ini", "[AutoInc]\nFolder=" + curves.Path().string() +
                                  "/\nLastDialogFolder=" + dialogs.Path().string() +
                                  "\n[FR]\nComprDir=" + compression.Path().string() + "\n");
    for (const test::IoTestFolder* f : {&data, &curves, &compression, &dialogs}) {
        f->Write(ended, "a save killed half way");
        f->Write(running, "a running copy's save");
        f->Write("notes.tmp", "the user's");
    }
    data.Write("MicSlot2/" + ended, "a slot's copy killed half way");
    data.Write("MicSlot2/cal.kvm", "a slot's copy");

    const DataFolderGuard guard(QString::fromStdString(data.Path().string()));
    // One ended file in each of the four folders plus the one in MicSlot2 gives 4 + 1 = 5; the
    // running copy's files and notes.tmp are not counted.
    EXPECT_EQ(guard.Swept(), 5);
    for (const test::IoTestFolder* f : {&data, &curves, &compression, &dialogs}) {
        EXPECT_FALSE(fs::exists(f->Path() / ended)) << f->Path();
        EXPECT_TRUE(fs::exists(f->Path() / running)) << f->Path();
        EXPECT_TRUE(fs::exists(f->Path() / "notes.tmp")) << f->Path();
    }
    EXPECT_FALSE(fs::exists(data.Path() / "MicSlot2" / ended));
    EXPECT_TRUE(fs::exists(data.Path() / "MicSlot2" / "cal.kvm"));
}

} // namespace
} // namespace kel
