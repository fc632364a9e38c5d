// The calibration download's transfer and file steps against a server on 127.0.0.1.
#include "engine/devices/CalDownload.h"
#include "engine/EngineHost.h"

#include "engine/devices/MicCalibration.h"
#include "io/DataMathText.h"
#include "io/IniFile.h"
#include "support/BadCalFiles.h"
#include "support/EngineState.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace kel {
namespace {

using test::LocalHttpServer;

// Binary mode keeps CR and LF as they are on disk, so comparisons with exact text hold. A file
// that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Number text with "." whatever the locale.
std::string Fixed6(double v) {
    std::string s;
    FloatToStrFixedDot(6, s, v);
    return s;
}

// A valid calibration of `points` data lines after its header.
std::string KvmText(int points) {
    // The header counts as a line of its own: KvmText(49) has 50 lines and KvmText(50) has 51,
    // which the line count test below relies on. Frequencies start at 10 Hz and rise by 12 % a
    // line, so they stay in rising order, reaching about 8 kHz at 60 points. Levels cycle from 0
    // to 0.6 dB.
    std::string s = "\"Sens Factor = -3.2dB, SERNO: 1234567\"\r\n";
    double f = 10.0;
    for (int i = 0; i < points; ++i, f *= 1.12) s += Fixed6(f) + "\t" + Fixed6(0.1 * (i % 7)) + "\r\n";
    return s;
}

// The last line gets its break too, so Lines(49, "x") + "x" is 50 lines with the last one
// unterminated.
std::string Lines(int n, const std::string& line) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line + "\n";
    return s;
}

// Gives a test its own data folder by pointing XDG_DATA_HOME at a fresh temporary directory, so
// settings and calibration files of the real user are not touched. The microphone state is
// process-wide and is therefore reset both before and after.
class CalDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetMicState();
        const char* old = std::getenv("XDG_DATA_HOME");
        // The value is copied because setenv below may invalidate the pointer from getenv. An
        // unset variable is kept apart from an empty one, so TearDown can restore either.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        // Process id and test name together keep parallel runs of the test binary out of each
        // other's folders.
        home_ = fs::temp_directory_path() / ("kel_caldl_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
        // The closing slash is part of the value: the tests append bare file names to it and
        // compare the results with paths built the same way.
        folder_ = (home_ / "Kelvora").string() + "/";
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(home_);
        test::ResetMicState();
    }
    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path home_;
    std::string folder_;
    std::optional<std::string> saved_;
    // Collects the notices raised while a test runs. The load error check in
    // ReplyIsCheckedAndOnlyTheFinalFileStays reads its first message.
    test::RecordingReporter reporter_;
};

TEST(CalSerno, FormAndNormalisation) {
    // Normalising lowers the letters and drops spaces; it repairs nothing else. A valid result has
    // seven characters, digits except that the third may be "k". "..k4567" shows that the "k" does
    // not excuse the first two, and '/' is the character just before '0', which catches a range
    // test that is off by one.
    struct Case {
        const char* typed;
        const char* normalized;
        bool valid;
    } cases[] = {
        {"12K4567", "12k4567", true},  {"12 k45 67", "12k4567", true}, {"1234567", "1234567", true},
        {"12a4567", "12a4567", false}, {"123456", "123456", false},    {"12345678", "12345678", false},
        {"12/4567", "12/4567", false}, {"..k4567", "..k4567", false},  {"", "", false},
    };
    for (const Case& c : cases) {
        const std::string n = NormalizeSerno(c.typed);
        EXPECT_EQ(n, c.normalized) << c.typed;
        EXPECT_EQ(IsValidSerno(n), c.valid) << c.typed;
    }
}

TEST_F(CalDownloadTest, ServerAddressFromSettingsWithDefault) {
    EXPECT_EQ(CalServerAddress(), DefaultCalServer);
    // The stored address ends in a slash and is expected back without it, so that joining it to
    // "/Content" gives a single slash in the URL.
    IniFile(folder_ + "Kelvora.ini").WriteString("MicPars", "CalServer", "http://127.0.0.1:8080/");
    EXPECT_EQ(CalServerAddress(), "http://127.0.0.1:8080");
    const CalDownloadNames n = MakeCalDownloadNames(CalServerAddress(), folder_, "12k4567");
    EXPECT_EQ(n.url, "http://127.0.0.1:8080/Content/data/MicrophoneCalibrations/Kelvora/12k4567.kvm");
    EXPECT_EQ(n.finalFile, folder_ + "12k4567.kvm");
    // The temporary name differs by an underscore before the extension and lies in the same folder
    // as the final file.
    EXPECT_EQ(n.tempFile, folder_ + "12k4567_.kvm");
}

TEST_F(CalDownloadTest, FetchOutcomes) {
    const std::string big(5000, 'x');
    LocalHttpServer server([&](const std::string& path) {
        LocalHttpServer::Reply r;
        if (path == "/ok") r.body = "a\nb\n";
        if (path == "/missing") r = {404, "no such file\n"};
        if (path == "/big") r.body = big;
        if (path == "/bigstream") r = {200, big + big + big, false};
        if (path == "/stall") r.stall = true;
        return r;
    });
    DownloadLimits limits;
    // The cap and the time limit also appear in the texts below: 4096 bytes reads as 4 kB, and 400
    // ms is rounded up to 1 s.
    limits.maxBytes = 4096;
    limits.totalTimeoutMs = 400;
    struct Case {
        const char* path;
        DownloadStatus status;
        const char* text; // the start of what the user is told
    } cases[] = {
        {"/ok", DownloadStatus::Ok, ""},
        {"/missing", DownloadStatus::HttpError, "the server has no such file (HTTP 404)"},
        // refused by its announced length
        {"/big", DownloadStatus::TooLarge, "the reply is larger than 4 kB, too large for a calibration file"},
        // no length: stopped once past the cap
        {"/bigstream", DownloadStatus::TooLarge, "the reply is larger than 4 kB"},
        // last: the server holds it until the end
        {"/stall", DownloadStatus::Timeout, "the server did not answer within 1 s (Operation timed out"},
    };
    // All cases share this target. "/ok" runs first and leaves a file there, so the following
    // "/missing" case also proves that a failed fetch removes what an earlier one left.
    const fs::path file = folder_ + "x_.kvm";
    for (const Case& c : cases) {
        const DownloadResult r = FetchCalFile(server.Url() + c.path, file, limits);
        EXPECT_EQ(r.status, c.status) << c.path << ": " << r.detail;
        // For "/ok" the expected text is empty, which any text starts with, so this line tests the
        // failures alone.
        EXPECT_TRUE(DownloadFailureText(r, limits).starts_with(c.text)) << DownloadFailureText(r, limits);
        EXPECT_EQ(fs::exists(file), c.status == DownloadStatus::Ok) << c.path;
        if (c.status == DownloadStatus::Ok) {
            EXPECT_EQ(ReadAll(file), "a\nb\n");
        }
        if (c.status == DownloadStatus::HttpError) {
            EXPECT_EQ(r.httpCode, 404);
        }
    }
}

TEST_F(CalDownloadTest, CancelStopsAStalledTransfer) {
    LocalHttpServer server([](const std::string&) { return LocalHttpServer::Reply{200, "", true, true}; });
    DownloadLimits limits;
    // A full minute, far longer than the 200 ms before the cancel, so a result of Cancelled cannot
    // be confused with the time limit.
    limits.totalTimeoutMs = 60000;
    std::atomic<bool> cancel{false};
    // FetchCalFile blocks the test's own thread, so the flag has to be raised from a second one.
    // It is atomic because both threads use it at once.
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.store(true);
    });
    const DownloadResult r = FetchCalFile(server.Url() + "/x.kvm", folder_ + "x_.kvm", limits, &cancel);
    // The join comes before the checks: a std::thread still joinable when destroyed ends the
    // process, and its lambda refers to the local flag.
    user.join();
    EXPECT_EQ(r.status, DownloadStatus::Cancelled) << r.detail;
    EXPECT_EQ(DownloadFailureText(r, limits), "the transfer was cancelled");
    EXPECT_FALSE(fs::exists(folder_ + "x_.kvm"));
}

// A downloaded file that is not a calibration never replaces the good one: neither the calibration
// in force nor the final file of an earlier download of that serial.
TEST_F(CalDownloadTest, RefusedReplyKeepsTheGoodCalibration) {
    const CalDownloadNames names = MakeCalDownloadNames("http://unused", folder_, "1234567");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before AcceptDownloadedCalFile reads it.
    std::ofstream(names.tempFile, std::ios::binary) << KvmText(60);
    ASSERT_TRUE(AcceptDownloadedCalFile(names));
    const std::string good = ReadAll(names.finalFile);
    const auto points = Calibration().MicCalData.load();
    // Sixty extra lines lift each bad file over the minimum line count, so that it is refused for
    // its own defect and not for being short.
    const std::string padding = Lines(60, "* padding");
    for (const test::BadCalFile& c : test::BadCalFiles()) {
        SCOPED_TRACE(c.what);
        std::ofstream(names.tempFile, std::ios::binary) << c.text + padding;
        std::string why;
        EXPECT_FALSE(AcceptDownloadedCalFile(names, &why));
        EXPECT_TRUE(why.starts_with("the reply is not a calibration file: ")) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(ReadAll(names.finalFile), good);
        // The temporary file is gone after a refusal as well, which leaves the good final file
        // alone in the folder.
        EXPECT_EQ(FolderFiles(), std::vector<std::string>{"1234567.kvm"});
        EXPECT_EQ(Calibration().MicCalData.load(), points);
        EXPECT_EQ(Calibration().MicCalFileName, names.finalFile);
        EXPECT_NEAR(Calibration().SensFactor.load(), -3.2, 1e-9);
    }
}

TEST_F(CalDownloadTest, NothingListeningIsANetworkError) {
    std::string url;
    {
        LocalHttpServer gone([](const std::string&) { return LocalHttpServer::Reply{}; });
        // The address is taken while the server runs. The end of this block destroys the server,
        // so the fetch goes to a port where nothing listens any more.
        url = gone.Url() + "/x.kvm";
    }
    const DownloadResult r = FetchCalFile(url, folder_ + "x_.kvm", DownloadLimits{});
    EXPECT_EQ(r.status, DownloadStatus::NetworkError) << r.detail;
    EXPECT_FALSE(fs::exists(folder_ + "x_.kvm"));
}

TEST_F(CalDownloadTest, ReplyIsCheckedAndOnlyTheFinalFileStays) {
    struct Case {
        const char* what;
        std::string body;
        bool taken;
        bool loadError; // the calibration's own load error shows first
    } cases[] = {
        {"50 lines", KvmText(49), false, false},
        {"51 lines", KvmText(50), true, false},
        {"51 lines ended by CR alone",
         [] {
             std::string t = KvmText(50);
             // Removing the LF leaves 51 lines ended by CR, so the line count has to accept that
             // ending too.
             std::erase(t, '\n');
             return t;
         }(),
         true, false},
        {"50 lines without final break", Lines(49, "x") + "x", false, false},
        {"51 lines of junk", Lines(51, "<html>"), false, true},
        {"51 lines, a bad data line", KvmText(49) + "abc\r\n1000\r\n", false, true},
    };
    for (const Case& c : cases) {
        // State, messages and folder are cleared for each case, otherwise an accepted calibration
        // would carry over into the next one.
        test::ResetMicState();
        reporter_.messages.clear();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const CalDownloadNames names = MakeCalDownloadNames("http://unused", folder_, "1234567");
        std::ofstream(names.tempFile, std::ios::binary) << c.body;
        EXPECT_EQ(AcceptDownloadedCalFile(names), c.taken) << c.what;
        EXPECT_EQ(FolderFiles(),
                  c.taken ? std::vector<std::string>{"1234567.kvm"} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(!reporter_.messages.empty() && reporter_.messages[0].starts_with(
                                                     EngineNoticeName(EngineNotice::CalibrationFileRejected)),
                  c.loadError)
            << c.what;
        if (c.taken) {
            EXPECT_EQ(Calibration().MicCalFileName, names.finalFile);
            EXPECT_EQ(Calibration().MicSerial, "1234567");
            // The accepted file is stored byte for byte, including the one with CR endings.
            EXPECT_EQ(ReadAll(names.finalFile), c.body);
        }
    }
}

TEST_F(CalDownloadTest, DownloadReplacesAnOlderFinalFile) {
    LocalHttpServer server([](const std::string&) { return LocalHttpServer::Reply{200, KvmText(60)}; });
    const CalDownloadNames names = MakeCalDownloadNames(server.Url(), folder_, "12k4567");
    std::ofstream(names.finalFile) << "old";
    // The fetch writes the temporary file, and accepting it then puts it in place of the old final
    // file.
    ASSERT_EQ(FetchCalFile(names.url, names.tempFile, DownloadLimits{}).status, DownloadStatus::Ok);
    ASSERT_TRUE(AcceptDownloadedCalFile(names));
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{"/Content/data/MicrophoneCalibrations/Kelvora/12k4567.kvm"});
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"12k4567.kvm"});
    EXPECT_EQ(ReadAll(names.finalFile), KvmText(60));
}

TEST_F(CalDownloadTest, CopyIntoFolderNeverEmptiesTheSource) {
    const std::string other = (home_ / "elsewhere").string();
    fs::create_directories(other);
    const std::string src = other + "/1234567.kvm";
    std::ofstream(src) << "calibration";

    std::string dest;
    ASSERT_TRUE(CopyFileIntoFolder(src, folder_, &dest));
    EXPECT_EQ(dest, folder_ + "1234567.kvm");
    EXPECT_EQ(ReadAll(dest), "calibration");

    // The copy onto itself (the stored copy chosen again) keeps its content.
    ASSERT_TRUE(CopyFileIntoFolder(dest, folder_, &dest));
    // Opening the destination for writing before reading would have truncated the source, since
    // both are the same file here, and this would read as empty.
    EXPECT_EQ(ReadAll(dest), "calibration");

    // A newer source replaces the copy; no temporary file is left behind.
    std::ofstream(src) << "newer";
    ASSERT_TRUE(CopyFileIntoFolder(src, folder_));
    EXPECT_EQ(ReadAll(dest), "newer");
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"1234567.kvm"});

    EXPECT_FALSE(CopyFileIntoFolder(other + "/missing.kvm", folder_));
    // A failed copy leaves the earlier copy in place and no partial file beside it.
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"1234567.kvm"});
}

} // namespace
} // namespace kel
