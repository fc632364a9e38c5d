// The calibration dialog offscreen: the local and web flows with Apply, the serial entry, the hidden
// no-calibration switch; the web flow against a server the test runs on 127.0.0.1.
#include "windows/MicPars.h"

#include "engine/EngineHost.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceUi.h"
#include "engine/devices/InputGain.h"
#include "engine/stimuli/StimulusSpectra.h"
#include "io/IniFile.h"
#include "support/BadCalFiles.h"
#include "support/LocalHttpServer.h"
#include "windows/WindowTestHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <deque>

namespace fs = std::filesystem;

namespace kel {
namespace {

using test::KvmText;
using test::LocalHttpServer;
using test::ReadAll;

// Each test gets a fresh form and an empty serial queue, because the test framework builds a new
// fixture object per test. The hooks set here and in the tests (RunSernoForm, ChooseFile) stand in
// for the user, so the button handlers run to their end without waiting for input. The tests then
// check the message boxes, the reported notices, the files in the data folder and the state in
// Calibration() and Devices().
class MicParsTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        WindowTestHome::SetUp();
        Devices().MicPresent.store(true); // the caption then shows the serial
        // Bounds a download at 2 s, so a server that hangs cannot hold up the run. Tests about
        // slow servers set their own limit.
        form.Limits.totalTimeoutMs = 2000;
        // The serial dialog answers with the typed serials in turn, then Cancel.
        form.RunSernoForm = [this](TSernoForm& f) {
            // An empty queue counts as Cancel. This ends the asking after a not-found reply: with
            // one serial queued, the second question lands here.
            if (typed.empty()) return 2;
            // The same serial form is used for each question, so a result of 1 left by an earlier
            // entry would pass for acceptance. A refused entry leaves the 0 in place.
            f.setResult(0);
            f.MaskEdit1->setText(QString::fromStdString(typed.front()));
            // Taken off before the click, so that a repeated question gets the next serial and not
            // the same one again.
            typed.pop_front();
            f.BitBtn1Click();
            if (f.result() == 1) return 1;
            f.done(2); // the user gives up after the refusal
            return 2;
        };
    }
    void TearDown() override { WindowTestHome::TearDown(); }
    // Creates the ini file in the data folder as a side effect, which is why tests that call this
    // expect "Kelvora.ini" in the folder listing even when nothing was downloaded.
    void ServeWith(std::string server) { IniFile(Ini()).WriteString("MicPars", "CalServer", server); }

    // Constructed with the fixture and so before SetUp runs; its constructor cannot count on
    // anything that SetUp prepares.
    TGetMicParsform form;
    std::deque<std::string> typed;
};

// Seven digits pass, and so does a K in third place, which is stored in lower case: "12K4567"
// becomes "12k4567". Another letter there or only six characters is refused with a box and leaves
// the result at 0. Serno takes the typed text even on refusal, so callers must go by the result
// and not by Serno.
TEST_F(MicParsTest, SerialEntryAcceptsOnlyTheRightForm) {
    struct Case {
        const char* typed;
        int result;
        const char* serno;
    } cases[] = {{"12K4567", 1, "12k4567"},
                 {"1234567", 1, "1234567"},
                 {"12a4567", 0, "12a4567"},
                 {"123456", 0, "123456"}};
    for (const Case& c : cases) {
        TSernoForm f;
        prompter.boxes.clear();
        f.setResult(0);
        f.MaskEdit1->setText(c.typed);
        f.BitBtn1Click();
        EXPECT_EQ(f.result(), c.result) << c.typed;
        EXPECT_EQ(f.Serno, c.serno) << c.typed;
        EXPECT_EQ(BoxTexts(), c.result == 1 ? std::vector<QString>{} : std::vector<QString>{SernoFormText})
            << c.typed;
    }
    TSernoForm f;
    f.reject();
    // Cancel gives 2, so it can be told apart from the 0 of a refused entry that leaves the dialog
    // open.
    EXPECT_EQ(f.result(), 2);
}

TEST_F(MicParsTest, ApplyWithoutAChosenFileStaysOpen) {
    const std::string file = elsewhere + "1234567.kvm";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the form can read it.
    std::ofstream(file) << KvmText(5);
    form.show();
    // Two ways of having no chosen file: a disabled field that names an existing file, and an
    // enabled field that is empty. The file is there in the first pass, so the refusal comes from
    // the field's state and not from a missing file.
    for (bool enabled : {false, true}) {
        form.FileNameEd->setEnabled(enabled);
        form.FileNameEd->setText(enabled ? "" : QString::fromStdString(file));
        prompter.boxes.clear();
        EXPECT_FALSE(form.btnApplyClick());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(BoxTexts(), std::vector<QString>{CalNotSelectedText});
    }
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(MicParsTest, LocalFileIsAppliedRememberedAndCopied) {
    const std::string file = elsewhere + "1234567.kvm";
    std::ofstream(file) << KvmText(8, 6.0);
    form.ChooseFile = [&](const QString&) { return QString::fromStdString(file); };
    // A dummy spectrum, so that the null check further down proves that applying a calibration
    // drops it.
    Stimulus().InvSweepSpectrum.store(std::make_shared<const FDomArray>());
    // The comma operator brings the scale up to date before it is read; otherwise the ratio below
    // could start from a stale value.
    const double before = (UpdateInputScale(), Devices().InScale.load());

    // Picking a file applies it at once; the test never presses Apply.
    form.OpenFileBtnClick();

    EXPECT_EQ(form.result(), 1);
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(IniFile(Ini()).ReadString("MicPars", "LastMicFileName", ""), file);
    EXPECT_EQ(IniFile(Ini()).ReadInteger("MicPars", "LastUsedMicV", 0), 2);
    // The calibration in force keeps the path the user picked, while the data folder gets a
    // byte-for-byte copy under the same name.
    EXPECT_EQ(Calibration().MicCalFileName, file);
    EXPECT_EQ(ReadAll(folder + "1234567.kvm"), ReadAll(file));
    EXPECT_EQ(Calibration().MicSerial, "1234567");
    EXPECT_NE(Devices().ui.caption.find("S/N: 1234567"), std::string::npos) << Devices().ui.caption;
    EXPECT_TRUE(form.FileNameEd->isEnabled());
    EXPECT_EQ(Stimulus().InvSweepSpectrum.load(), nullptr);
    // The new sensitivity (6 dB) is in the input scale.
    EXPECT_NEAR(Devices().InScale.load() / before, 0.5011872336, 1e-9);
    EXPECT_TRUE(Calibration().AppliedCalFileName.empty());
}

TEST_F(MicParsTest, LocalFileThatDoesNotLoadChangesNothing) {
    const std::string file = elsewhere + "7654321.kvm";
    // The third line holds one number where a pair is needed, and it is the line the expected
    // message names; the text on the second line raises no error of its own.
    std::ofstream(file) << "\"header\"\nnot a calibration\n1000\n";
    form.ChooseFile = [&](const QString&) { return QString::fromStdString(file); };
    form.OpenFileBtnClick();
    // The load error names the file and what is wrong with it.
    EXPECT_EQ(reporter.messages,
              std::vector<std::string>{EngineNoticeName(EngineNotice::CalibrationFileRejected) +
                                       std::string(": ") + file + ": line 3: not two numbers"});
    EXPECT_EQ(BoxTexts(), std::vector<QString>{CalLocalLoadFailedText});
    // The file name contains a well-formed serial, so this would catch a serial taken over from
    // the name before the load had succeeded.
    EXPECT_EQ(Calibration().MicSerial, NoMicSerial);
    EXPECT_NE(Devices().ui.caption.find(NoMicSerial), std::string::npos);
    EXPECT_FALSE(fs::exists(Ini()));
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{});
}

TEST_F(MicParsTest, WebDownloadLeavesOnlyTheFinalFile) {
    LocalHttpServer server([](const std::string&) { return LocalHttpServer::Reply{200, KvmText(60)}; });
    ServeWith(server.Url());
    typed = {"12K4567"};
    // Runs the whole chain before returning: serial question, download, load, saving and the
    // message. The results can therefore be checked right after it.
    form.BitBtn1Click();

    // The serial was typed with a capital K; the request and the stored file both use the
    // lower-case form.
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{"/Content/data/MicrophoneCalibrations/Kelvora/12k4567.kvm"});
    // An exact listing, so a temporary download file left behind would fail here. The outer
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"12k4567.kvm", "Kelvora.ini"}));
    const std::string final = folder + "12k4567.kvm";
    EXPECT_EQ(ReadAll(final), KvmText(60));
    EXPECT_EQ(IniFile(Ini()).ReadString("MicPars", "LastMicFileName", ""), final);
    EXPECT_EQ(Calibration().MicCalFileName, final);
    EXPECT_EQ(Calibration().MicSerial, "12k4567");
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Mic Calibration file 12k4567.kvm loaded successfully!"});
    EXPECT_NE(Devices().ui.caption.find("S/N: 12k4567"), std::string::npos) << Devices().ui.caption;
    EXPECT_EQ(form.result(), 1);
    // The local flow leaves this field enabled. The web flow disables it but still shows the path
    // of the downloaded file.
    EXPECT_FALSE(form.FileNameEd->isEnabled());
    EXPECT_EQ(form.FileNameEd->text().toStdString(), final);
}

TEST_F(MicParsTest, WebRepliesThatAreNotACalibration) {
    std::string fiftyLines, junk;
    // Exactly 50 lines, the largest count that is still refused unread. One more line makes 51,
    // which passes the count and reaches the parser.
    for (int i = 0; i < 50; ++i) fiftyLines += "<p>line</p>\n";
    junk = fiftyLines + "<p>one more</p>\n";
    // Several replies start with or consist of a good calibration, so only the check under test
    // can refuse them: the 404 carries 60 valid points, and the oversized bodies begin with them.
    // Their padding of 2u << 20 is 2,097,152 bytes, twice the 1024 kB limit. The decimal-comma
    // file gets 50 extra lines so that it passes the line count and fails on its header.
    struct Case {
        const char* what;
        LocalHttpServer::Reply reply;
        // True where the reply got as far as the loader, which reports its own error in addition
        // to the box; replies refused earlier show only the box.
        bool loadError;
        const char* reason;
    } cases[] = {
        {"50 lines", {200, KvmText(49)}, false, "the reply is not a calibration file (50 lines or fewer)"},
        {"50 lines of a page",
         {200, fiftyLines},
         false,
         "the reply is not a calibration file (50 lines or fewer)"},
        {"junk over 50 lines",
         {200, junk},
         true,
         "the reply is not a calibration file: no calibration points"},
        {"decimal commas",
         {200, test::ThirdOctaveKvmDecimalComma("\"Sens Factor = -28,4dB\"") + fiftyLines},
         true,
         "the reply is not a calibration file: line 1: the header's sensitivity is written with a decimal "
         "comma; "
         "numbers must use \".\""},
        {"404", {404, KvmText(60)}, false, "the server has no such file (HTTP 404)"},
        {"oversized body",
         {200, KvmText(60) + std::string(2u << 20, '#')},
         false,
         "the reply is larger than 1024 kB, too large for a calibration file"},
        {"oversized body, no length",
         {200, KvmText(60) + std::string(2u << 20, '#'), false},
         false,
         "the reply is larger than 1024 kB, too large for a calibration file"},
    };
    for (const Case& c : cases) {
        LocalHttpServer server([&](const std::string&) { return c.reply; });
        ServeWith(server.Url());
        prompter.boxes.clear();
        reporter.messages.clear();
        // Cleared so that the NoMicSerial expected below must come from this case and not from the
        // one before.
        form.SernoForm->Serno.clear();
        typed = {"1234567"};
        form.BitBtn1Click();
        // Not found with the transfer's reason, then the serial is asked again (and the user cancels).
        EXPECT_EQ(BoxTexts(), std::vector<QString>{CalNotFoundText("1234567", c.reason)}) << c.what;
        EXPECT_EQ(reporter.messages.size(), c.loadError ? 1u : 0u) << c.what;
        EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Kelvora.ini"}) << c.what;
        EXPECT_EQ(form.SernoForm->Serno, NoMicSerial) << c.what;
        // A refused reply is not fetched again by itself; another request would need another
        // serial from the user.
        EXPECT_EQ(server.Requests().size(), 1u) << c.what;
        EXPECT_EQ(IniFile(Ini()).ReadString("MicPars", "LastMicFileName", ""), "") << c.what;
    }
}

TEST_F(MicParsTest, StalledServerTimesOutAndTheDialogStaysUsable) {
    LocalHttpServer stalled([](const std::string&) { return LocalHttpServer::Reply{200, "", true, true}; });
    LocalHttpServer good([](const std::string&) { return LocalHttpServer::Reply{200, KvmText(60)}; });
    // Less than a second on purpose: the message must say 1 s, where cutting 300 ms down to whole
    // seconds would give 0.
    form.Limits.totalTimeoutMs = 300;
    ServeWith(stalled.Url());
    form.show();
    typed = {"1234567"};
    form.BitBtn1Click();
    // Fatal on failure, because the next check reads element 0.
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(BoxTexts()[0].startsWith(CalNotFoundText("1234567", "the server did not answer within 1 s")))
        << BoxTexts()[0].toStdString();
    // A failed download must leave the window and its button usable, or the user could not try
    // again.
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.BitBtn1->isEnabled());
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Kelvora.ini"});

    // The next try reaches a server that answers.
    ServeWith(good.Url());
    prompter.boxes.clear();
    typed = {"1234567"};
    form.BitBtn1Click();
    EXPECT_EQ(Calibration().MicSerial, "1234567");
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"1234567.kvm", "Kelvora.ini"}));
}

TEST_F(MicParsTest, NotFoundAsksAgainAndASecondSerialCanSucceed) {
    // Answers by the serial in the path, so one server gives the 404 for the first serial and the
    // file for the second.
    LocalHttpServer server([](const std::string& path) {
        if (path.find("7654321") != std::string::npos) return LocalHttpServer::Reply{200, KvmText(60)};
        return LocalHttpServer::Reply{404, "missing"};
    });
    ServeWith(server.Url());
    typed = {"1234567", "7654321"};
    form.BitBtn1Click();
    EXPECT_EQ(BoxTexts(),
              (std::vector<QString>{CalNotFoundText("1234567", "the server has no such file (HTTP 404)"),
                                    "Mic Calibration file 7654321.kvm loaded successfully!"}));
    EXPECT_EQ(Calibration().MicSerial, "7654321");
    // The applied serial is kept in Calibration(); the serial form is back at NoMicSerial even
    // after a success.
    EXPECT_EQ(form.SernoForm->Serno, NoMicSerial);
    EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"7654321.kvm", "Kelvora.ini"}));
}

TEST_F(MicParsTest, SerialOfTheWrongFormIsNeverSent) {
    LocalHttpServer server([](const std::string&) { return LocalHttpServer::Reply{200, KvmText(60)}; });
    ServeWith(server.Url());
    typed = {"12a4567"};
    form.BitBtn1Click();
    // The form check comes before any network traffic, so a mistyped serial costs no request.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{SernoFormText});
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Kelvora.ini"});
}

// A good calibration is applied, then each refused file (a pick of the same name from elsewhere) is
// followed by Apply: the good calibration stays in force, in memory, in "Kelvora.ini" and as the
// data folder's copy, which is also another slot's file.
TEST_F(MicParsTest, ApplyAfterARefusedFileKeepsTheGoodCalibration) {
    // The good and the bad files share a name but sit in separate folders. Both would be copied to
    // the same place in the data folder, so a copy made before the check would overwrite the good
    // one.
    fs::create_directories(elsewhere + "good");
    const std::string good = elsewhere + "good/1234567.kvm";
    std::ofstream(good, std::ios::binary) << test::ThirdOctaveKvm("\"Sens Factor = -6dB\"");
    IniFile(Ini()).WriteString("MicArray", "CalFile2", folder + "1234567.kvm");
    std::string chosen = good;
    form.ChooseFile = [&](const QString&) { return QString::fromStdString(chosen); };
    form.OpenFileBtnClick();
    ASSERT_EQ(Calibration().MicCalFileName, good);
    const std::string copy = ReadAll(folder + "1234567.kvm");
    ASSERT_EQ(copy, ReadAll(good));
    // Snapshots of the ini text, the scale and the calibration data, taken while the good file is
    // in force; the loop compares against them after each refusal.
    const std::string ini = ReadAll(Ini());
    const double scale = Devices().InScale.load();
    const auto points = Calibration().MicCalData.load();

    // The dialog again, as the calibration command opens it.
    form.OpenDialogFileName = QString::fromStdString(good);
    form.show();
    auto bad = test::BadCalFiles();
    bad.push_back(
        {"not a calibration at all", "<html>\n<body>no</body>\n</html>\n", "no calibration points"});
    for (const test::BadCalFile& c : bad) {
        SCOPED_TRACE(c.what);
        fs::create_directories(elsewhere + "bad");
        chosen = elsewhere + "bad/1234567.kvm";
        // Opening for output truncates, so each round replaces the previous bad file at the same
        // path.
        std::ofstream(chosen, std::ios::binary) << c.text;
        prompter.boxes.clear();
        reporter.messages.clear();
        form.OpenFileBtnClick();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{CalLocalLoadFailedText});
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_NE(reporter.messages[0].find(c.why), std::string::npos) << reporter.messages[0];
        // The refused pick must not stay in the field, because the Apply that follows would then
        // act on the bad file.
        EXPECT_EQ(form.FileNameEd->text().toStdString(), good);
        // The caption names the calibration in force, whatever the locale.
        EXPECT_EQ(Calibration().MicSerial, "1234567");
        EXPECT_NE(Devices().ui.caption.find("S/N: 1234567"), std::string::npos) << Devices().ui.caption;

        EXPECT_TRUE(form.btnApplyClick());
        EXPECT_EQ(IniFile(Ini()).ReadString("MicPars", "LastMicFileName", ""), good);
        EXPECT_EQ(ReadAll(folder + "1234567.kvm"), copy);
        EXPECT_EQ(Calibration().MicCalFileName, good);
        // Compares the pointer, not the contents: Apply must leave the loaded data object itself
        // in place.
        EXPECT_EQ(Calibration().MicCalData.load(), points);
        EXPECT_NEAR(Calibration().SensFactor.load(), -6.0, 1e-9);
        EXPECT_EQ(Devices().InScale.load(), scale);
        EXPECT_NE(Devices().ui.caption.find("S/N: 1234567"), std::string::npos) << Devices().ui.caption;
    }
    // The whole text is compared, so the CalFile2 entry written at the start is covered as well.
    EXPECT_EQ(ReadAll(Ini()), ini);

    // The chosen file itself damaged on disk after it was loaded: Apply refuses it and writes nothing.
    std::ofstream(good, std::ios::binary) << test::ThirdOctaveKvmDecimalComma("\"Sens Factor = -6,5dB\"");
    reporter.messages.clear();
    EXPECT_FALSE(form.btnApplyClick());
    EXPECT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(ReadAll(folder + "1234567.kvm"), copy);
    EXPECT_EQ(ReadAll(Ini()), ini);
    EXPECT_NEAR(Calibration().SensFactor.load(), -6.0, 1e-9);
}

TEST_F(MicParsTest, CrOnlyFileLoads) {
    const std::string file = elsewhere + "1234567.kvm";
    // With "\r" as the only line end, a reader that splits at "\n" alone would see a single line.
    // The 32 points below show that the rows were separated.
    std::ofstream(file, std::ios::binary) << test::ThirdOctaveKvm("\"Sens Factor = -6dB\"", "\r");
    form.ChooseFile = [&](const QString&) { return QString::fromStdString(file); };
    form.OpenFileBtnClick();
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(Calibration().MicCalFileName, file);
    ASSERT_TRUE(Calibration().MicCalData.load());
    EXPECT_EQ(Calibration().MicCalData.load()->Freqs.size(), 32u);
    EXPECT_NEAR(Calibration().SensFactor.load(), -6.0, 1e-9);
}

// A download that takes long shows what it fetches and how long it may take, and its Cancel ends it
// without a message and without a file.
TEST_F(MicParsTest, DownloadShowsItsProgressAndCanBeCancelled) {
    LocalHttpServer stalled([](const std::string&) { return LocalHttpServer::Reply{200, "", true, true}; });
    // Far longer than the 300 ms timer, so it is Cancel and not the timeout that ends the
    // download.
    form.Limits.totalTimeoutMs = 60000;
    ServeWith(stalled.Url());
    form.show();
    QString note;
    // Must be armed before the click, since BitBtn1Click does not return until the download ends;
    // the timer can fire only because events are processed meanwhile. A failed ASSERT in here
    // leaves just the lambda, and the download would then run on to its limit.
    QTimer::singleShot(300, &form, [&] {
        ASSERT_NE(form.DownloadProgress, nullptr);
        EXPECT_TRUE(form.DownloadProgress->isVisible());
        // Read before the cancel, because the progress dialog is gone once the download has ended.
        note = form.DownloadProgress->labelText();
        form.DownloadProgress->cancel();
    });
    typed = {"1234567"};
    form.BitBtn1Click();
    EXPECT_TRUE(note.startsWith("Fetching 1234567.kvm from the calibration server")) << note.toStdString();
    EXPECT_TRUE(note.contains("(gives up after 60 s)")) << note.toStdString();
    EXPECT_EQ(form.DownloadProgress, nullptr);
    // Unlike a timeout, a cancel is the user's own choice and brings up no not-found box.
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Kelvora.ini"});
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(IniFile(Ini()).ReadString("MicPars", "LastMicFileName", ""), "");
}

TEST_F(MicParsTest, NoCalibrationSwitchRefusesTheDialog) {
    // Only Shift with the right button asks.
    form.btnCancelMouseDown(Qt::RightButton, Qt::NoModifier);
    form.btnCancelMouseDown(Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(prompter.boxes.empty());
    // Answering No must leave the switch off; only the Yes further down sets it.
    prompter.answers = {IdNo};
    form.btnCancelMouseDown(Qt::RightButton, Qt::ShiftModifier);
    EXPECT_FALSE(form.UseNoCalibration);
    prompter.answers = {IdYes};
    form.btnCancelMouseDown(Qt::RightButton, Qt::ShiftModifier);
    EXPECT_TRUE(form.UseNoCalibration);
    prompter.boxes.clear();
    // With the switch set, the calibration command shows the notice and returns without opening
    // the form.
    Cal1Click(form);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{CalTurnedOffText});
    EXPECT_FALSE(form.isVisible());
}

} // namespace
} // namespace kel
