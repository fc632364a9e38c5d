/*
 * Drives the play level window and its power set-up box offscreen, mostly by clicking their
 * buttons and committing text in their editors, and reads the effect back from the shared playback
 * and device state, the ini file, the set folder and the calls a stub host and stub links record.
 * A fixture rebuilds the window for each test over a clock moved by hand. A full compression run
 * goes from a prepared window to the start button, then the un-mute tick, then one step per level
 * from -16 dB up to 0 dB, after which the set is written and loaded. The tick has to come before
 * the first level, because it is what moves the run into the state a level step expects.
 */
#include "windows/PlaySlider.h"

#include "WindowTestHome.h"
#include "engine/analysis/ResultStore.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/session/AudioChain.h"
#include "features/FeatureHost.h"
#include "widgets/EditReal.h"
#include "windows/OptoBoxSetup.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>

namespace kel {
namespace {

using namespace std::chrono_literals;

// Takes the place of the main window for the form under test. It has no chart and creates no menu
// entry, so both of those calls return null, and it keeps the run and hold requests in plain
// fields that tests read and also preset.
class PlayTestHost : public FeatureHost {
public:
    explicit PlayTestHost(std::string ini) : ini_(std::move(ini)) {}
    KChartView* Chart(ChartRole) const override { return nullptr; }
    const ResultStore& Results() const override { return store; }
    // Opens the settings anew from the stored path at every call, so the host holds no ini state
    // of its own and a test can read the same path independently.
    IniFile Settings() const override { return IniFile(ini_); }
    QAction* AddMenuAction(MenuRole, const QString&, std::function<void()>) override { return nullptr; }
    void AddWindow(QWidget*) override {}
    void SetRunning(bool run) override { running = run; }
    bool Running() const override { return running; }
    void HoldShownResult(bool hold) override { held = hold; }
    // Writes the same field as SetRunning, inverted. A test can therefore check whether the host
    // ended up running, but not which of the two calls did it.
    void FollowPlayPaused(bool paused) override { running = !paused; }

    // Results returns a reference to this store, so the host has to outlive whatever keeps that
    // reference.
    ResultStore store;
    bool running = true;
    bool held = false;

private:
    std::string ini_;
};

// Owns the window together with everything its links point back to. The link lambdas capture the
// fixture and read its members when called, so a test steers the next dialog or question by
// changing a field such as chosenFile or addedCurves after the window is built.
class PlaySliderTest : public test::WindowTestHome {
protected:
    // The base set-up comes first, since the ini path and the folders are taken from it. The
    // measurement mode and the microphone flag are stored before the form is constructed, so it
    // never sees them unset.
    void SetUp() override {
        WindowTestHome::SetUp();
        host = std::make_unique<PlayTestHost>(Ini());
        setFolder = elsewhere + "sets";
        std::filesystem::create_directories(setFolder);
        PlayLevelLinks links;
        links.PlaySoundcard1 = &playMenu;
        links.mnCompression = &comprMenu;
        links.AutoIncFolder = [this] { return setFolder; };
        links.FRStimulus = [] { return 1; };
        links.AddedCurveCount = [this] { return addedCurves; };
        links.RemoveAllAddedCurves = [this] { addedCurves = 0; };
        links.LoadSetAsAddedCurves = [this](const std::string& prefix) { loadedPrefixes.push_back(prefix); };
        links.ChooseFolder = [this](const QString&) { return chosenFolder; };
        links.ChooseSetFile = [this](const QString&) { return chosenFile; };
        links.HideCompressionView = [this] { ++mapHidden; };
        links.StopTofTracking = [this] { ++tofUntied; };
        // Counts the warning and acknowledges it in the same call, so a start carries on without a
        // dialog. The form does not exist yet when this lambda is made; that works because it
        // reads the member through the captured fixture when the warning runs.
        links.RunWarning = [this] {
            ++warnings;
            form->AcknowledgeWarning();
        };
        playMenu.setText(PlayOffCaption);
        Playback().MeasMode.store(MeasMode::FrequencyResponse);
        Devices().MicPresent.store(true);
        form = std::make_unique<TPlayLevelForm>(*host, clock, std::move(links));
        // A modal box would block the test inside the click that opened it. With show() the call
        // returns at once and the test goes on to press the box's own buttons.
        form->OptoBox()->RunModal = [](TOptoBoxForm& o) { o.show(); };
    }
    // The form goes first because it holds references to the host and clock and pointers to the
    // two menu actions. Those actions are declared after the form, so leaving it to member
    // destruction would destroy them while the form still pointed at them.
    void TearDown() override {
        form.reset();
        host.reset();
        WindowTestHome::TearDown();
    }
    // Setting the text of the inner editor is not enough: it is Commit that has the value checked
    // and taken over, so both steps are needed to stand for a user's entry.
    static void Type(TEditRealSpin* spin, const QString& text) {
        spin->EditReal()->setText(text);
        spin->EditReal()->Commit();
    }
    // Power set up through the box: 2 W at 8 ohms, Done.
    void ConfigurePower() {
        form->btnConfigPwr->click();
        TOptoBoxForm& o = *form->OptoBox();
        Type(o.ersWatts, "2");
        o.btnPlaySweep->click();
        o.btnDone->click();
    }
    // Sets the power flag directly instead of going through the box, then supplies the base name
    // and has ApplySettings pick up the set folder. These are the conditions a start is refused
    // without.
    void ReadyToStart(const QString& base = "woofer") {
        form->PowerConfigured = true;
        form->edBaseName->setText(base);
        form->ApplySettings(nullptr);
    }
    // The un-mute timer's tick, at once.
    void FireUnMute() { form->OptoBox()->UnMuteTimerTimer(); }
    // One level as the output path and the handler take it, then two captures through the live update.
    void PlayLevel(double level) {
        PlayState& p = Playback();
        ASSERT_EQ(p.ComprState.load(), 1);
        p.ComprLevel.store(level);
        p.ComprTakenLevel.store(level);
        p.ComprState.store(3);
        for (int i = 0; i < 2; ++i) {
            LiveUpdateInfo info;
            info.MeasMode = 2;
            info.Drawn = true;
            info.ImpulseFound = true;
            info.FRLiveFreqs = &freqs;
            info.FRLiveMag = &mag;
            info.FRLivePhase = &phase;
            // A flat curve that follows the level one to one: 64 at -16 dB and 80 at 0 dB, so the
            // simulated speaker does not compress. The info already holds the vector's address,
            // which stays valid because assign replaces the contents and not the vector object.
            mag.assign(freqs.size(), 80.0 + level);
            form->LiveUpdate(info);
        }
    }

    ManualClock clock;
    std::unique_ptr<PlayTestHost> host;
    std::unique_ptr<TPlayLevelForm> form;
    QAction playMenu{"x"}, comprMenu{"y"};
    std::string setFolder;
    int addedCurves = 0;
    int warnings = 0;
    int mapHidden = 0, tofUntied = 0;
    std::vector<std::string> loadedPrefixes;
    QString chosenFolder, chosenFile;
    // The phase needs as many entries as there are frequencies; mag starts empty and is sized from
    // freqs at each level.
    DataArray freqs{20, 100, 1000, 10000, 20000}, mag, phase{0, 0, 0, 0, 0};
};

TEST_F(PlaySliderTest, PlayLevelNeverAboveZero) {
    Type(form->ERSPlayLevel, "0");
    EXPECT_EQ(form->ERSPlayLevel->RealValue(), 0.0);
    // The gain lies 3 dB below the level shown: 0 dB gives 10^(-3/20) = 0.7079, and -20 dB gives
    // 10^(-23/20), about 0.0708.
    EXPECT_NEAR(Playback().PlayLevelGain.load(), 0.70794578, 1e-8);
    form->ToMinus20->click();
    EXPECT_EQ(form->ERSPlayLevel->RealValue(), -20.0);
    EXPECT_NEAR(Playback().PlayLevelGain.load(), std::pow(10.0, -23.0 / 20.0), 1e-12);
    // A level above 0 dB is refused as every box refuses what lies beyond its range: the level in
    // force stays and plays on (no quiet change to 0 dB).
    for (const char* typed : {"3", "50", "0.5", "-200", "-5e-1k"}) {
        // Typed while -20 dB is in force, so an entry clamped to either end of the range would
        // show up as a changed value just as an accepted one would.
        Type(form->ERSPlayLevel, typed);
        EXPECT_EQ(form->ERSPlayLevel->RealValue(), -20.0) << typed;
        EXPECT_NEAR(Playback().PlayLevelGain.load(), std::pow(10.0, -23.0 / 20.0), 1e-12) << typed;
    }
    EXPECT_EQ(form->ERSPlayLevel->EditReal()->MaxValue(), 0.0);
    form->btnZero->click();
    EXPECT_EQ(form->ERSPlayLevel->RealValue(), 0.0);
}

// The output plays what the box shows: from the start, and after every way a run ends (the run itself
// plays the test's own levels).
TEST_F(PlaySliderTest, TheGainIsWhatTheBoxShowsFromTheStartAndAfterEveryRun) {
    auto agree = [&](const char* when) {
        EXPECT_NEAR(Playback().PlayLevelGain.load(), PlayLevelGainOf(form->ERSPlayLevel->RealValue()), 1e-12)
            << when;
    };
    EXPECT_EQ(form->ERSPlayLevel->RealValue(), 0.0);
    agree("at the start");
    ReadyToStart("spk");
    struct End {
        const char* how;
        std::function<void()> end;
    };
    const std::vector<End> ends = {
        {"Halt!", [&] { form->btnHalt->click(); }},
        {"last level",
         [&] {
             // Nine steps of 2 dB from -16 reach 0 dB at i = 8, and the run ends by itself there.
             for (int i = 0; i < 9; ++i) PlayLevel(-16.0 + 2.0 * i);
         }},
        {"window hidden", [&] { form->hide(); }},
    };
    for (const End& e : ends) {
        // Only the second way of ending writes a set, so the question about old files can come up
        // in the third pass. The list is assigned afresh every time, so an unused answer does not
        // pile up.
        prompter.answers = {IdYes}; // the set of an earlier run may go
        // Hiding a window that is not visible sends no hide event, so the window has to be on show
        // for the last way of ending to do anything.
        form->show();
        form->btnStart->click();
        ASSERT_TRUE(form->Running()) << e.how;
        FireUnMute();
        EXPECT_NEAR(Playback().PlayLevelGain.load(), ComprGainOf(-16.0), 1e-12) << e.how;
        e.end();
        EXPECT_FALSE(form->Running()) << e.how;
        // The box stays at the start level even when the run went on to 0 dB. The gain must
        // therefore come back down to what -16 dB means instead of keeping that of the last level
        // played.
        EXPECT_EQ(form->ERSPlayLevel->RealValue(), -16.0) << e.how;
        agree(e.how);
    }
}

TEST_F(PlaySliderTest, LevelEditorsAndBandFollowTheirRules) {
    Type(form->ersStartDb, "-16");
    Type(form->ersStepDb, "3");
    // The start level has to be a whole number of steps below 0 dB so that the run lands on 0.
    // With a step of 3, -16 becomes -18, which is six steps; it moves down to the next multiple
    // although -15 would be nearer.
    EXPECT_EQ(form->ersStartDb->RealValue(), -18.0);
    EXPECT_EQ(Playback().ComprStartLevel.load(), -18.0);
    EXPECT_EQ(Playback().ComprStepSize.load(), 3.0);
    EXPECT_EQ(form->ersStartDb->RealInc(), 3.0);
    Type(form->ersStartFreq, "30000");
    // Unlike the play level, which refuses an entry beyond its range, this editor limits it: 30000
    // becomes 23000.
    EXPECT_EQ(form->ersStartFreq->RealValue(), 23000.0);
    // Start above stop: the editors keep what was typed, the run takes the band in order.
    Type(form->ersStartFreq, "5000");
    Type(form->ersStopFreq, "100");
    EXPECT_EQ(form->ersStartFreq->RealValue(), 5000.0);
    EXPECT_EQ(form->Run.StartFreq, 100.0);
    EXPECT_EQ(form->Run.StopFreq, 5000.0);
}

TEST_F(PlaySliderTest, StartRefusesWithoutPowerFolderOrAUsableBase) {
    std::ofstream(setFolder + "/a_001_.frd") << "! 0\r\n";
    form->ApplySettings(nullptr); // the folder is chosen
    struct Case {
        bool power;
        QString base;
        QString message;
    };
    // Each row breaks one condition and meets the others, so the message tells which check refused
    // the start.
    const std::vector<Case> cases = {
        {false, "woofer", ComprPowerFirstText}, {true, "", ComprNotSelectedText},
        {true, "a_b", ComprUnderscoreText},     {true, "x/y", ComprBadCharacterText},
        {true, "*", ComprBadCharacterText},
    };
    for (const Case& c : cases) {
        prompter.boxes.clear();
        form->PowerConfigured = c.power;
        form->edBaseName->setText(c.base);
        form->btnStart->click();
        ASSERT_EQ(prompter.boxes.size(), 1u) << c.base.toStdString();
        EXPECT_EQ(prompter.boxes[0].text, c.message) << c.base.toStdString();
        EXPECT_EQ(form->btnStart->text(), "START");
        EXPECT_FALSE(form->Running());
        EXPECT_EQ(Playback().ComprState.load(), 0);
        // The refusals come before the warning. This would have been the first warning on this
        // clock, so a start that got that far would have counted one.
        EXPECT_EQ(warnings, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(setFolder + "/a_001_.frd"));
    // Typing "_" clears the base at once.
    prompter.boxes.clear();
    form->edBaseName->setText("ab");
    // Qt's setText does not emit textEdited, which is reserved for edits by the user, so the
    // signal is raised by hand to imitate typing the underscore.
    emit form->edBaseName->textEdited("a_b");
    form->edBaseName->setText("a_b");
    form->edBaseNameChange();
    EXPECT_EQ(form->edBaseName->text(), "");
    EXPECT_EQ(BoxTexts().back(), QString(ComprUnderscoreText));
}

TEST_F(PlaySliderTest, WarningShowsOnceADay) {
    ReadyToStart();
    struct Step {
        std::chrono::hours later;
        int warningsAfter;
    };
    // The day is counted from the last warning, not from the last start. The second to fourth
    // starts fall 1, 23 and 25 hours after the first warning, and the 25 hour one warns again
    // although the start before it was just 2 hours earlier. The last two fall 23 and 25 hours
    // after that second warning.
    for (const Step& s : {Step{0h, 1}, Step{1h, 1}, Step{22h, 1}, Step{2h, 2}, Step{23h, 2}, Step{2h, 3}}) {
        clock.advance(s.later);
        form->btnStart->click();
        EXPECT_TRUE(form->Running());
        EXPECT_EQ(warnings, s.warningsAfter) << s.later.count();
        // Halting before the un-mute tick means no level is played and no file written, so the
        // next start has nothing to ask about.
        form->btnHalt->click();
        EXPECT_EQ(form->btnStart->text(), "START");
        EXPECT_FALSE(form->btnHalt->isEnabled());
        EXPECT_TRUE(form->edBaseName->isEnabled());
    }
}

TEST_F(PlaySliderTest, StartAsksBeforeRemovingCurvesOrDeletingTheOldSet) {
    ReadyToStart("test");
    // The text file shares the first four letters of the base but is no member of the set.
    // Matching on the bare base name would count three files instead of two and delete it.
    for (const char* f : {"test_001_.frd", "test_002_.frd", "testimonials.txt"})
        std::ofstream(setFolder + "/" + f) << "! 0\r\n";
    addedCurves = 3;
    prompter.answers = {IdNo};
    form->btnStart->click();
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(addedCurves, 3);
    // The two questions come in a fixed order, curves first and then files. The yes to the first
    // takes effect at once, so the curves are gone even though the no to the second stops the
    // start.
    prompter.answers = {IdYes, IdNo};
    form->btnStart->click();
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(addedCurves, 0);
    EXPECT_TRUE(std::filesystem::exists(setFolder + "/test_001_.frd"));
    // One answer is enough now, because no added curves are left to ask about.
    prompter.answers = {IdYes};
    form->btnStart->click();
    EXPECT_TRUE(form->Running());
    EXPECT_EQ(BoxTexts().back(),
              "There are 2 files with that name base in the folder-- \r\n**Is it OK to delete them?**");
    EXPECT_FALSE(std::filesystem::exists(setFolder + "/test_001_.frd"));
    EXPECT_TRUE(std::filesystem::exists(setFolder + "/testimonials.txt"));
}

TEST_F(PlaySliderTest, RunEndsAtZeroWritesTheSetAndShowsIt) {
    ReadyToStart("spk");
    std::ofstream(setFolder + "/testimonials.txt") << "kept";
    form->btnStart->click();
    ASSERT_TRUE(form->Running());
    EXPECT_EQ(form->btnStart->text(), "*running*");
    EXPECT_EQ(form->ERSPlayLevel->RealValue(), -16.0);
    FireUnMute();
    EXPECT_TRUE(Devices().PlayEnabled.load());
    for (int i = 0; i < 9; ++i) PlayLevel(-16.0 + 2.0 * i);
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(form->btnStart->text(), "START");
    EXPECT_FALSE(Devices().PlayEnabled.load());
    EXPECT_EQ(ListCompressionSetFiles(setFolder, "spk").size(), 9u);
    ASSERT_EQ(loadedPrefixes.size(), 1u);
    EXPECT_EQ(loadedPrefixes[0], setFolder + "/spk_");
    ASSERT_TRUE(form->HaveSet);
    // The frequency row and the level row come first, followed by a magnitude and a phase row per
    // level: 2 + 2 * 9 = 20.
    EXPECT_EQ(form->CurrentSet.Set.size(), 20u);
    // The level row has one entry ahead of the levels, so the ninth level, 0 dB, sits at index 9
    // and not 8.
    EXPECT_EQ(form->CurrentSet.Set[1][9], 0.0);
    EXPECT_TRUE(form->CurrentSet.FullBand);

    // A second run deletes the nine members only.
    prompter.answers = {IdYes};
    form->btnStart->click();
    EXPECT_TRUE(form->Running());
    EXPECT_EQ(ListCompressionSetFiles(setFolder, "spk").size(), 0u);
    EXPECT_TRUE(std::filesystem::exists(setFolder + "/testimonials.txt"));
}

TEST_F(PlaySliderTest, AFailedSaveSaysSoAndLoadsNothing) {
    ReadyToStart("spk");
    form->btnStart->click();
    FireUnMute();
    // The folder disappears after the start has passed its checks, so it is the save at the end of
    // the run that fails.
    std::filesystem::remove_all(setFolder);
    for (int i = 0; i < 9; ++i) PlayLevel(-16.0 + 2.0 * i);
    EXPECT_EQ(BoxTexts().back(), QString::fromStdString(ComprSaveFailedText(setFolder)));
    EXPECT_TRUE(loadedPrefixes.empty());
    EXPECT_FALSE(form->Running());
}

TEST_F(PlaySliderTest, ACancelledFolderChoiceKeepsTheFolder) {
    form->ApplySettings(nullptr);
    // chosenFolder is still an empty string here, which is what a cancelled dialog returns.
    form->btnSelDir->click();
    EXPECT_EQ(form->stDir->text().toStdString(), setFolder);
    chosenFolder = QString::fromStdString(elsewhere);
    form->btnSelDir->click();
    EXPECT_EQ(form->Run.Folder, elsewhere);
    EXPECT_EQ(IniFile(Ini()).ReadString("FR", "ComprDir", ""), elsewhere);
}

TEST_F(PlaySliderTest, PlotFromFilesReplacesTheSetOnlyWithAWholeOne) {
    TDAArray set(2);
    set[0] = {100, 1000, 10000};
    set[1] = {-1, -4, -2, 0};
    // Adds a magnitude and a phase row for each of three levels, matching the three levels that
    // follow the leading entry in the level row.
    for (int n = 0; n < 3; ++n) {
        set.push_back({80, 81, 82});
        set.push_back({0, 0, 0});
    }
    ASSERT_TRUE(SaveCompressionFileSet(set, setFolder + "/good_", CompressionHeaderLine(2, true, 0, 0)));
    // Picks the second file on purpose: any member stands for its set, and the number is dropped
    // to get the base "good" and the prefix "good_".
    chosenFile = QString::fromStdString(setFolder + "/good_002_.frd");
    form->Compplot->click();
    ASSERT_TRUE(form->HaveSet);
    EXPECT_EQ(form->CurrentSet.BaseName, "good");
    EXPECT_EQ(loadedPrefixes, (std::vector<std::string>{setFolder + "/good_"}));
    std::ofstream(setFolder + "/bad_001_.frd") << "! 0\r\n100\t80\t0\r\n";
    chosenFile = QString::fromStdString(setFolder + "/bad_001_.frd");
    form->Compplot->click();
    EXPECT_EQ(BoxTexts().back(), QString(ComprTooFewFilesText));
    EXPECT_EQ(form->CurrentSet.BaseName, "good");
    // The count still stands at the one load of the good set, so the rejected file did not reach
    // the curves either.
    EXPECT_EQ(loadedPrefixes.size(), 1u);

    // A whole set of two levels can make no map: it says so before anything is asked or replaced.
    set.resize(6);
    // Six rows are the two leading ones plus two magnitude and phase pairs, so this saves two
    // levels, with files that are complete in themselves.
    ASSERT_TRUE(SaveCompressionFileSet(set, setFolder + "/two_", ""));
    chosenFile = QString::fromStdString(setFolder + "/two_001_.frd");
    // With curves present, a load that got past the level check would ask to remove them. The
    // single box and the unchanged count below show that the check comes first.
    addedCurves = 3;
    const std::size_t boxes = BoxTexts().size();
    form->Compplot->click();
    ASSERT_EQ(BoxTexts().size(), boxes + 1) << "one box, no question";
    EXPECT_TRUE(BoxTexts().back().startsWith(ComprTooFewLevelsText)) << BoxTexts().back().toStdString();
    EXPECT_TRUE(BoxTexts().back().contains("\"two\" holds 2")) << BoxTexts().back().toStdString();
    EXPECT_EQ(addedCurves, 3);
    EXPECT_EQ(form->CurrentSet.BaseName, "good");
    EXPECT_EQ(loadedPrefixes.size(), 1u);
}

TEST_F(PlaySliderTest, PlaySwitchKeepsBoxesMenuAndMuteInStep) {
    QCheckBox other;
    form->RegisterPlayBox(&other);
    Devices().PlayEnabled.store(true);
    // The switch is stored directly, as other code may do, and the sync then brings the registered
    // boxes and the menu text into line. Its return value tells whether the sound is really
    // playing, so a hold makes it false.
    EXPECT_TRUE(form->SyncSoundcardPlay(false));
    EXPECT_TRUE(other.isChecked());
    EXPECT_TRUE(form->cbEnable->isChecked());
    EXPECT_EQ(playMenu.text(), MuteCaption);
    // Switching off through the menu takes effect within the call; there is no timer to wait for,
    // in contrast to switching on through the box below.
    form->PlaySoundcard1Click();
    EXPECT_FALSE(Devices().PlayEnabled.load());
    EXPECT_FALSE(Devices().SoundcardPlaying.load());
    EXPECT_FALSE(other.isChecked());
    EXPECT_EQ(playMenu.text(), PlayOffCaption);
    // The window's own box goes through the un-mute timer.
    form->cbEnable->click();
    EXPECT_TRUE(form->OptoBox()->UnMuteTimer->isActive());
    FireUnMute();
    EXPECT_TRUE(Devices().SoundcardPlaying.load());
    EXPECT_TRUE(other.isChecked());
}

// The menu entry's image follows the switch; the first sync asks for the restart of the audio chain;
// a hold on play (the board test's "Enable Signal" off) pauses the main window and its release runs it.
TEST_F(PlaySliderTest, PlaySyncSetsTheImageRestartsOnceAndCarriesThePause) {
    EXPECT_FALSE(Playback().PlaySyncDone.load());
    Devices().PlayEnabled.store(true);
    form->SyncSoundcardPlay(true);
    EXPECT_TRUE(Chain().RestartRequested.load());
    const QImage on = playMenu.icon().pixmap(16, 16).toImage();
    // Cleared by hand so that a second request would be noticed; the sync itself is not expected
    // to reset it.
    Chain().RestartRequested.store(false);
    Devices().PlayEnabled.store(false);
    form->SyncSoundcardPlay(true);
    EXPECT_FALSE(Chain().RestartRequested.load()) << "only the first sync restarts";
    const QImage off = playMenu.icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(on.isNull());
    EXPECT_NE(on, off);
    Devices().PlayEnabled.store(true);
    form->SyncSoundcardPlay(false);
    EXPECT_EQ(playMenu.icon().pixmap(16, 16).toImage(), on);

    // The hold comes first because the host is running at this point, so both turns of the loop
    // change something. PlayEnabled stays on throughout, which leaves the hold as the one thing
    // that decides.
    for (bool held : {true, false}) {
        Playback().PlayPaused.store(held);
        EXPECT_EQ(form->SyncSoundcardPlay(true), !held) << held;
        EXPECT_EQ(host->running, !held) << held;
        EXPECT_EQ(Devices().SoundcardPlaying.load(), !held) << held;
    }
}

// Every number box of both windows is laid out at least as tall as its text field, so the frame does not
// cut the digits.
TEST_F(PlaySliderTest, NumberBoxesAreAsTallAsTheirText) {
    for (QWidget* w : std::initializer_list<QWidget*>{form.get(), form->OptoBox()}) {
        w->show();
        // Layout is carried out through events, so they are processed before any height is read.
        QCoreApplication::processEvents();
        for (TEditRealSpin* s : w->findChildren<TEditRealSpin*>()) {
            if (!s->isVisible()) continue;
            EXPECT_GE(s->height(), s->EditReal()->sizeHint().height()) << s->objectName().toStdString();
            EXPECT_EQ(s->EditReal()->height(), s->height()) << s->objectName().toStdString();
        }
        w->hide();
    }
}

TEST_F(PlaySliderTest, OptoBoxShowsTheVoltageAndPlaysTheSafeLevel) {
    TOptoBoxForm& o = *form->OptoBox();
    Type(o.ersWatts, "2");
    // The voltage is the root of power times impedance: 2 W at 8 ohms gives sqrt(16) = 4 V.
    EXPECT_EQ(o.lbVoltage->text(), "4 Vrms");
    Type(o.ersWatts, "4");
    o.rb4ohm->setChecked(true);
    o.btnPlaySweep->click();
    EXPECT_TRUE(Playback().PowerSweepOn.load());
    // -9.0309 dB is 10 * log10(1/8), a gain of about 0.354.
    EXPECT_NEAR(20.0 * std::log10(Playback().PowerSweepGain.load()), -9.0309, 1e-4);
    // isVisibleTo asks whether the button would show if the box did, so it works here although the
    // box itself was never opened.
    EXPECT_TRUE(o.btnDone->isVisibleTo(&o));
    EXPECT_FALSE(o.ersWatts->isEnabled());
    o.btnPlaySweep->click();
    EXPECT_FALSE(Playback().PowerSweepOn.load());
    // Stopping leaves the gain at 1e-5, which is -100 dB, and not at zero, so its logarithm stays
    // finite.
    EXPECT_NEAR(Playback().PowerSweepGain.load(), 1e-5, 1e-12);
    // Zero or negative power is refused: the entry keeps its value.
    for (const char* bad : {"0", "-2"}) {
        Type(o.ersWatts, bad);
        EXPECT_EQ(o.Watts(), 4.0) << bad;
        // The gain is checked along with the entry because a power of zero or less that reached a
        // ratio or a logarithm could turn it into infinity or NaN.
        EXPECT_TRUE(std::isfinite(Playback().PowerSweepGain.load()));
    }
}

TEST_F(PlaySliderTest, PowerSetUpDoneAndCancelReachThePlayLevelWindow) {
    host->running = false; // opened while paused: done, the measurement runs and shows its results
    ConfigurePower();
    EXPECT_TRUE(host->running);
    EXPECT_FALSE(host->held);
    EXPECT_TRUE(form->PowerConfigured);
    EXPECT_EQ(form->Label8->text(), "Max Power Level:\n4 Vrms 2 Watts at 8Ohms");
    EXPECT_TRUE(form->CompressionTestActive);
    // Done ends the set-up's own output as well: both the sweep and the sound are off until a run
    // or the user switches them on.
    EXPECT_FALSE(Playback().PowerSweepOn.load());
    EXPECT_FALSE(Devices().PlayEnabled.load());
    form->btnCancel->click();
    EXPECT_FALSE(form->PowerConfigured);
    EXPECT_EQ(form->Label8->text(), "Power NOT Configured\n__ Vrms\n__ Watts");
    EXPECT_FALSE(form->CompressionTestActive);
}

// The set-up starts silent; its cancel leaves the program as the set-up found it: the sound, the run
// or pause with the result on show, and (opened by "Configure Power") the window with its compression
// panel.
TEST_F(PlaySliderTest, PowerSetUpCancelGivesBackWhatItFound) {
    const struct {
        const char* how;
        bool playing, running, fromPanel;
    } cases[] = {
        {"Set Sweep Power, sound on", true, true, false},
        {"Set Sweep Power, sound on, paused", true, false, false},
        {"Set Sweep Power, sound off", false, true, false},
        {"Configure Power, sound on", true, true, true},
        {"Configure Power, sound off, paused", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        form->show();
        // The menu click toggles the view, so it is made only when the view differs from what the
        // case needs.
        if (c.fromPanel != form->CompressionTestActive) form->mnCompressionClick();
        Devices().PlayEnabled.store(c.playing);
        form->SyncSoundcardPlay(false);
        // Set after the sync and not before, because the sync passes the play state on to the host
        // and would overwrite a paused start.
        host->running = c.running;
        if (c.fromPanel)
            form->btnConfigPwr->click();
        else
            form->mSpkrPowerClick();
        EXPECT_FALSE(Devices().PlayEnabled.load());
        EXPECT_TRUE(host->running);
        EXPECT_EQ(host->held, !c.running) << "a paused result is held while the set-up runs the output";
        form->OptoBox()->btnCancel->click();
        EXPECT_FALSE(host->held);
        EXPECT_EQ(Devices().PlayEnabled.load(), c.playing);
        EXPECT_EQ(form->cbEnable->isChecked(), c.playing);
        EXPECT_EQ(host->running, c.running);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->CompressionTestActive, c.fromPanel);
        EXPECT_EQ(form->pnCompTest->isVisibleTo(form.get()), c.fromPanel);
        EXPECT_FALSE(form->PowerConfigured);
    }
}

// Switching the compression view on unties the impulse view from the time of flight; every way the
// window goes ends the view and closes the map.
TEST_F(PlaySliderTest, CompressionViewUntiesTheTimeOfFlightAndEndsWithTheWindow) {
    struct Case {
        const char* how;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"- cancel -", [&] { form->btnCancel->click(); }},
        {"hidden", [&] { form->hide(); }},
        {"closed", [&] { form->close(); }},
        {"menu entry again", [&] { form->mnCompressionClick(); }},
    };
    for (const Case& c : cases) {
        // The counters run on through all cases, so every case compares with the values it started
        // from.
        const int hidden = mapHidden, untied = tofUntied;
        form->mnCompressionClick();
        ASSERT_TRUE(form->CompressionTestActive) << c.how;
        EXPECT_TRUE(form->isVisible()) << c.how;
        EXPECT_EQ(tofUntied, untied + 1) << c.how;
        EXPECT_EQ(mapHidden, hidden) << c.how;
        c.act();
        EXPECT_FALSE(form->CompressionTestActive) << c.how;
        EXPECT_FALSE(comprMenu.isChecked()) << c.how;
        // At least one more, not exactly one: leaving by one way may also hide the window and so
        // close the map a second time.
        EXPECT_GE(mapHidden, hidden + 1) << c.how;
        // The menu entry's second click need not hide the window. Hiding it here gives the next
        // case a hidden window, so its visibility check proves that the view opened it.
        form->hide();
    }
}

TEST_F(PlaySliderTest, UnMuteTimerWithTagOneStartsTheRun) {
    form->OptoBox()->StartUnMute(1);
    EXPECT_EQ(form->OptoBox()->UnMuteTimer->interval(), UnMuteDelayMs);
    FireUnMute();
    EXPECT_EQ(Playback().ComprState.load(), 1);
    // The tag is used up by the tick, so a later un-mute without a tag does not start another run.
    EXPECT_EQ(form->OptoBox()->UnMuteTag, 0);
    EXPECT_TRUE(Devices().PlayEnabled.load());
}

TEST_F(PlaySliderTest, HaltBeforeTheFirstLevelStopsTheRunFromStarting) {
    ReadyToStart();
    form->btnStart->click();
    form->btnHalt->click();
    // The timer is still pending when Halt is clicked. If it kept running, its tick would set the
    // run state to 1 and start playing after the halt.
    EXPECT_FALSE(form->OptoBox()->UnMuteTimer->isActive());
    EXPECT_EQ(Playback().ComprState.load(), 0);
    EXPECT_EQ(Playback().ComprStep.load(), -1);
}

TEST_F(PlaySliderTest, The55HzToneReplacesTheStimulusAndHidesTheBand) {
    form->ApplySettings(nullptr);
    // Confirms the band panel is there before the tone goes on; otherwise finding it hidden
    // afterwards would prove nothing.
    ASSERT_TRUE(form->pnSweepFrqRange->isVisibleTo(form.get()));
    form->btnTone55Hz->click();
    EXPECT_TRUE(Playback().Tone55On.load());
    EXPECT_EQ(form->btnTone55Hz->text(), "55Hz Tone\n  *ON*");
    EXPECT_FALSE(form->pnSweepFrqRange->isVisibleTo(form.get()));
    form->btnTone55Hz->click();
    EXPECT_FALSE(Playback().Tone55On.load());
    EXPECT_EQ(form->btnTone55Hz->text(), "Play 55Hz\nTone (off)");
    EXPECT_TRUE(form->pnSweepFrqRange->isVisibleTo(form.get()));
    // Hiding the window switches it off.
    form->show();
    form->btnTone55Hz->click();
    form->hide();
    EXPECT_FALSE(Playback().Tone55On.load());
}

TEST_F(PlaySliderTest, PanelsFollowThePageAndTheCompressionView) {
    struct Case {
        MeasMode mode;
        bool compression;
        bool test, band;
    };
    // The test panel needs both the frequency response page and the compression view. The band
    // panel follows the page alone: it shows for frequency response and distortion and not for
    // spectrum, whatever the view.
    for (const Case& c :
         {Case{MeasMode::FrequencyResponse, true, true, true},
          Case{MeasMode::FrequencyResponse, false, false, true},
          Case{MeasMode::Distortion, true, false, true}, Case{MeasMode::Spectrum, true, false, false}}) {
        Playback().MeasMode.store(c.mode);
        // The flag is set directly instead of through the menu click, so that ApplySettings alone
        // has to bring the panels into line.
        form->CompressionTestActive = c.compression;
        form->ApplySettings(nullptr);
        EXPECT_EQ(form->pnCompTest->isVisibleTo(form.get()), c.test) << static_cast<int>(c.mode);
        EXPECT_EQ(form->pnSweepFrqRange->isVisibleTo(form.get()), c.band) << static_cast<int>(c.mode);
    }
}

} // namespace
} // namespace kel
