// The signal generator, the tone-set window and the stimulus recorder, driven through their controls
// against the session's generator, tone sets and recorder; the recorder is fed by the output path.
#include "WindowTestHome.h"

#include "dsp/RateConfig.h"
#include "engine/EngineHost.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/analysis/ResultStore.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/PlayState.h"
#include "engine/stimuli/OutputBlock.h"
#include "engine/stimuli/StimulusState.h"
#include "engine/stimuli/ToneSets.h"
#include "engine/streaming/WaveStreaming.h"
#include "features/FeatureHost.h"
#include "io/WavFile.h"
#include "widgets/EditReal.h"
#include "windows/GeneratorUnit.h"
#include "windows/PlayToWav.h"
#include "windows/TonesetSelect.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <sys/stat.h>

#include <cmath>
#include <map>

namespace kel {
namespace {

// Stands in for the main program: it has no charts, no settings and no menu, but keeps each engine
// handler a window registers so that a test can play the engine's part through Deliver.
class StimTestHost : public FeatureHost {
public:
    KChartView* Chart(ChartRole) const override { return nullptr; }
    const ResultStore& Results() const override { return store; }
    IniFile Settings() const override { return IniFile(""); }
    QAction* AddMenuAction(MenuRole, const QString&, std::function<void()>) override { return nullptr; }
    void AddWindow(QWidget*) override {}
    // Handlers pile up per event in the order they were registered and stay until the host goes,
    // so a window must still exist when Deliver is called for an event it asked for.
    void OnEngineMessage(EngineEvent e, std::function<void(const EngineMessage&)> h) override {
        handlers[e].push_back(std::move(h));
    }
    // Runs the handlers on the calling thread before returning, so a test can check the outcome on
    // the next line. Only the event field is set. An event nobody registered for does nothing.
    void Deliver(EngineEvent e) {
        EngineMessage m;
        m.event = e;
        for (auto& h : handlers[e]) h(m);
    }
    ResultStore store;
    std::map<EngineEvent, std::vector<std::function<void(const EngineMessage&)>>> handlers;
};

// Enters text as a user finishing an entry does. Setting the text alone is not enough: the commit
// is what makes the spin judge the value and pass it on, and the tests read the result straight
// afterwards.
void Type(TEditRealSpin* spin, const QString& text) {
    spin->EditReal()->setText(text);
    spin->EditReal()->Commit();
}

class StimulusWindowsTest : public test::WindowTestHome {
protected:
    // The rate has to be published before a window is built, because frequency limits follow from
    // it (20 kHz at 48 kHz). Derived fixtures therefore call this first and create their window
    // after it.
    void SetUp() override {
        WindowTestHome::SetUp();
        PublishSampleRate(48000);
    }
    StimTestHost host;
};

TEST_F(StimulusWindowsTest, GeneratorControlsWriteTheGeneratorAtOnce) {
    TGeneratorForm g(host, nullptr);
    g.show();
    SignalGenerator& gen = Stimulus().generator;
    EXPECT_EQ(g.windowTitle(), "signal generator");
    EXPECT_EQ(g.ersTone2Level->RealValue(), 0.0);
    g.cbEnableTone1->click();
    g.rbSquare->click();
    Type(g.ersTone1Freq, "3000");
    EXPECT_TRUE(gen.GenTone1On.load());
    // The wave form is stored as a number, with 1 for square.
    EXPECT_EQ(gen.GenTone1Type.load(), 1);
    EXPECT_EQ(gen.GenTone1Freq.load(), 3000.0);
    g.cbEnableTone2->click();
    Type(g.ersTone2Level, "-6");
    EXPECT_TRUE(gen.GenTone2On.load());
    // The level is in decibels of amplitude while the generator holds a linear gain: -6 dB becomes
    // 10^(-6/20), about 0.501, and 0 dB would be 1.
    EXPECT_NEAR(gen.GenTone2Gain.load(), std::pow(10.0, -6.0 / 20.0), 1e-12);
    // A semitone per click.
    g.ersTone1Freq->StepClick(1, Qt::NoModifier);
    EXPECT_NEAR(gen.GenTone1Freq.load(), 3000.0 * std::exp2(1.0 / 12.0), 1e-6);
    // Capped at 20 kHz x RateFactor, taken down with the rate.
    Type(g.ersTone2Freq, "30000");
    // The bound is all that matters here: an entry above the limit may be cut down or refused, but
    // 30000 must not reach the generator.
    EXPECT_LE(gen.GenTone2Freq.load(), 20000.0);
    PublishSampleRate(96000);
    // The form takes up the new rate in this call. At 96 kHz the factor is 2, so the limit becomes
    // 40000 and the 30000 entered next is accepted whole.
    g.ApplyRateLimit();
    EXPECT_EQ(g.ersTone2Freq->MaxValue(), 40000.0);
    Type(g.ersTone2Freq, "30000");
    EXPECT_EQ(gen.GenTone2Freq.load(), 30000.0);
    PublishSampleRate(48000);
    g.ApplyRateLimit();
    // The 30000 Hz accepted at 96 kHz lies above half of 48 kHz and could not be played, so the
    // generator's value and the shown value must both come down to 20000.
    EXPECT_EQ(gen.GenTone2Freq.load(), 20000.0);
    EXPECT_EQ(g.ersTone2Freq->RealValue(), 20000.0);
    g.SwitchTonesOff();
    EXPECT_FALSE(gen.GenTone1On.load() || gen.GenTone2On.load());
    g.btnClose->click();
    EXPECT_FALSE(g.isVisible());
}

class RecorderWindowTest : public StimulusWindowsTest {
protected:
    // Sets up a real signal before the window is made: a 1 kHz tone at half gain in spectrum mode,
    // so that FillOutputBlock has something to hand to the recorder.
    void SetUp() override {
        StimulusWindowsTest::SetUp();
        Playback().MeasMode = MeasMode::Spectrum;
        Playback().PlayLevelGain = 0.5;
        Stimulus().generator.GenTone1On = true;
        Stimulus().generator.GenTone1Freq = 1000.0;
        w = std::make_unique<TfrmMakeWAVs>(host);
        // Takes the place of the file dialog. The path is read when the button is clicked, not
        // here, so a test may change target after the setup.
        w->ChooseFile = [this] { return QString::fromStdString(target); };
        target = elsewhere + "stim.wav";
        w->show();
    }
    void TearDown() override {
        w.reset();
        StimulusWindowsTest::TearDown();
    }
    // The output path fills buffers until the recorder is done (or `buffers` were filled), then the
    // done message arrives.
    void Play(int buffers = 1000) {
        std::vector<std::uint32_t> words(OutBufferPairs);
        // Remembered before the loop so that the done message is sent only for a recording that
        // ended during this call. A call made when nothing is recording fills no buffer and
        // delivers nothing.
        const bool recording = Stimulus().recorder.WavRecActive.load();
        // One second needs 18 buffers of 2730 frames (17 give 46410, 18 give 49140). The default
        // of 1000 is only a ceiling, so a recorder that never finishes fails the test instead of
        // hanging it.
        for (int i = 0; i < buffers && Stimulus().recorder.WavRecActive.load(); ++i)
            FillOutputBlock(words.data());
        if (recording && !Stimulus().recorder.WavRecActive.load())
            host.Deliver(EngineEvent::WavRecordingDone);
    }
    std::unique_ptr<TfrmMakeWAVs> w;
    std::string target;
};

TEST_F(RecorderWindowTest, OneSecondGivesAStereoFileOf48000Frames) {
    // The channel is a pointer to member, so the table can name a radio button without holding the
    // window, and it is applied to w inside the loop.
    struct Case {
        QRadioButton* TfrmMakeWAVs::*channel;
        bool left, right;
    };
    for (const Case c : {Case{&TfrmMakeWAVs::rbBoth, true, true}, Case{&TfrmMakeWAVs::rbLeft, true, false},
                         Case{&TfrmMakeWAVs::rbRight, false, true}}) {
        // The three cases share one window and one path. Without the removal a file left by the
        // case before could pass for this one's.
        std::filesystem::remove(target);
        w->show();
        EXPECT_FALSE(w->btnStart->isEnabled()); // only after a file name
        w->btnSelectFile->click();
        ASSERT_TRUE(w->btnStart->isEnabled());
        (w.get()->*c.channel)->setChecked(true);
        Type(w->ersMinutes, "0");
        Type(w->ersSeconds, "1");
        w->btnStart->click();
        EXPECT_EQ(w->StaticText1->text(), RecordingText);
        EXPECT_FALSE(w->Panel1->isVisible());
        Play();
        EXPECT_FALSE(w->isVisible());
        ASSERT_EQ(prompter.boxes.size(), 1u);
        EXPECT_TRUE(prompter.boxes[0].text.endsWith(" created successfully."));
        // Emptied so that the next case again finds exactly one box.
        prompter.boxes.clear();
        Track t;
        ASSERT_TRUE(ReadWavFile(target, t, 0.0, 0.0));
        EXPECT_EQ(t.SampleRate, 48000);
        EXPECT_EQ(t.BitDepth, 16);
        EXPECT_GE(t.Frames, 48000);
        // One frame over the second is tolerated. The upper bound also shows that the last buffer
        // is not stored whole, which would give 49140 frames.
        EXPECT_LE(t.Frames, 48001);
        ASSERT_EQ(t.Right.size(), t.Left.size());
        double l = 0, r = 0;
        for (std::size_t i = 0; i < t.Left.size(); ++i) {
            l = std::max(l, std::abs(t.Left[i]));
            r = std::max(r, std::abs(t.Right[i]));
        }
        // The tone peaks near 0.375 and an unselected channel is silent, so 0.3 tells the two
        // apart.
        EXPECT_EQ(l > 0.3, c.left);
        EXPECT_EQ(r > 0.3, c.right);
        // 24572 x 0.5 is 12286, and 12286 / 32768 is about 0.3749. Exact comparison works because
        // a whole number divided by a power of two has no rounding error in a double. The tone has
        // 48 samples a cycle, so a sample can fall right on the crest.
        EXPECT_EQ(c.left ? l : r, std::floor(24572.0 * 0.5) / 32768.0);
    }
}

TEST_F(RecorderWindowTest, FinishEarlyKeepsWhatWasRecordedAndCancelWritesNothing) {
    w->btnSelectFile->click();
    Type(w->ersMinutes, "1");
    w->btnStart->click();
    Play(3);
    w->btnEnd->click();
    EXPECT_FALSE(w->btnEnd->isEnabled());
    Play(1);
    Track t;
    ASSERT_TRUE(ReadWavFile(target, t, 0.0, 0.0));
    // Three whole buffers make 8190 frames; the buffer played after the end click must add none.
    EXPECT_EQ(t.Frames, 3 * 2730);

    // The file from the first half has to go, or the check after the cancel would find it.
    std::filesystem::remove(target);
    w->show();
    w->btnSelectFile->click();
    w->btnStart->click();
    Play(3);
    w->btnCancel->click();
    // Playing on after the cancel must neither restart the recording nor write the file late.
    Play(3);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(Stimulus().recorder.WavRecBuffer.empty());
    EXPECT_EQ(w->StaticText1->text(), RecordIdleText);
    // isVisibleTo asks whether the panel would show with its window, so the answer does not depend
    // on the window itself being hidden.
    EXPECT_TRUE(w->Panel1->isVisibleTo(w.get()));
    EXPECT_EQ(prompter.boxes.size(), 1u); // the one write

    // A device change says so.
    w->show();
    w->btnSelectFile->click();
    w->btnStart->click();
    Play(2);
    // Called with false, the cancel puts up a box, whereas the button's own cancel above added
    // none to the count.
    w->btnCancelClick(false);
    EXPECT_EQ(prompter.boxes.back().text, WavSaveCancelledText);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(RecorderWindowTest, LengthIsCappedAtAnHour) {
    Type(w->ersMinutes, "90");
    EXPECT_LE(w->ersMinutes->RealValue(), 60.0);
    Type(w->ersMinutes, "60");
    Type(w->ersSeconds, "30");
    // 60 minutes and 30 seconds would be 3630 seconds, over the limit of 3600, so the seconds give
    // way and the minutes stay.
    EXPECT_EQ(w->ersSeconds->RealValue(), 0.0);
}

TEST_F(RecorderWindowTest, AFolderThatTakesNoFileLeavesNoFile) {
    const std::string ro = elsewhere + "ro";
    std::filesystem::create_directories(ro);
    ::chmod(ro.c_str(), 0555);
    target = ro + "/stim.wav";
    // A user who writes anywhere (root) is stopped by a folder that is a plain file.
    if (::access(ro.c_str(), W_OK) == 0) {
        std::ofstream(ro + "/plain") << "x";
        target = ro + "/plain/stim.wav";
    }
    w->btnSelectFile->click();
    Type(w->ersSeconds, "1");
    w->btnStart->click();
    Play();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes[0].text, WavWriteFailedText);
    EXPECT_FALSE(std::filesystem::exists(target));
    // Counts what is in the folder, so a partial or temporary file under another name is noticed
    // too. The one entry expected for a user who can write there is the plain file made above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ro), {}),
              ::access(ro.c_str(), W_OK) == 0 ? 1 : 0);
    ::chmod(ro.c_str(), 0755);
}

class TonesWindowTest : public StimulusWindowsTest {
protected:
    void SetUp() override {
        StimulusWindowsTest::SetUp();
        t = std::make_unique<TfrmTonesSel>(host, nullptr);
        t->RestoreSpectrumControls = [this] { ++restored; };
        // A fixed seed makes whatever the window draws from Rng the same on every run.
        t->Rng.seed(5);
    }
    void TearDown() override {
        t.reset();
        StimulusWindowsTest::TearDown();
    }
    // The built-in set whose button is checked ("" for none).
    std::string CheckedSet() const {
        const std::pair<QRadioButton*, const char*> sets[] = {{t->rb100to10k40Pink, "100to10k40Pink"},
                                                              {t->rb100to10k40White, "100to10k40White"},
                                                              {t->rb30to15k20Pink, "30to15k20Pink"},
                                                              {t->rb30to15k20White, "30to15k20White"}};
        // Names are joined rather than overwritten, so two buttons checked at once give a string
        // that equals no set name and fails the comparison.
        std::string checked;
        for (const auto& [b, name] : sets)
            if (b->isChecked()) checked += name;
        return checked;
    }
    static std::size_t ToneCount() {
        // Loaded once, so the null check and the size concern the same list even if a new one is
        // stored in between. No list counts as no tones.
        const auto f = Stimulus().toneSets.ToneSetFreqs.load();
        return f ? f->size() : 0;
    }
    std::unique_ptr<TfrmTonesSel> t;
    int restored = 0;
};

TEST_F(TonesWindowTest, ShowLoadsTheSetAndEachButtonItsOwn) {
    t->show();
    EXPECT_EQ(t->windowTitle(), "Spectral Contamination");
    ToneSetState& ts = Stimulus().toneSets;
    EXPECT_TRUE(ts.ToneSetActive.load());
    EXPECT_TRUE(ts.ToneSetPlay.load());
    EXPECT_EQ(ToneCount(), 40u);
    EXPECT_NEAR(ts.ToneSetFreqs.load()->front(), 100.0, 0.4);
    // The fourth set, 100to10k40Pink, is left out because showing the window has already chosen
    // it.
    const std::pair<QRadioButton*, std::string> buttons[] = {{t->rb30to15k20Pink, "30to15k20Pink"},
                                                             {t->rb30to15k20White, "30to15k20White"},
                                                             {t->rb100to10k40White, "100to10k40White"}};
    for (const auto& [b, name] : buttons) {
        b->click();
        EXPECT_EQ(t->ToneSetName, name);
        // The tone count is part of the name: the sets starting at 30 Hz hold 20 tones, those
        // starting at 100 Hz hold 40.
        EXPECT_EQ(ToneCount(), name.starts_with("30") ? 20u : 40u);
        EXPECT_TRUE(ts.ToneSetLoaded.load());
    }
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_EQ(ts.ToneExclusionBW.load(), 12.5);
    Type(t->ersExclBW, "20");
    EXPECT_EQ(ts.ToneExclusionBW.load(), 20.0);
}

TEST_F(TonesWindowTest, ComputerGeneratedTonesReplaceTheBands) {
    t->show();
    t->rbComputer->setChecked(true);
    t->speMTnumTones->setValue(20);
    Type(t->ersMTlowF, "30");
    Type(t->ersMThiF, "15000");
    t->rbWhite->click();
    EXPECT_TRUE(t->btnApplyCGT->isEnabled());
    t->btnApplyCGT->click();
    // Apply is offered only while something is unapplied: the click on white enabled it, and
    // applying disables it again.
    EXPECT_FALSE(t->btnApplyCGT->isEnabled());
    ToneSetState& ts = Stimulus().toneSets;
    EXPECT_FALSE(ts.ToneSetPlay.load()); // the synthesiser plays the same tones
    const auto f = ts.ToneSetFreqs.load();
    ASSERT_EQ(f->size(), 20u);
    // Both ends of the range are themselves tones, so 20 tones leave 19 steps between 30 and 15000
    // Hz.
    EXPECT_DOUBLE_EQ(f->front(), 30.0);
    EXPECT_NEAR(f->back(), 15000.0, 1e-6);
    ASSERT_EQ(ts.Multitone.load()->Tones.size(), 20u);
    EXPECT_EQ(ts.Multitone.load()->Tones.back().Amplitude, 1.0);
    // Equal ends: one tone, shown as such.
    Type(t->ersMThiF, "30");
    t->btnApplyCGT->click();
    EXPECT_EQ(t->speMTnumTones->value(), 1);
    EXPECT_EQ(ToneCount(), 1u);
    // Rate align shows without windowing only, and changes the period.
    EXPECT_FALSE(t->ersSRppm->isVisibleTo(t.get()));
    t->cbExcWin->click();
    EXPECT_FALSE(Analysis().ToneSetUsesWindow.load());
    EXPECT_TRUE(t->ersSRppm->isVisibleTo(t.get()));
    Type(t->ersSRppm, "100");
    // 100 ppm lowers the rate from 48000 to 47995.2 Hz, so the period grows from about 20.8333 to
    // 20.8354 microseconds. No click on Apply is needed for this.
    EXPECT_DOUBLE_EQ(ts.Multitone.load()->SamplePeriod, 1.0 / ((1.0 - 100e-6) * 48000.0));

    t->btnOk->click();
    EXPECT_FALSE(t->isVisible());
    EXPECT_FALSE(ts.ToneSetActive.load());
    EXPECT_EQ(restored, 1);
}

TEST_F(TonesWindowTest, AMissingSetKeepsTheWindowAndTheBands) {
    t->show();
    ASSERT_EQ(ToneCount(), 40u);
    const auto before = Stimulus().toneSets.ToneSetFreqs.load();
    const char* old = std::getenv("KELVORA_DATA_DIR");
    // Copied at once, because the text getenv points to may change or vanish when setenv is
    // called.
    const std::string saved = old ? old : "";
    ::setenv("KELVORA_DATA_DIR", elsewhere.c_str(), 1);
    t->rb30to15k20White->click();
    ::setenv("KELVORA_DATA_DIR", saved.c_str(), 1);
    EXPECT_EQ(reporter.messages, std::vector<std::string>{ToneSetMissingText});
    EXPECT_TRUE(t->isVisible());
    // Compares the pointers, not the tones: the very same list must still be in force, not an
    // equal one loaded anew.
    EXPECT_EQ(Stimulus().toneSets.ToneSetFreqs.load(), before);
    EXPECT_FALSE(Stimulus().toneSets.ToneSetLoaded.load());
    // The buttons show the set that still plays.
    EXPECT_EQ(CheckedSet(), "100to10k40Pink");
    EXPECT_EQ(t->ToneSetName, "100to10k40Pink");

    // With the generated tones playing, a refused return to the built-in sets leaves them chosen.
    t->rbComputer->click();
    // Taken after the switch to generated tones, so the comparison below is with their list and
    // not with the 40 built-in tones.
    const auto generated = Stimulus().toneSets.ToneSetFreqs.load();
    ::setenv("KELVORA_DATA_DIR", elsewhere.c_str(), 1);
    t->rbBuiltIn->click();
    ::setenv("KELVORA_DATA_DIR", saved.c_str(), 1);
    EXPECT_TRUE(t->rbComputer->isChecked());
    EXPECT_EQ(Stimulus().toneSets.ToneSetFreqs.load(), generated);
    EXPECT_FALSE(Stimulus().toneSets.ToneSetPlay.load());
}

TEST_F(TonesWindowTest, NoSetInUseShowsNoneChecked) {
    const char* old = std::getenv("KELVORA_DATA_DIR");
    const std::string saved = old ? old : "";
    ::setenv("KELVORA_DATA_DIR", elsewhere.c_str(), 1);
    t->show();
    ::setenv("KELVORA_DATA_DIR", saved.c_str(), 1);
    EXPECT_EQ(CheckedSet(), "");
    // With the data folder back in place a click loads its set normally; the failed first show
    // leaves no lasting state.
    t->rb30to15k20Pink->click();
    EXPECT_EQ(CheckedSet(), "30to15k20Pink");
}

// The generator's band ends at what the rate plays (20 kHz at 48 kHz, 40 kHz at 96 kHz).
TEST_F(TonesWindowTest, TheBandStopsWhereTheRateStopsPlaying) {
    t->show();
    EXPECT_EQ(t->ersMThiF->MaxValue(), 20000.0);
    Type(t->ersMThiF, "40k"); // refused: the value in force stays
    // A limit that clamped would give 20000 here. The entry is refused instead, so the earlier
    // 10000 remains.
    EXPECT_EQ(t->ersMThiF->RealValue(), 10000.0);
    PublishSampleRate(96000);
    t->rbComputer->click();
    Type(t->ersMThiF, "40k");
    t->btnApplyCGT->click();
    EXPECT_NEAR(Stimulus().toneSets.ToneSetFreqs.load()->back(), 40000.0, 1e-6);
    // Back at 48 kHz the next set is brought down to the band the rate plays, and shows it.
    PublishSampleRate(48000);
    // Calls the handler directly, since the last apply left the button disabled and Qt ignores
    // click() on a disabled button.
    t->btnApplyCGTClick();
    EXPECT_EQ(t->ersMThiF->RealValue(), 20000.0);
    EXPECT_NEAR(Stimulus().toneSets.ToneSetFreqs.load()->back(), 20000.0, 1e-6);
}

} // namespace
} // namespace kel
