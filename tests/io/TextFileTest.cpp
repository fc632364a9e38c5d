/*
 * Checks how text is split into lines and joined again, and how text files are read and replaced.
 * Reads either fill the text or clear it and give a reason. Writes are checked by the contents and
 * permissions of the target and by the number of entries in the folder, which would betray a
 * temporary file left behind. Refused or broken writes must leave the old file whole.
 */
#include "io/TextFile.h"

#include "io/IoTestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {
namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(TextLines, SplitAtEveryKindOfLineEnd) {
    // CR LF is one line end, and so is a CR or LF alone: "a\r\r\nb" has a CR and then a CR LF,
    // hence one empty line between. An end after the last line starts no further line.
    const struct {
        // A string rather than a literal pointer, because one case holds a zero byte and needs its
        // length of 4 given.
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\n\n", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
    // Every line gets a CR LF, the last one too, whatever line ends the text had when it was
    // split.
    EXPECT_EQ(JoinTextLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinTextLines({}), "");
}

TEST(TextFiles, ReadingRefusesWhatIsNoTextFile) {
    test::IoTestFolder dir;
    std::string text, why;
    ASSERT_TRUE(ReadTextFile(dir.Write("a.txt", "one\r\ntwo"), text, why));
    EXPECT_EQ(text, "one\r\ntwo");
    Lines lines;
    ASSERT_TRUE(ReadTextLines(dir.Write("b.txt", "x\ny\n"), lines, why));
    EXPECT_EQ(lines, (Lines{"x", "y"}));

    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(dir.Path() / "missing.txt").string(), "No such file"},
        {dir.Path().string(), "is a folder"},
        {fifo, "not a regular file"}, // and reading it does not wait for a writer
        {"", "no file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Old text must not survive a failed read, where it could pass for the file's contents.
        text = "stale";
        EXPECT_FALSE(ReadTextFile(c.path, text, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(text.empty());
    }
}

TEST(TextFiles, WritingReplacesTheFileWhole) {
    test::IoTestFolder dir;
    const std::string path = dir.Write("f.txt", "old contents");
    // Differs from the 0644 that a new file gets below, so keeping the mode can be told from
    // setting the usual one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string why;
    ASSERT_TRUE(WriteTextLinesReplacing(path, {"new", "lines"}, why)) << why;
    EXPECT_EQ(test::IoTestFolder::Read(path), "new\r\nlines\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
    EXPECT_EQ(dir.EntryCount(), 1u) << "no temporary file is left";

    // A new file gets the usual permissions, not those of a private temporary file.
    const mode_t mask = ::umask(022);
    const std::string fresh = dir.File("new.txt");
    // The result is stored so that the process-wide umask is back in place before an assertion can
    // leave the test. With 022 masked out, 0666 becomes 0644.
    const bool created = WriteTextFileReplacing(fresh, "x", why);
    ::umask(mask);
    ASSERT_TRUE(created) << why;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    fs::remove(fresh);

    // Through a link the file behind it is replaced; the link stays.
    const std::string link = dir.File("link.txt");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteTextFileReplacing(link, "via link", why)) << why;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::IoTestFolder::Read(path), "via link");
    fs::remove(link);

    // Places a file cannot be written to.
    EXPECT_FALSE(WriteTextFileReplacing(dir.Path().string(), "x", why));
    EXPECT_NE(why.find("folder"), std::string::npos);
    EXPECT_FALSE(WriteTextFileReplacing((dir.Path() / "none" / "f.txt").string(), "x", why));
    EXPECT_FALSE(WriteTextFileReplacing("", "x", why));
    // The new file and the link are gone again, so one entry means that the failed writes left
    // nothing.
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(TextFiles, AWriteThatFailsHalfwayLeavesTheOldFile) {
    test::IoTestFolder dir;
    const std::string path = dir.Write("keep.txt", "the old file");
    // A file-size limit makes the write fail after its first bytes, as a full disk would; the limit
    // applies to every user, root included. The signal it raises is ignored for the test.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Unless ignored, this signal ends the process; ignored, it lets the write return an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers just the soft limit, which may be raised again afterwards. The 4096 bytes written
    // below go far beyond these 16.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string why;
    // Limit and signal handler are restored before the checks, since they affect the whole test
    // process.
    const bool ok = WriteTextFileReplacing(path, std::string(4096, 'n'), why);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    EXPECT_EQ(test::IoTestFolder::Read(path), "the old file");
    EXPECT_EQ(dir.EntryCount(), 1u) << "the temporary file is removed";
}

} // namespace
} // namespace kel
