/*
 * Runs the path and text helpers against real folders and environment variables and compares their
 * results with exact expected values. Tests that touch the disk share a fixture: it empties a
 * folder of the test's own below the system's temporary folder, and removes it afterwards.
 * Environment variables are changed through a scope object, which must exist before the lookup
 * under test is called and which puts the old value back at its end. Error messages reach the
 * fixture's recording reporter without being passed to it, so a test can count them.
 */
#include "io/Paths.h"
#include "dsp/ErrorReporter.h"
#include "io/TextHelpers.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kel {
namespace {
namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied before the variable changes, because the text getenv points to may
    // not survive setenv. An empty optional removes the variable, while an empty string leaves it
    // set to nothing; the tests need both cases.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Scopes in one function end in reverse order, so an inner change is undone before an outer
    // one.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set before; the destructor then removes it instead of
    // leaving it set to an empty text.
    std::optional<std::string> old_;
};

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes that run at the same time out of each
        // other's folder.
        root_ = fs::temp_directory_path() / ("kelvora_paths_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder of this name, and its files
        // would spoil the counts below.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string Root() const { return root_.string(); }
    // Makes the missing parent folders first, since ofstream creates none. The unnamed stream
    // closes at the end of the statement, so the file is complete on return; an existing file is
    // cut down to the one byte.
    static void Touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }

    fs::path root_;
    test::RecordingReporter reporter_;
};

TEST_F(PathsTest, PublicDataFolderIsCreatedUnderTheDataHome) {
    // The data home itself is missing: both levels are created, outermost first.
    const std::string home = Root() + "/data/home";
    ScopedEnv xdg("XDG_DATA_HOME", home);
    std::string path;
    GetPublicDataFolder(path);
    EXPECT_EQ(path, home + "/Kelvora/");
    EXPECT_TRUE(fs::is_directory(home + "/Kelvora"));
    EXPECT_TRUE(reporter_.messages.empty());

    // Present now: the same answer, nothing created or touched.
    Touch(home + "/Kelvora/Kelvora.ini");
    GetPublicDataFolder(path);
    EXPECT_EQ(path, home + "/Kelvora/");
    // Counts the entries of the data home: just the Kelvora folder, so the second call made
    // nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(home + "/Kelvora/Kelvora.ini"));
}

TEST_F(PathsTest, PublicDataFolderDefaultsToTheHomeDataFolder) {
    // Set before the loop, so that the default folder lands below the test's folder and not in the
    // home of whoever runs the test.
    ScopedEnv home("HOME", Root());
    // Unset, empty and relative values count alike as not given, and the lookup falls back to
    // HOME.
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/dir")}) {
        ScopedEnv env("XDG_DATA_HOME", xdg);
        std::string path;
        GetPublicDataFolder(path);
        EXPECT_EQ(path, Root() + "/.local/share/Kelvora/");
    }
    EXPECT_TRUE(fs::is_directory(Root() + "/.local/share/Kelvora"));
}

TEST_F(PathsTest, PublicDataFolderFailureIsReportedAndGivesEmptyPath) {
    Touch(root_ / "blocker"); // a file where a folder is needed
    // The path leads through a file, so no folder can be made below it.
    const std::string home = Root() + "/blocker/share";
    ScopedEnv xdg("XDG_DATA_HOME", home);
    // The message names the folder without the trailing slash that a successful lookup returns.
    const std::string message = "Could not create \"" + home + "/Kelvora\" folder!";
    // Every settings access asks again (five at start, one per view change): one message in all.
    for (int i = 0; i < 3; ++i) {
        // Starts with text to show that a failure clears the result instead of leaving the old
        // path in it.
        std::string path = "unchanged";
        GetPublicDataFolder(path);
        EXPECT_EQ(path, "");
    }
    EXPECT_EQ(reporter_.messages, std::vector<std::string>{message});
    // Once the folder could be made in between, a new failure is news again.
    fs::remove(root_ / "blocker");
    std::string path;
    // Succeeds now that the file is gone, and thereby ends the run of failures that was reported
    // once.
    GetPublicDataFolder(path);
    EXPECT_EQ(path, home + "/Kelvora/");
    // The name now belongs to a folder with contents, which a plain remove would refuse.
    fs::remove_all(root_ / "blocker");
    Touch(root_ / "blocker");
    // Two failing calls add one message, which makes two in all with the one from the loop.
    GetPublicDataFolder(path);
    GetPublicDataFolder(path);
    EXPECT_EQ(reporter_.messages, (std::vector<std::string>{message, message}));
    // A reporter installed after the first report (the window's, after the console's) hears of it once.
    {
        test::RecordingReporter window;
        GetPublicDataFolder(path);
        GetPublicDataFolder(path);
        EXPECT_EQ(window.messages, std::vector<std::string>{message});
    }
    // The memory of a reported failure outlives the fixture, so the cause must go before the last
    // call can succeed and clear it.
    fs::remove(root_ / "blocker");
    GetPublicDataFolder(path); // leaves nothing remembered for a repeat of this test
}

TEST_F(PathsTest, ProgramDataFolderIsBesideTheProgramUnlessOverridden) {
    {
        ScopedEnv env("KELVORA_DATA_DIR", std::nullopt);
        std::string exe, data;
        GetExeFolder(exe);
        GetProgramDataFolder(data);
        // The program's folder ends in a slash, so "data/" is appended as it is.
        EXPECT_EQ(data, exe + "data/");
    }
    // Given with or without a trailing slash, the folder comes back with exactly one.
    for (const std::string& given : {Root(), Root() + "/"}) {
        ScopedEnv env("KELVORA_DATA_DIR", given);
        std::string data;
        GetProgramDataFolder(data);
        EXPECT_EQ(data, Root() + "/");
    }
    // An empty value counts as no override, just like a missing variable.
    ScopedEnv empty("KELVORA_DATA_DIR", std::string());
    std::string exe, data;
    GetExeFolder(exe);
    GetProgramDataFolder(data);
    EXPECT_EQ(data, exe + "data/");
}

TEST_F(PathsTest, FoldersAndFiles) {
    // An empty path is refused, a folder that exists already is a success, and missing levels are
    // made one below the other, with or without a slash at the end.
    EXPECT_FALSE(ForceFolders(""));
    EXPECT_TRUE(ForceFolders(Root()));
    EXPECT_TRUE(ForceFolders(Root() + "/a/b/c/"));
    EXPECT_TRUE(DirectoryExists(Root() + "/a/b/c"));
    Touch(root_ / "file.txt");
    // A file in the middle of the path stops the creation. The two probes below also tell kinds
    // apart: a file is no directory, and a folder is no file.
    EXPECT_FALSE(ForceFolders(Root() + "/file.txt/sub"));
    EXPECT_FALSE(DirectoryExists(Root() + "/file.txt"));
    EXPECT_TRUE(FileThere(Root() + "/file.txt"));
    EXPECT_FALSE(FileThere(Root() + "/a"));
    EXPECT_FALSE(FileThere(Root() + "/missing"));
    EXPECT_FALSE(DirectoryExists(""));

    std::string exe;
    GetExeFolder(exe);
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    EXPECT_TRUE(fs::is_directory(exe));
}

TEST(Paths, NameSplittingTable) {
    struct Case {
        const char* path;
        const char* ext;
        const char* name;
        const char* nameNoExt;
        const char* parent;
    };
    // The extension is cut to three characters, so "/m/x.frdx" gives "frd", yet the name without
    // extension loses the whole ".frdx". The last dot decides ("a.tar.gz" gives "gz" and "a.tar"),
    // and a dot in a folder name does not count. A path without a slash is its own parent, while
    // "/top" has the parent "/".
    const Case cases[] = {
        {"/m/x.frdx", "frd", "x.frdx", "x", "/m"},
        {"/m/sub/x.frd", "frd", "x.frd", "x", "/m/sub"},
        {"/m/sub/", "", "", "", "/m"},
        {"/m.d/noext", "", "noext", "noext", "/m.d"},
        {"a.tar.gz", "gz", "a.tar.gz", "a.tar", "a.tar.gz"},
        {"/top", "", "top", "top", "/"},
        {"ab", "", "ab", "ab", "ab"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // One string takes the results in turn, so each call must replace what the one before
        // left: "x.frdx" is followed by the shorter "x".
        std::string r;
        GetExtNoDot(c.path, r);
        EXPECT_EQ(r, c.ext) << c.path;
        NameFromPath(c.path, r);
        EXPECT_EQ(r, c.name) << c.path;
        StripPath(c.path, r);
        EXPECT_EQ(r, c.name) << c.path;
        ExtractFileNameNoExt(c.path, r);
        EXPECT_EQ(r, c.nameNoExt) << c.path;
        ExtractParentDir(c.path, r);
        EXPECT_EQ(r, c.parent) << c.path;
    }
    std::string r;
    ExcludeTrailingSlash("/a/b/", r);
    EXPECT_EQ(r, "/a/b");
    ExcludeTrailingSlash("/a/b", r);
    EXPECT_EQ(r, "/a/b");
    // The drive letter and its colon are dropped and the backslashes turned round, which leaves an
    // absolute path.
    ConvertStoredPath("C:\\Meas\\Room 1\\a.frd", r);
    EXPECT_EQ(r, "/Meas/Room 1/a.frd");
    ConvertStoredPath("sub\\a.frd", r);
    EXPECT_EQ(r, "sub/a.frd");
    ConvertStoredPath("/home/u/a.frd", r);
    EXPECT_EQ(r, "/home/u/a.frd");
    // This system's own paths keep their backslashes: they are characters of the names.
    ConvertStoredPath("/home/u/a\\b/c\\", r);
    EXPECT_EQ(r, "/home/u/a\\b/c\\");
    // A leading backslash marks a path from the other system even without a drive letter.
    ConvertStoredPath("\\Users\\Public\\Kelvora\\", r);
    EXPECT_EQ(r, "/Users/Public/Kelvora/");
}

// Trimming takes spaces and tabs off the ends and leaves those between the words.
TEST(TextHelpers, TrimAndCut) {
    std::string r;
    TrimBlanks(" \t a b \t ", r);
    EXPECT_EQ(r, "a b");
    TrimBlanksLeft(" \t a b \t ", r);
    EXPECT_EQ(r, "a b \t ");
    TrimBlanksRight(" \t a b \t ", r);
    EXPECT_EQ(r, " \t a b");
    TrimBlanks(" \t ", r);
    EXPECT_EQ(r, "");
    std::string s = "  x  ";
    TrimBlanks(s, s); // in place
    EXPECT_EQ(s, "x");
    // Removes spaces wherever they stand, but the tab stays, unlike in the trimming functions.
    RemoveBlanks(" a b\tc ", r);
    EXPECT_EQ(r, "ab\tc");
    // The cut is at the first separator, so the second "=" plays no part. With no separator in the
    // text, or an empty one, the whole text comes back.
    TextBefore("name=value=2", "=", r);
    EXPECT_EQ(r, "name");
    TextBefore("novalue", "=", r);
    EXPECT_EQ(r, "novalue");
    TextBefore("abc", "", r);
    EXPECT_EQ(r, "abc");
}

TEST_F(PathsTest, ListAndMoveFiles) {
    for (const char* n : {"a.frd", "B.FRD", "c.txt", "noext", ".hidden.frd"}) Touch(root_ / "src" / n);
    // A folder whose name fits the pattern, to show that it is neither listed nor moved.
    fs::create_directories(root_ / "src" / "dir.frd");

    // The first entry shows that results are appended to the list and do not replace it.
    std::vector<std::string> list{"kept"};
    ListFiles(list, Root() + "/src", "*.frd");
    // A folder is read in no fixed order, so the new entries are sorted before comparing. Capitals
    // sort before small letters, which puts B.FRD ahead of a.frd; its being there shows that the
    // pattern ignores case.
    std::sort(list.begin() + 1, list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"kept", Root() + "/src/.hidden.frd", Root() + "/src/B.FRD",
                                              Root() + "/src/a.frd"}));
    list.clear();
    ListFiles(list, Root() + "/src/", "*.*");
    EXPECT_EQ(list.size(), 5u); // names without a dot too, never the folder
    list.clear();
    ListFiles(list, Root() + "/missing", "*.*");
    EXPECT_TRUE(list.empty());

    Touch(root_ / "dst" / "c.txt"); // already there: must not be overwritten
    std::ofstream(root_ / "dst" / "c.txt") << "keep me";
    // Gives true although c.txt has to stay behind because its name is taken.
    EXPECT_TRUE(MoveFolderFiles(Root() + "/src", Root() + "/dst"));
    list.clear();
    ListFiles(list, Root() + "/dst", "*.*");
    // Four files moved in, plus the c.txt that was there.
    EXPECT_EQ(list.size(), 5u);
    std::string text;
    std::getline(std::ifstream(root_ / "dst" / "c.txt"), text);
    EXPECT_EQ(text, "keep me");
    EXPECT_TRUE(fs::exists(root_ / "src" / "c.txt"));
    EXPECT_TRUE(fs::is_directory(root_ / "src" / "dir.frd"));

    // With an empty source there is nothing to move, but the destination is still created and the
    // call succeeds.
    EXPECT_TRUE(MoveFolderFiles("", Root() + "/new/dest"));
    EXPECT_TRUE(fs::is_directory(root_ / "new" / "dest"));
}

TEST_F(PathsTest, RebaseMovedFile) {
    // A curve list saved as C:\Meas\Proj\list.txt referred to C:\Meas\Proj\curves\a.frd; the Proj tree
    // now lives under Root()/home/Proj.
    const std::string proj = Root() + "/home/Proj";
    Touch(proj + "/curves/a.frd");
    Touch(proj + "/b.frd");
    const std::string newList = proj + "/list.txt";
    std::string r;

    // The old list and the old curve share the start C:\Meas\Proj\, so the rest, curves\a.frd, is
    // looked for beside the new list.
    RebaseMovedFile(newList, "C:\\Meas\\Proj\\list.txt", "C:\\Meas\\Proj\\curves\\a.frd", r);
    EXPECT_EQ(r, proj + "/curves/a.frd");
    RebaseMovedFile(newList, "c:\\MEAS\\Proj\\list.txt", "C:\\Meas\\Proj\\curves\\a.frd", r);
    EXPECT_EQ(r, proj + "/curves/a.frd"); // the shared start is compared without case

    // A path that still exists is kept as it is.
    RebaseMovedFile(newList, "/elsewhere/list.txt", proj + "/b.frd", r);
    EXPECT_EQ(r, proj + "/b.frd");

    // Not found under the rebuilt path: the file of that name beside the list.
    RebaseMovedFile(newList, "C:\\Other\\list.txt", "D:\\Gone\\b.frd", r);
    // The old paths are on different drives and share no start, so the name alone leads to the
    // file.
    EXPECT_EQ(r, proj + "/b.frd");

    // Nowhere at all.
    RebaseMovedFile(newList, "C:\\Meas\\Proj\\list.txt", "C:\\Meas\\Proj\\curves\\zzz.frd", r);
    // The result still held the path from the call before, so a failed search must clear it.
    EXPECT_EQ(r, "");
}

} // namespace
} // namespace kel
