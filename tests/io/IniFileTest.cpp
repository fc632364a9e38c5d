#include "io/IniFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace kel {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kel_ini_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "Kelvora.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void WriteRaw(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string ReadRaw() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    size_t FilesInDir() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
    fs::path path_;
};

const char* const kFixture = "; settings of the measuring program\n"
                             "[FR]\n"
                             "Start=20\n"
                             "  magmax = 95.5  \n"
                             "Autoscale=2\n"
                             "Flag=true\n"
                             "Bad=12abc\n"
                             "Comma=1,5\n"
                             "Quoted=\"KV40, left\"\n"
                             "Single='x'\n"
                             "Half=\"open\n"
                             "Start=99\n"
                             "Empty=\n"
                             "# a comment inside a section\n"
                             "\n"
                             "[MicArray]\n"
                             "MicDesc1=KV40, left\n"
                             "[fr]\n"
                             "Stop=1\n";

TEST_F(IniFileTest, ReadsWithProfileStringRules) {
    WriteRaw(kFixture);
    IniFile ini(path_);
    // Names match without regard to case and blanks; the first duplicate key and section win.
    EXPECT_EQ(ini.ReadInteger("fr", "START", 0), 20);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Fr", "MagMax", 0), 95.5);
    EXPECT_EQ(ini.ReadInteger("FR", "Stop", 40000), 40000);
    // Booleans are integers: any non-zero integer is true, other text gives the default.
    EXPECT_TRUE(ini.ReadBool("FR", "Autoscale", false));
    EXPECT_FALSE(ini.ReadBool("FR", "Flag", false));
    EXPECT_TRUE(ini.ReadBool("FR", "Flag", true));
    EXPECT_TRUE(ini.ReadBool("FR", "Missing", true));
    // Numbers that do not convert give the default; "," is no decimal separator here.
    EXPECT_EQ(ini.ReadInteger("FR", "Bad", 7), 7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("FR", "Comma", 3.25), 3.25);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("FR", "Empty", 0.003), 0.003);
    // Strings: one pair of matching quotes is removed; commas are plain text.
    EXPECT_EQ(ini.ReadString("FR", "Quoted", ""), "KV40, left");
    EXPECT_EQ(ini.ReadString("FR", "Single", ""), "x");
    EXPECT_EQ(ini.ReadString("FR", "Half", ""), "\"open");
    EXPECT_EQ(ini.ReadString("FR", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadString("micarray", "micdesc1", ""), "KV40, left");
    EXPECT_EQ(ini.ReadString("Nope", "MicDesc1", "dB??"), "dB??");
    // A comment line is never a key.
    EXPECT_FALSE(ini.ValueExists("FR", "# a comment inside a section"));
    EXPECT_EQ(ini.ReadSection("FR").size(), 11u);
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    IniFile ini(dir_ / "none" / "Kelvora.ini");
    EXPECT_EQ(ini.ReadString("UserID", "UserID", ""), "");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("AutoWindowing", "MinLength", 0.003), 0.003);
    EXPECT_TRUE(ini.ReadBool("Gen", "WhiteBackground", true));
    EXPECT_FALSE(ini.SectionExists("Gen"));
    // Deleting from a file that does not exist creates nothing.
    EXPECT_TRUE(IniFile(path_).DeleteKey("Gen", "x"));
    EXPECT_FALSE(fs::exists(path_));
}

TEST(IniEncoding, NumberTexts) {
    struct IntCase {
        const char* text;
        std::optional<std::int32_t> value;
    } ints[] = {{"20", 20},
                {" -3 ", -3},
                {"+4", 4},
                {"0x1F", 31},
                {"$FF", 255},
                {"2147483647", INT32_MAX},
                {"2147483648", std::nullopt},
                {"1.5", std::nullopt},
                {"", std::nullopt},
                {"true", std::nullopt},
                {"12abc", std::nullopt}};
    for (const auto& c : ints) EXPECT_EQ(ParseIniInteger(c.text), c.value) << c.text;

    struct FloatCase {
        const char* text;
        std::optional<double> value;
    } floats[] = {{"95.0", 95.0},          {" -0.5 ", -0.5},      {"1e3", 1000.0},
                  {"+2.5", 2.5},           {".5", 0.5},           {"5.", 5.0},
                  {"1,5", std::nullopt},   {"inf", std::nullopt}, {"nan", std::nullopt},
                  {"1e999", std::nullopt}, {"", std::nullopt},    {"--1", std::nullopt}};
    for (const auto& c : floats) EXPECT_EQ(ParseIniFloat(c.text), c.value) << c.text;

    for (double v : {0.0, 0.003, -112.7986, 46000.123456789, 1e-20, 0.1 + 0.2})
        EXPECT_EQ(ParseIniFloat(FormatIniFloat(v)), std::stod(FormatIniFloat(v))) << v;
    EXPECT_EQ(FormatIniFloat(95.0), "95");
    EXPECT_EQ(FormatIniFloat(0.003), "0.003");
    EXPECT_EQ(FormatIniFloat(1e20), "1E20");
}

TEST_F(IniFileTest, WritesKeepCommentsOrderAndSpelling) {
    WriteRaw(kFixture);
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteInteger("fr", "START", 5));       // replaces the first [FR] Start, keeps "Start"
    ASSERT_TRUE(ini.WriteFloat("FR", "NewKey", 0.05));     // appended after the last key line of [FR]
    ASSERT_TRUE(ini.WriteBool("Gen", "Showdegree", true)); // new section at the end
    ASSERT_TRUE(ini.WriteString("MicArray", "MicDesc2", "a=b; c"));

    const std::string expected = "; settings of the measuring program\n"
                                 "[FR]\n"
                                 "Start=5\n"
                                 "  magmax = 95.5  \n"
                                 "Autoscale=2\n"
                                 "Flag=true\n"
                                 "Bad=12abc\n"
                                 "Comma=1,5\n"
                                 "Quoted=\"KV40, left\"\n"
                                 "Single='x'\n"
                                 "Half=\"open\n"
                                 "Start=99\n"
                                 "Empty=\n"
                                 "# a comment inside a section\n"
                                 "NewKey=0.05\n"
                                 "\n"
                                 "[MicArray]\n"
                                 "MicDesc1=KV40, left\n"
                                 "MicDesc2=a=b; c\n"
                                 "[fr]\n"
                                 "Stop=1\n"
                                 "\n"
                                 "[Gen]\n"
                                 "Showdegree=1\n";
    EXPECT_EQ(ReadRaw(), expected);
    EXPECT_EQ(ini.ReadString("MicArray", "MicDesc2", ""), "a=b; c");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("FR", "NewKey", 0), 0.05);

    ASSERT_TRUE(ini.EraseSection("FR")); // both [FR] and [fr]
    EXPECT_FALSE(ini.SectionExists("fr"));
    ASSERT_TRUE(ini.DeleteKey("MICARRAY", "micdesc1"));
    EXPECT_EQ(ReadRaw(), "; settings of the measuring program\n"
                         "[MicArray]\n"
                         "MicDesc2=a=b; c\n"
                         "[Gen]\n"
                         "Showdegree=1\n");
    EXPECT_EQ(FilesInDir(), 1u); // no temporary file is left behind
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([this, t] {
            IniFile ini(path_);
            for (int k = 0; k < 10; ++k) ini.WriteInteger("MicArray", "Key" + std::to_string(t * 10 + k), k);
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(IniFile(path_).ReadSection("MicArray").size(), 40u);
}

TEST_F(IniFileTest, CrlfAndByteOrderMarkAreKept) {
    WriteRaw("\xEF\xBB\xBF[Accel]\r\nArbUnits=dB??\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Accel", "ArbUnits", ""), "dB??");
    ASSERT_TRUE(ini.WriteFloat("Accel", "MassLbs", 1.0));
    EXPECT_EQ(ReadRaw(), "\xEF\xBB\xBF[Accel]\r\nArbUnits=dB??\r\nMassLbs=1\r\n");
}

TEST_F(IniFileTest, FloatsUseDotUnderCommaLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteFloat("FR", "MagMax", 95.25));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("FR", "MagMax", 0), 95.25);
    EXPECT_EQ(ini.ReadString("FR", "MagMax", ""), "95.25");
    EXPECT_DOUBLE_EQ(ParseIniFloat("1,5").value_or(-1), -1);
    std::setlocale(LC_ALL, saved.c_str());
}

// Text that cannot be settings is left out when read and when written again: the keys around it
// keep their values, and the saved file holds only lines of text.
TEST(IniDocumentDamage, LinesThatCannotBeSettingsAreDropped) {
    const std::string longLine = "UserID=" + std::string(kMaxIniLineLength, 'x');
    struct Case {
        std::string text;
        bool damaged;
        std::string saved;
    } cases[] = {
        {"[FR]\nStart=30\n", false, "[FR]\nStart=30\n"},
        {"[FR]\nStart=3\x01\x02\nStop=900\n", true, "[FR]\nStop=900\n"},
        {std::string("[FR]\nStart=3\0\nStop=900\n", 23), true, "[FR]\nStop=900\n"},
        {"[MicArray]\nMicDesc1=Gro\xC3\x9F \xE2\x82\xAC\n", false,
         "[MicArray]\nMicDesc1=Gro\xC3\x9F \xE2\x82\xAC\n"},
        {"[MicArray]\nMicDesc1=Gro\xDF\nMicDesc2=a\xE2\x82\n", true, "[MicArray]\n"},
        {"[FR]\n\x7F\xFF\xFE=1\nStop=900\n", true, "[FR]\nStop=900\n"},
        {"[UserID]\n" + longLine + "\nStop=900\n", true, "[UserID]\nStop=900\n"},
        // Text that is no section, key or comment, and keys before the first section, carry nothing.
        {"Start=1\n; note\n[FR]\nfree text\nStop=900\n", true, "; note\n[FR]\nStop=900\n"},
        // Tabs are text; a lone CR ends a line as LF does.
        {"[FR]\r\nStart=\t30\r\n", false, "[FR]\r\nStart=\t30\r\n"},
        {"[FR]\rStart=30\rStop=900", false, "[FR]\nStart=30\nStop=900\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 40)));
        const IniDocument doc = IniDocument::Parse(c.text);
        EXPECT_EQ(doc.Damaged(), c.damaged);
        EXPECT_EQ(doc.Text(), c.saved);
    }
    EXPECT_EQ(IniDocument::Parse("[FR]\nStart=3\x01\nStop=900\n").Value("FR", "Start"), std::nullopt);
    EXPECT_EQ(IniDocument::Parse("[FR]\rStart=30\rStop=900").Value("FR", "Stop"), "900");
}

TEST_F(IniFileTest, RandomBytesReadAsDefaultsAndAreReplacedByACleanFile) {
    std::string noise(6000, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    WriteRaw(noise);
    IniFile ini(path_);
    EXPECT_TRUE(IniDocument::Load(path_).Damaged());
    EXPECT_EQ(ini.ReadInteger("FR", "Start", 20), 20);
    ASSERT_TRUE(ini.WriteInteger("FR", "Start", 30));
    EXPECT_EQ(ReadRaw(), "[FR]\nStart=30\n");
    EXPECT_EQ(FilesInDir(), 1u);

    // A file far larger than any settings file is read up to the limit, in whole lines.
    std::string big;
    for (int i = 0; big.size() <= kMaxIniFileSize; ++i) big += "[S" + std::to_string(i) + "]\nK=1\n";
    const IniDocument doc = IniDocument::Parse("[FR]\nStart=40\n" + big);
    EXPECT_TRUE(doc.Damaged());
    EXPECT_EQ(doc.Value("FR", "Start"), "40");
    EXPECT_LE(doc.Text().size(), kMaxIniFileSize);
    const std::string text = doc.Text();
    EXPECT_TRUE(text.ends_with("]\nK=1\n") || text.ends_with("]\n")) << text.substr(text.size() - 20);
}

// Loading a file reads what parsing its text reads, whatever its size: long values and lines that
// cross the reader's buffer steps come back whole, a file of exactly the size limit is whole, and a
// larger one is cut to whole lines within the limit and marked damaged.
TEST_F(IniFileTest, LoadedFileReadsAsItsText) {
    const auto settings = [](size_t size) {
        std::string text = "[UserID]\n";
        for (int i = 0; text.size() < size; ++i)
            text += "K" + std::to_string(i) + "=" +
                    std::string(100 + i * 37 % (kMaxIniLineLength - 200), 'v') + "\n";
        return text;
    };
    std::string exact = settings(kMaxIniFileSize - kMaxIniLineLength);
    exact += "Last=";
    exact += std::string(kMaxIniFileSize - exact.size() - 1, 'w') + "\n";
    ASSERT_EQ(exact.size(), kMaxIniFileSize);
    struct Case {
        std::string text;
        bool damaged;
    };
    std::vector<Case> cases = {
        {settings(40 * 1024), false},
        {"[UserID]\nUserID=" + std::string(kMaxIniLineLength - 7, 'x') + "\nStop=900\n", false},
        {"[UserID]\nUserID=" + std::string(kMaxIniLineLength - 6, 'x') + "\nStop=900\n", true},
        {exact, false},
        {exact + "[FR]\nStart=30\n", true},
        {settings(3 * kMaxIniFileSize), true},
    };
    // The limit counts the byte-order mark: the file is what is limited.
    const std::string bom = "\xEF\xBB\xBF";
    cases.push_back({bom + exact.substr(0, exact.size() - 4) + "\n", false});
    cases.push_back({bom + exact, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        WriteRaw(c.text);
        const IniDocument loaded = IniDocument::Load(path_);
        EXPECT_EQ(loaded.Damaged(), c.damaged);
        EXPECT_EQ(loaded.Text(), IniDocument::Parse(c.text).Text());
        if (!c.damaged) {
            EXPECT_EQ(loaded.Text(), c.text);
        }
    }
    WriteRaw(cases[1].text);
    EXPECT_EQ(IniFile(path_).ReadString("UserID", "UserID", "").size(), kMaxIniLineLength - 7);
    WriteRaw(exact + "[FR]\nStart=30\n");
    EXPECT_EQ(IniFile(path_).ReadInteger("FR", "Start", 20), 20);
    EXPECT_EQ(IniFile(path_).ReadString("UserID", "Last", "").size(), kMaxIniFileSize - exact.rfind('=') - 2);
    // A value cut at the limit is never taken: the file is damaged and the key is not there.
    WriteRaw(bom + exact.substr(0, exact.rfind("Last=")) +
             "Last=" + std::string(kMaxIniFileSize - exact.rfind("Last=") - 15, '1') + "123456789\n");
    EXPECT_TRUE(IniDocument::Load(path_).Damaged());
    EXPECT_EQ(IniFile(path_).ReadString("UserID", "Last", "none"), "none");
}

// A value written reads back as it was given, and no value can add a line: one that would (a line
// break, another control character, bytes that are no UTF-8) is refused and no earlier value stays.
TEST_F(IniFileTest, ValuesReadBackAsGivenAndNeverAddLines) {
    struct Case {
        std::string value;
        std::string line; // as it stands in the file; empty: refused
    } cases[] = {
        {"/home/u/a\\b/", "Folder=/home/u/a\\b/"},
        {"a=b; c", "Folder=a=b; c"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC",
         "Folder=Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC"},
        {"\"open", "Folder=\"open"},
        {"", "Folder="},
        // Blanks at either end and enclosing quotes would be taken off when read: written quoted.
        {"/home/u/a ", "Folder=\"/home/u/a \""},
        {" lead\t", "Folder=\" lead\t\""},
        {"\"quoted\"", "Folder=\"\"quoted\"\""},
        {"'x'", "Folder=\"'x'\""},
        {"a\n[RefMic]\nRefMicKvmFile=/somewhere/other.kvm", ""},
        {"a\r\nb", ""},
        {"a\rb", ""},
        {"tab\tand\x01", ""},
        {"a\x7F", ""},
        {"Gro\xDF", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        WriteRaw("[AutoInc]\nFolder=/old/\nNext=1\n");
        IniFile ini(path_);
        EXPECT_EQ(ini.WriteString("AutoInc", "Folder", c.value), !c.line.empty());
        const std::string kept = c.line.empty() ? "" : c.line + "\n";
        EXPECT_EQ(ReadRaw(), "[AutoInc]\n" + kept + "Next=1\n");
        EXPECT_EQ(ini.ReadString("AutoInc", "Folder", "none"), c.line.empty() ? "none" : c.value);
        EXPECT_FALSE(IniDocument::Load(path_).Damaged());
        // The same through a document that is not saved, where a second key of the name would stand.
        IniDocument doc = IniDocument::Parse("[AutoInc]\nFolder=/old/\nfolder=/older/\n");
        EXPECT_EQ(doc.SetValue("AutoInc", "Folder", c.value), !c.line.empty());
        EXPECT_EQ(doc.Value("AutoInc", "Folder"), c.line.empty() ? std::nullopt : std::optional(c.value));
    }
    // Keys and sections that would not read back as themselves are not written either.
    for (const auto& [section, key] : {std::pair<std::string, std::string>{"AutoInc", "a=b"},
                                       {"AutoInc", ";k"},
                                       {"AutoInc", "[k]"},
                                       {"AutoInc", " "},
                                       {"AutoInc", "k\nx"},
                                       {"Auto]Inc", "k"},
                                       {"Auto\nInc", "k"}}) {
        SCOPED_TRACE(testing::PrintToString(section + "/" + key));
        IniDocument doc = IniDocument::Parse("[AutoInc]\nNext=1\n");
        EXPECT_FALSE(doc.SetValue(section, key, "1"));
        EXPECT_EQ(doc.Text(), "[AutoInc]\nNext=1\n");
    }
}

// A save that fails half way (here: the file-size limit stops the write, as a full disk would)
// must leave the previous file whole and no temporary file behind.
TEST_F(IniFileTest, InterruptedSaveLeavesOldFileIntact) {
    WriteRaw(kFixture);
    const std::string before = ReadRaw();

    IniDocument doc = IniDocument::Load(path_);
    doc.SetValue("UserID", "UserID", std::string(64 * 1024, 'x'));

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = doc.Save(path_);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadRaw(), before);
    EXPECT_EQ(FilesInDir(), 1u);

    // A stale temporary file of an earlier crash does not disturb reading or the next save.
    std::ofstream(dir_ / "Kelvora.ini.tmp123_0") << "[FR]\nStart=";
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("FR", "Start", 0), 20);
    EXPECT_TRUE(ini.WriteInteger("FR", "Start", 30));
    EXPECT_EQ(ini.ReadInteger("FR", "Start", 0), 30);

    // A folder that cannot be written to reports failure instead of success.
    IniFile nowhere(dir_ / "missing" / "Kelvora.ini");
    EXPECT_FALSE(nowhere.WriteString("Gen", "x", "1"));
}

} // namespace
} // namespace kel
