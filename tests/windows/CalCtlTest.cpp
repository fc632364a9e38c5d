#include "windows/CalCtl.h"

#include "WindowTestHome.h"
#include "dsp/DataMath.h"
#include "engine/analysis/AnalysisResults.h"
#include "engine/analysis/ResultStore.h"
#include "engine/capture/CaptureState.h"
#include "engine/devices/CalibrationState.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MicCalibration.h"
#include "engine/devices/RecordGain.h"
#include "engine/streaming/WaveStreaming.h"
#include "features/FeatureHost.h"
#include "io/FrdFile.h"
#include "io/MicCalFile.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace kel {
namespace {

namespace fs = std::filesystem;

class StationHost : public FeatureHost {
public:
    explicit StationHost(std::string ini) : ini_(std::move(ini)) {}
    KChartView* Chart(ChartRole) const override { return nullptr; }
    const ResultStore& Results() const override { return store; }
    IniFile Settings() const override { return IniFile(ini_); }
    QAction* AddMenuAction(MenuRole, const QString&, std::function<void()>) override { return nullptr; }
    void AddWindow(QWidget*) override {}
    void OnLiveUpdate(std::function<void(const LiveUpdateInfo&)> f) override { live = std::move(f); }
    void SetRunning(bool run) override { running = run; }
    bool Running() const override { return running; }

    ResultStore store;
    bool running = false;
    std::function<void(const LiveUpdateInfo&)> live;

private:
    std::string ini_;
};

class StationSide : public CalStationMainSide {
public:
    KChartView* LendChart(QWidget*) override {
        lent = true;
        return &chart;
    }
    void LendSmoothingBox(QWidget*) override {}
    void SetUpStationMeasurement() override { ++setUps; }
    void GiveBack() override { lent = false; }
    void HideStationControls() override { ++hides; }
    void ShowMeasurementPage(bool spl) override { splPage = spl; }
    void LendSplReadout(QWidget*, std::function<void(double)> f) override { reading = std::move(f); }
    void HideSyncWarnings() override { ++syncHides; }
    void HideMainWindow() override { mainHidden = true; }
    void ResetSystem() override { ++resets; }
    void SelectPlayDevice() override {}
    void PlaySettings() override {}
    void CloseProgram() override { closed = true; }
    void RegisterPlayBox(QCheckBox* box) override { playBoxes.push_back(box); }
    void SyncSoundcardPlay() override { ++playSyncs; }

    KChartView chart;
    std::vector<QCheckBox*> playBoxes;
    int playSyncs = 0;
    bool lent = false, splPage = false, mainHidden = false, closed = false;
    int hides = 0, resets = 0, syncHides = 0, setUps = 0;
    std::function<void(double)> reading;
};

// Points at 1/24 octave over the whole display range, as the live curve has them.
DataArray Axis() {
    DataArray f;
    for (double x = 5.0; x <= 40000.0; x *= std::pow(2.0, 1.0 / 24.0)) f.push_back(x);
    return f;
}
double Shelf(double f) {
    return 2.0 / (1.0 + std::pow(10000.0 / f, 2.0));
}
QPushButton* ButtonOf(QWidget& w, const QString& caption) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

class CalCtlTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        WindowTestHome::SetUp();
        host = std::make_unique<StationHost>(Ini());
        refMic = elsewhere + "ref.kvm";
        std::ofstream(refMic) << "\"Sens Factor = -30.0dB, SERNO: 7000001\"\r\n5 0\r\n1000 0\r\n45000 0\r\n";
        Devices().SoundcardPlaying.store(true);
        Capture().LastOverdriveEnd.store(-1);
    }
    void TearDown() override {
        Devices().SoundcardPlaying.store(false);
        win.reset();
        host.reset();
        WindowTestHome::TearDown();
    }
    TfrmCalCtl& Open(bool withRef = true) {
        if (withRef) {
            StationSettings s;
            s.RefMicFile = refMic;
            WriteStationSettings(folder + "QCRef.txt", s);
        }
        win = std::make_unique<TfrmCalCtl>(*host, side);
        win->show();
        return *win;
    }
    bool TabShown(int i) const { return win->PageControlPC->isTabVisible(i); }
    // A distortion pass whose capture began at `start` (frames captured since the start).
    void PassFrom(const std::shared_ptr<DistortionResult>& r, std::int64_t start) {
        r->CaptureStart = start;
        LiveUpdateInfo info;
        info.Result = r;
        info.MeasMode = static_cast<int>(MeasMode::Distortion);
        host->live(info);
    }
    // A pass whose fundamental lies flat at db on the points f.
    static std::shared_ptr<DistortionResult> FlatResult(const DataArray& f, double db) {
        auto r = std::make_shared<DistortionResult>();
        r->HarmonicFreqs = std::make_shared<const DataArray>(f);
        r->FundamentalSpectrum.assign(f.size(), db);
        return r;
    }
    // A pass long after everything the station waits for: time passes, then a whole capture.
    void FreshPass(const std::shared_ptr<DistortionResult>& r) {
        Capture().FramesCaptured.fetch_add(std::int64_t{1} << 22);
        PassFrom(r, Capture().FramesCaptured.load() - (std::int64_t{1} << 20));
    }
    // Continues a unit with all three parts stored (HF at hfDB, LF at 0 dB): the save page opens.
    void ContinueWholeUnit(double hfDB) {
        const DataArray f = Axis();
        PartialCal p;
        p.Freqs = f;
        p.HF.assign(f.size(), hfDB);
        p.LF.assign(f.size(), 0.0);
        p.Header = SensLine(-1.0, "1234567");
        std::string why;
        ASSERT_TRUE(WritePartialFile(folder + "WorkingFolder/1234567_HLS.kvp", p, why));
        win->ContinuePartialFile(folder + "WorkingFolder/1234567_HLS.kvp");
        ASSERT_EQ(win->CurrentPage(), TfrmCalCtl::tsSaveKvm);
    }
    void Serial(const char* s) {
        win->EditSerno->setText(s);
        win->btnSnOKClick();
    }

    std::unique_ptr<StationHost> host;
    StationSide side;
    std::unique_ptr<TfrmCalCtl> win;
    std::string refMic;
};

TEST_F(CalCtlTest, FirstShowMakesTheFoldersAndTakesTheChart) {
    TfrmCalCtl& w = Open(false);
    EXPECT_EQ(w.windowTitle(), "Kelvora v2 Calibration"); // the 48 kHz model, as the tests run
    EXPECT_TRUE(fs::is_directory(folder + "WorkingFolder"));
    EXPECT_TRUE(fs::is_directory(folder + "Completed_KVM_files"));
    EXPECT_EQ(IniFile(folder + "QCRef.txt").ReadString("WorkingFolder", "FolderName", ""),
              folder + "WorkingFolder");
    EXPECT_TRUE(side.lent);
    EXPECT_TRUE(side.mainHidden);
    EXPECT_TRUE(Devices().IsCalStationShown());
    // Without a reference microphone only the configuration page is offered, with the warning.
    EXPECT_TRUE(TabShown(TfrmCalCtl::tsConfig));
    EXPECT_FALSE(TabShown(TfrmCalCtl::tsNewUUT));
    EXPECT_FALSE(w.lbRefMicWarning->isHidden());

    // The same folder for both is refused and changes nothing.
    w.ChooseFolder = [this](const std::string&) { return folder + "WorkingFolder/"; };
    w.SelectOutputFolder();
    EXPECT_EQ(BoxTexts().back(), "folders must be different.");
    EXPECT_EQ(w.Settings.OutputFolder, folder + "Completed_KVM_files");

    w.ChooseFile = [this](const std::string&, const std::string&) { return refMic; };
    w.SelectRefMicFile();
    EXPECT_TRUE(w.lbRefMicWarning->isHidden());
    EXPECT_TRUE(TabShown(TfrmCalCtl::tsNewUUT));
    EXPECT_TRUE(TabShown(TfrmCalCtl::tsRefHF));

    w.close();
    EXPECT_TRUE(side.closed);
    EXPECT_FALSE(side.lent);
    EXPECT_FALSE(Devices().IsCalStationShown());
}

// The caption names the model the station calibrates, also when the microphone changed while the window
// was hidden.
TEST_F(CalCtlTest, TheCaptionFollowsTheMicrophoneModel) {
    struct Case {
        bool is96k;
        const char* caption;
    };
    for (const Case c : {Case{true, "Kelvora40k Calibration"}, Case{false, "Kelvora v2 Calibration"}}) {
        Devices().Is96kMic.store(c.is96k);
        EXPECT_EQ(Open(false).windowTitle(), c.caption);
        win->hide();
        Devices().Is96kMic.store(!c.is96k);
        win->show();
        EXPECT_EQ(win->windowTitle(), CalStationCaption(!c.is96k));
        win->hide();
    }
}

// The edge, threshold and level boxes are laid out as tall as their text, as every number box is.
TEST_F(CalCtlTest, NumberBoxesAreAsTallAsTheirText) {
    TfrmCalCtl& w = Open(false);
    w.PageControlPC->setCurrentIndex(TfrmCalCtl::tsConfig);
    QCoreApplication::processEvents();
    for (TEditRealSpin* s : {w.ersHFedge, w.ersLFedge, w.ersPSthresh, w.ersSPLref}) {
        ASSERT_TRUE(s->isVisible());
        EXPECT_GE(s->height(), s->EditReal()->sizeHint().height());
        EXPECT_EQ(s->EditReal()->height(), s->height());
    }
}

TEST_F(CalCtlTest, SerialsAreCheckedBeforeAnyFileIsLookedAt) {
    TfrmCalCtl& w = Open();
    w.RadioGroup1[2]->setChecked(true); // a function that needs no reference curve
    std::ofstream(folder + "WorkingFolder/7654321_H--.kvp") << " \r\n";
    const struct {
        const char* serial;
        const char* box; // the last box shown, empty for none
        bool taken;
    } cases[] = {
        {"1234567", "", true},
        {"AB12345", SerialLookupWarning, true},
        {"12-345", "that is not a VALID Serial Number!", false},
        {"*", "that is not a VALID Serial Number!", false},
    };
    for (const auto& c : cases) {
        prompter.boxes.clear();
        w.UutSerial.clear();
        Serial(c.serial);
        if (*c.box) {
            ASSERT_FALSE(prompter.boxes.empty()) << c.serial;
            EXPECT_EQ(prompter.boxes.front().text.toStdString(), c.box) << c.serial;
            EXPECT_EQ(prompter.boxes.front().parent, &w)
                << "centred on the station, not the hidden main window";
        } else {
            EXPECT_TRUE(prompter.boxes.empty()) << c.serial;
        }
        EXPECT_EQ(w.UutSerial, c.taken ? c.serial : "") << c.serial;
    }
    EXPECT_TRUE(fs::exists(folder + "WorkingFolder/7654321_H--.kvp"));
}

TEST_F(CalCtlTest, AWholeCalibrationEndsInAFileTheLoaderReads) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    const DataArray ref(f.size(), 70.0);

    // A reference before the live curve is there is refused.
    w.GoTo(TfrmCalCtl::tsRefHF);
    EXPECT_TRUE(host->running);
    w.SaveRef(true);
    EXPECT_EQ(BoxTexts().back(), "Wait for curve to show!");

    w.TakeLiveCurve(f, ref);
    w.SaveRef(true);
    EXPECT_EQ(w.PageControlPC->tabText(TfrmCalCtl::tsRefHF), "get REF HF curve (ok)");
    EXPECT_EQ(w.CurrentPage(), TfrmCalCtl::tsNewUUT);

    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    EXPECT_TRUE(Devices().IsCalStationOnUutHF());
    DataArray uut(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) uut[i] = 70.0 + Shelf(f[i]);
    w.TakeLiveCurve(f, uut);
    w.CheckUutShapeNow();
    EXPECT_EQ(w.pShapePF->text(), "Shape:  PASS");
    prompter.answers = {IdYes};
    w.MeasureUut(true);
    EXPECT_TRUE(fs::exists(folder + "WorkingFolder/1234567_H--.kvp"));
    // The indicators show the parts stored for the unit in work.
    EXPECT_FALSE(w.CheckHF->isHidden());
    EXPECT_TRUE(w.checkLF->isHidden());
    EXPECT_TRUE(w.checkSPL->isHidden());

    // LF against its own reference, on the same display axis.
    w.RadioGroup1[1]->setChecked(true);
    w.GoTo(TfrmCalCtl::tsRefLF);
    w.TakeLiveCurve(f, DataArray(f.size(), 85.0));
    w.SaveRef(false);
    prompter.answers = {IdYes}; // continue the calibration in progress
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutLF);
    w.TakeLiveCurve(f, DataArray(f.size(), 85.0));
    w.CheckUutShapeNow();
    EXPECT_EQ(w.pShapePFL->text(), "Shape:  PASS");
    prompter.answers = {IdYes};
    w.MeasureUut(false);
    EXPECT_TRUE(fs::exists(folder + "WorkingFolder/1234567_HL-.kvp"));

    // Sensitivity: -30 - (102 - 100) + 0 = -32 dB fails, but the operator may take it.
    w.RadioGroup1[2]->setChecked(true);
    w.GoTo(TfrmCalCtl::tsRefSPL);
    EXPECT_TRUE(side.splPage);
    ASSERT_TRUE(side.reading);
    Calibration().StationSensFactor.store(-30.0);
    side.reading(100.0);
    EXPECT_EQ(w.llbSensFactor->text(), "Sens Factor = -32.00 dB");
    EXPECT_EQ(w.lbSensPF->text(), "FAIL");
    side.reading(125.0);
    EXPECT_EQ(w.lbSensPF->text(), "PASS");
    prompter.answers = {IdYes};
    w.btnSPLokClick();
    EXPECT_TRUE(fs::exists(folder + "WorkingFolder/1234567_HLS.kvp"));
    for (QCheckBox* b : {w.CheckHF, w.checkLF, w.checkSPL})
        EXPECT_FALSE(b->isHidden()) << b->text().toStdString();

    // All parts ready: the save page opens and holds.
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsSaveKvm);
    EXPECT_TRUE(w.SaveLock);
    w.PageControlPC->setCurrentIndex(TfrmCalCtl::tsConfig);
    EXPECT_EQ(w.CurrentPage(), TfrmCalCtl::tsSaveKvm);
    EXPECT_EQ(BoxTexts().back(), "To change tab pages, you have to either Generate the .KVM file, or cancel");

    w.btnGenFileClick();
    EXPECT_FALSE(w.SaveLock);
    ASSERT_FALSE(prompter.timed.empty());
    EXPECT_EQ(prompter.timed.back().text, "KVM file saved");
    const std::string kvm = folder + "Completed_KVM_files/1234567.kvm";
    MicCalFile m;
    ASSERT_EQ(ReadMicCalFile(kvm, m), MicCalFileStatus::Ok) << m.Why;
    EXPECT_NEAR(m.HeaderValue, -7.0, 1e-9);
    // The curve is the planted difference (0 dB near 1 kHz) within 0.2 dB from 20 Hz to 20 kHz.
    const double at1k = Shelf(1000.0);
    for (std::size_t i = 0; i < m.Points.Freqs.size(); ++i) {
        const double fi = m.Points.Freqs[i];
        if (fi >= 20.0 && fi <= 20000.0) {
            EXPECT_NEAR(m.Points.DB[i], Shelf(fi) - at1k, 0.2) << fi;
        }
    }
    EXPECT_TRUE(LoadMicCalFile(kvm, false));
}

TEST_F(CalCtlTest, EachLiveUpdateTakesTheFundamentalAndChecksTheUnit) {
    TfrmCalCtl& w = Open();
    ASSERT_TRUE(host->live);
    const DataArray f = Axis();
    auto r = std::make_shared<DistortionResult>();
    r->HarmonicFreqs = std::make_shared<const DataArray>([&] {
        DataArray g = f;
        g.push_back(45000.0); // beyond the station's sweep
        return g;
    }());
    r->FundamentalSpectrum.assign(f.size() + 1, 70.0);
    r->FundamentalSpectrum[3] = -120.0; // not drawn
    r->PhotoLevel = DBToAmplitude(60.0);
    FreshPass(r);
    EXPECT_EQ(w.LiveFreqs.size(), f.size() - 1);
    EXPECT_EQ(side.syncHides, 1);

    // On the unit's HF page: the photodiode level against its threshold, and the shape.
    w.GoTo(TfrmCalCtl::tsRefHF);
    r->FundamentalSpectrum[3] = 70.0;
    FreshPass(r);
    w.SaveRef(true);
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    FreshPass(r);
    EXPECT_EQ(w.lbPSense->text(), "60dB ***PASS***");
    EXPECT_EQ(w.pShapePF->text(), "Shape:  PASS");
    r->PhotoLevel = DBToAmplitude(40.0);
    r->SmoothOctaves = 1.0 / 6.0; // a smoothed pass on another axis: the reference no longer fits
    r->OctaveFreqs = std::make_shared<const DataArray>(DataArray{100.0, 1000.0, 10000.0});
    FreshPass(r);
    EXPECT_EQ(w.lbPSense->text(), "40dB ### fail ###");
    EXPECT_EQ(w.pShapePF->text(), "Shape: --fail--\ntake a new reference");
}

TEST_F(CalCtlTest, AFailedGenerationKeepsTheSavePageAndTheOldFile) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    ContinueWholeUnit(0.0);
    fs::create_directories(folder + "Completed_KVM_files/1234567.kvm/old");
    // A pass that comes in on the save page leaves the joined curve on the chart.
    ASSERT_GT(w.seUut->Count(), 0u);
    auto r = std::make_shared<DistortionResult>();
    r->HarmonicFreqs = std::make_shared<const DataArray>(f);
    r->FundamentalSpectrum.assign(f.size(), 90.0);
    LiveUpdateInfo info;
    info.Result = r;
    info.MeasMode = static_cast<int>(MeasMode::Distortion);
    host->live(info);
    EXPECT_LT(w.seUut->MaxYValue(), 1.0);
    w.btnGenFileClick();
    EXPECT_TRUE(w.SaveLock);
    EXPECT_EQ(w.CurrentPage(), TfrmCalCtl::tsSaveKvm);
    EXPECT_EQ(BoxTexts().back().left(24), "The .KVM file was NOT sa");
    EXPECT_TRUE(fs::exists(folder + "Completed_KVM_files/1234567.kvm/old"));
    EXPECT_TRUE(fs::exists(folder + "WorkingFolder/1234567_HLS.kvp"));

    // With the default LF curve chosen and no "LFdef.fkv" nothing is built.
    w.Cancel();
    w.Settings.UseDefaultLF = true;
    EXPECT_FALSE(w.BuildCombined());
    EXPECT_EQ(BoxTexts().back(), "the LFdef.fkv file is missing.");
}

TEST_F(CalCtlTest, TheThresholdOpensOnlyToTheLimitChangeCode) {
    TfrmCalCtl& w = Open();
    struct Case {
        int result;
        const char* typed;
        bool unlocked;
    };
    for (const Case& c :
         {Case{1, "12345", false}, Case{2, "70352", false}, Case{1, " 70352\t", true}, Case{1, "", false}}) {
        QString asked;
        w.AskCode = [&](const QString& instruction) {
            asked = instruction;
            return std::pair<int, QString>{c.result, c.typed};
        };
        w.cbEnLimit->setChecked(false);
        w.cbEnLimit->click();
        EXPECT_EQ(asked, "Enter the Limit Change password:");
        EXPECT_EQ(w.cbEnLimit->isChecked(), c.unlocked) << c.typed;
        EXPECT_EQ(w.ersPSthresh->Enabled(), c.unlocked) << c.typed;
    }
    // Unlocked: a new threshold is a whole number (a fraction is refused, not rounded) and is kept in
    // the settings.
    w.AskCode = [](const QString&) { return std::pair<int, QString>{1, "70352"}; };
    w.cbEnLimit->setChecked(false);
    w.cbEnLimit->click();
    const int before = w.Settings.PhotoThreshold;
    w.ersPSthresh->EditReal()->setText("47,6");
    w.ersPSthresh->EditReal()->Commit();
    EXPECT_EQ(w.Settings.PhotoThreshold, before);
    w.ersPSthresh->EditReal()->setText("48");
    w.ersPSthresh->EditReal()->Commit();
    EXPECT_EQ(w.Settings.PhotoThreshold, 48);
    EXPECT_EQ(IniFile(folder + "QCRef.txt").ReadInteger("PhotoTest", "Threshold", 0), 48);
}

TEST_F(CalCtlTest, ShiftAltOnTheConfigPanelSwitchesTheSlope) {
    TfrmCalCtl& w = Open();
    ASSERT_EQ(w.LFSlope, 0.13);
    auto press = [&](Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      mods);
        QCoreApplication::sendEvent(w.pnConfig, &e);
    };
    press(Qt::ShiftModifier);
    EXPECT_EQ(w.LFSlope, 0.13) << "Shift alone does nothing";
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::AltModifier;
    press(both);
    EXPECT_EQ(w.LFSlope, 0.0);
    EXPECT_EQ(BoxTexts().back(), "BK slope chosen");
    press(both);
    EXPECT_EQ(w.LFSlope, TfrmCalCtl::StationSlope);
    EXPECT_EQ(BoxTexts().back(), "Using KV40k slope");
}

TEST_F(CalCtlTest, ThePlayBoxesFollowAndSetThePlaySwitch) {
    Devices().PlayEnabled.store(false);
    TfrmCalCtl& w = Open();
    ASSERT_EQ(side.playBoxes.size(), 4u);
    for (QCheckBox* b : w.cbPlay) {
        EXPECT_NE(std::find(side.playBoxes.begin(), side.playBoxes.end(), b), side.playBoxes.end());
        EXPECT_EQ(b->text(), "Play Sound");
    }
    w.cbPlay[2]->click();
    EXPECT_TRUE(Devices().PlayEnabled.load());
    EXPECT_EQ(side.playSyncs, 1);
    w.cbPlay[2]->click();
    EXPECT_FALSE(Devices().PlayEnabled.load());
    EXPECT_EQ(side.playSyncs, 2);
}

TEST_F(CalCtlTest, TheChartTakesWhatThePageDoesNotNeed) {
    TfrmCalCtl& w = Open();
    w.GoTo(TfrmCalCtl::tsRefHF);
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsRefHF);
    w.resize(900, 800);
    QCoreApplication::processEvents();
    const int pageHeight = w.PageControlPC->height();
    const int chartHeight = w.ChartHost->height();
    EXPECT_GT(chartHeight, 2 * pageHeight) << "the tallest page (Config and Utility) sets no height here";
    w.resize(900, 1100);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.PageControlPC->height(), pageHeight);
    EXPECT_GE(w.ChartHost->height(), chartHeight + 290);
}

TEST_F(CalCtlTest, EachUutPageChecksAgainstItsOwnReference) {
    TfrmCalCtl& w = Open();
    // The HF reference on the whole axis, the LF reference taken last on fewer points.
    const DataArray hf = Axis();
    const DataArray lf(hf.begin(), hf.begin() + 200);
    w.TakeLiveCurve(hf, DataArray(hf.size(), 80.0));
    w.SaveRef(true);
    EXPECT_EQ(w.seLimitUp->Count(), 0u) << "no limits off a unit's page";
    w.TakeLiveCurve(lf, DataArray(lf.size(), 90.0));
    w.SaveRef(false);
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    auto r = std::make_shared<DistortionResult>();
    r->HarmonicFreqs = std::make_shared<const DataArray>(hf);
    r->FundamentalSpectrum.assign(hf.size(), 75.0);
    FreshPass(r);
    EXPECT_EQ(w.pShapePF->text(), "Shape:  PASS");
    EXPECT_EQ(w.seLimitUp->Count(), hf.size());
    EXPECT_EQ(w.seLimitLow->Count(), hf.size());
}

} // namespace
} // namespace kel

namespace kel {
namespace {

TEST_F(CalCtlTest, ACurveComesOnlyFromAPassBegunAfterThePageAndTheSound) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    auto r = std::make_shared<DistortionResult>();
    r->HarmonicFreqs = std::make_shared<const DataArray>(f);
    r->FundamentalSpectrum.assign(f.size(), 70.0);
    // Buffers queued for the output and not yet read from the input when the moment came.
    const std::int64_t inFlight = 2 * std::int64_t{WaveBufferCount} * InBufferFrames;
    enum class Then { Nothing, SoundOff, PlayBoxOn, SoundReset };
    const struct {
        const char* what;
        Then then;
        std::int64_t start; // where the pass's capture began, from the moment
        bool taken;
    } cases[] = {
        {"began before the page opened", Then::Nothing, -1, false},
        {"began while the queues still held the time before", Then::Nothing, inFlight - 1, false},
        {"began after the queues", Then::Nothing, inFlight, true},
        {"the sound is off", Then::SoundOff, 4 * inFlight, false},
        {"the sound came on after the pass began", Then::PlayBoxOn, -1, false},
        {"the sound came on before the pass began", Then::PlayBoxOn, inFlight, true},
        {"the sound was reset after the pass began", Then::SoundReset, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A curve taken on another page, then the HF reference page opens: that curve is gone at once.
        w.GoTo(TfrmCalCtl::tsConfig);
        FreshPass(r);
        ASSERT_TRUE(w.CurveFresh());
        Capture().FramesCaptured.fetch_add(100000);
        w.GoTo(TfrmCalCtl::tsRefHF);
        EXPECT_FALSE(w.CurveFresh());
        EXPECT_FALSE(w.lbWaitCurve[0]->isHidden());
        std::int64_t moment = Capture().FramesCaptured.load();
        Capture().FramesCaptured.fetch_add(50000);
        if (c.then == Then::SoundOff) Devices().SoundcardPlaying.store(false);
        if (c.then == Then::PlayBoxOn || c.then == Then::SoundReset) {
            moment = Capture().FramesCaptured.load();
            if (c.then == Then::PlayBoxOn)
                w.cbPlay[0]->click();
            else
                ButtonOf(w, "(sound reset)")->click();
        }
        Capture().FramesCaptured.fetch_add(8 * inFlight);
        PassFrom(r, moment + c.start);
        EXPECT_EQ(w.CurveFresh(), c.taken);
        EXPECT_EQ(w.lbWaitCurve[0]->isHidden(), c.taken);
        prompter.boxes.clear();
        std::filesystem::remove(folder + "REF_HF.frd");
        w.SaveRef(true);
        EXPECT_EQ(fs::exists(folder + "REF_HF.frd"), c.taken);
        if (!c.taken) {
            ASSERT_FALSE(prompter.boxes.empty());
            EXPECT_EQ(prompter.boxes.back().text, "Wait for curve to show!");
        }
        Devices().SoundcardPlaying.store(true);
    }
}

// A curve whose capture overdrove the input fails, and neither a reference nor a unit's part is taken
// from it; a curve captured after the overdrive is.
TEST_F(CalCtlTest, AnOverdrivenCurveIsNoPassAndIsNeverTaken) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    auto r = FlatResult(f, 70.0);
    const auto overdrivenPass = [&] {
        Capture().FramesCaptured.fetch_add(std::int64_t{1} << 22);
        const std::int64_t start = Capture().FramesCaptured.load() - (std::int64_t{1} << 20);
        Capture().LastOverdriveEnd.store(start + 1000); // a loud buffer early in the capture
        PassFrom(r, start);
    };
    w.GoTo(TfrmCalCtl::tsRefHF);
    overdrivenPass();
    ASSERT_TRUE(w.CurveFresh());
    EXPECT_TRUE(w.CurveOverdriven());
    w.SaveRef(true);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), OverdriveRefusalText);
    EXPECT_FALSE(fs::exists(folder + "REF_HF.frd"));
    EXPECT_FALSE(w.RefHFValid);
    FreshPass(r);
    w.SaveRef(true);
    ASSERT_TRUE(w.RefHFValid);

    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    r->PhotoLevel = DBToAmplitude(98.0);
    FreshPass(r);
    ASSERT_EQ(w.lbPSense->text(), "98dB ***PASS***");
    overdrivenPass();
    EXPECT_EQ(w.pShapePF->text(), QString(ShapeFailText) + "\n" + OverdriveVerdictText);
    EXPECT_EQ(w.lbPSense->text(), "") << "nor a photodiode verdict from the overdriven capture";
    prompter.boxes.clear();
    prompter.answers = {IdYes};
    w.MeasureUut(true);
    ASSERT_EQ(prompter.boxes.size(), 1u) << "the acceptance is not even asked";
    EXPECT_EQ(prompter.boxes.back().text, OverdriveRefusalText);
    EXPECT_TRUE(FindPartialFiles(folder + "WorkingFolder", "1234567").empty());
    EXPECT_TRUE(host->running);
    FreshPass(r);
    EXPECT_EQ(w.pShapePF->text(), ShapePassText);
    EXPECT_EQ(w.lbPSense->text(), "98dB ***PASS***");
    prompter.answers = {IdYes};
    w.MeasureUut(true);
    EXPECT_TRUE(fs::exists(folder + "WorkingFolder/1234567_H--.kvp"));
}

// The photodiode verdict speaks only of a pass begun after the page opened: an old verdict goes with
// the page, and a pass that began before it is not judged.
TEST_F(CalCtlTest, ThePhotodiodeVerdictComesOnlyFromAPassBegunOnThePage) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    w.TakeLiveCurve(f, DataArray(f.size(), 70.0));
    w.SaveRef(true);
    auto r = FlatResult(f, 70.0);
    r->PhotoLevel = DBToAmplitude(60.0);
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    FreshPass(r);
    EXPECT_EQ(w.lbPSense->text(), "60dB ***PASS***");
    // The page again: the verdict is gone until a pass of its own; an older capture gives none.
    w.GoTo(TfrmCalCtl::tsNewUUT);
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    EXPECT_EQ(w.lbPSense->text(), "");
    r->PhotoLevel = -1.0; // no reference pulse in that capture
    PassFrom(r, Capture().FramesCaptured.load() - 1);
    EXPECT_EQ(w.lbPSense->text(), "");
    EXPECT_FALSE(w.lbWaitCurve[2]->isHidden());
    r->PhotoLevel = DBToAmplitude(40.0);
    FreshPass(r);
    EXPECT_EQ(w.lbPSense->text(), "40dB ### fail ###");
}

// "Use most recent REF curve" takes a reference only at the rate it was taken at: the live curve's
// points follow the rate.
TEST_F(CalCtlTest, AReferenceOfAnotherRateIsRefusedAtLoad) {
    TfrmCalCtl& w = Open();
    ASSERT_EQ(CurrentRate()->SampleRate, 48000);
    // A reference saved at 96 kHz before references named their rate: its points reach 39.7 kHz.
    DataArray f96, ph;
    for (double x = 4.9; x < 40000.0; x *= std::pow(2.0, 1.0 / 48.0)) f96.push_back(x);
    DataArray db96(f96.size(), 70.0);
    ASSERT_TRUE(SaveFRDFile(f96, db96, ph, folder + "REF_HF.frd"));
    w.GoTo(TfrmCalCtl::tsRefHF);
    w.UseRecentRef(true);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(),
              "The most recent HF REF sample was taken at 96000 Hz;\r\nthe program now runs at 48000 Hz: get "
              "new one");
    EXPECT_FALSE(w.RefHFValid);
    EXPECT_EQ(w.PageControlPC->tabText(TfrmCalCtl::tsRefHF), "get REF HF curve");
    EXPECT_EQ(w.CurrentPage(), TfrmCalCtl::tsRefHF);

    // A reference saved now names its rate, which rules over its points, and comes back.
    const DataArray f = Axis();
    w.TakeLiveCurve(f, DataArray(f.size(), 70.0));
    w.SaveRef(true);
    std::ifstream in(folder + "REF_HF.frd");
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    EXPECT_EQ(first.substr(0, first.find_last_not_of('\r') + 1), ReferenceRateLine(48000));
    w.RefHFValid = false;
    w.UseRecentRef(true);
    EXPECT_TRUE(w.RefHFValid);
    EXPECT_EQ(w.RefHFFreqs.size(), f.size());
    EXPECT_EQ(w.CurrentPage(), TfrmCalCtl::tsNewUUT);
}

TEST_F(CalCtlTest, AUnitsCurveIsTakenOnlyFresh) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    w.TakeLiveCurve(f, DataArray(f.size(), 70.0));
    w.SaveRef(true);
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    EXPECT_EQ(w.seLimitUp->Count(), f.size()) << "the limits show before the first pass";
    EXPECT_EQ(w.Chart->LeftAxis().Minimum(), -13.0);
    // Right after the page opened nothing is asked and nothing stored.
    prompter.boxes.clear();
    w.MeasureUut(true);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.boxes.back().text, "Wait for curve to show!");
    EXPECT_TRUE(host->running) << "the measurement goes on";
    auto r = std::make_shared<DistortionResult>();
    r->HarmonicFreqs = std::make_shared<const DataArray>(f);
    r->FundamentalSpectrum.assign(f.size(), 71.0);
    FreshPass(r);
    EXPECT_EQ(w.pShapePF->text(), "Shape:  PASS");
    // "No": the measurement resumes, and its pause muted the sound: the curve has to come anew.
    prompter.answers = {IdNo};
    w.MeasureUut(true);
    EXPECT_TRUE(host->running);
    EXPECT_FALSE(w.CurveFresh());
    EXPECT_EQ(w.pShapePF->text(), "") << "no verdict while the curve is away";
    EXPECT_TRUE(FindPartialFiles(folder + "WorkingFolder", "1234567").empty());
}

TEST_F(CalCtlTest, TheSensitivityStoredIsTheOneAccepted) {
    TfrmCalCtl& w = Open();
    w.RadioGroup1[2]->setChecked(true);
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsRefSPL);
    Calibration().StationSensFactor.store(-30.0);
    side.reading(100.0); // -30 - (102 - 100) = -32 dB
    // The readout goes on while the question is up.
    prompter.onShow = [this](const MessageBoxRequest&) { side.reading(100.105); };
    prompter.answers = {IdYes};
    w.btnSPLokClick();
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().text.toStdString(), "Accept Sensitivity Factor\r\n-32.00 dB?");
    std::ifstream in(folder + "WorkingFolder/1234567_--S.kvp");
    std::string header;
    ASSERT_TRUE(std::getline(in, header));
    EXPECT_EQ(header, SensLine(-32.0, "1234567") + "\r");
}

TEST_F(CalCtlTest, TheTrimLeavesTheInputScaleWhateverTheReferenceFile) {
    for (const bool loads : {false, true}) {
        SCOPED_TRACE(loads ? "the reference file loads" : "the reference file does not load");
        win.reset();
        SetMicTrim(6.0); // an earlier trim
        StationSettings s;
        s.RefMicFile = loads ? refMic : elsewhere + "missing.kvm";
        WriteStationSettings(folder + "QCRef.txt", s);
        Open(false);
        EXPECT_EQ(Calibration().MicTrim.load(), 0.0);
        // The scale in use is the one the present trim, gain and calibration give.
        const double inUse = Devices().InScale.load();
        UpdateInputScale();
        EXPECT_EQ(inUse, Devices().InScale.load());
    }
}

TEST_F(CalCtlTest, ASerialWithoutItsReferenceOpensTheReferencePage) {
    TfrmCalCtl& w = Open();
    const struct {
        int function;
        TfrmCalCtl::Page page;
        const char* told;
    } cases[] = {
        {0, TfrmCalCtl::tsRefHF, "There is no HF reference curve yet"},
        {1, TfrmCalCtl::tsRefLF, "There is no LF reference curve yet"},
        {2, TfrmCalCtl::tsRefSPL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        w.GoTo(TfrmCalCtl::tsNewUUT);
        w.RadioGroup1[c.function]->setChecked(true);
        prompter.boxes.clear();
        Serial("1234567");
        EXPECT_EQ(w.CurrentPage(), c.page);
        EXPECT_EQ(w.UutSerial, "1234567");
        if (*c.told) {
            ASSERT_EQ(prompter.boxes.size(), 1u);
            EXPECT_TRUE(prompter.boxes.back().text.startsWith(c.told))
                << prompter.boxes.back().text.toStdString();
        } else {
            EXPECT_TRUE(prompter.boxes.empty());
        }
    }
}

TEST_F(CalCtlTest, TheEdgesAreSetOnTheSavePageAgainstTheJoinedCurve) {
    TfrmCalCtl& w = Open();
    ASSERT_TRUE(w.pages[TfrmCalCtl::tsConfig]->isAncestorOf(w.ersHFedge));
    const DataArray f = Axis();
    ContinueWholeUnit(1.0);
    for (TEditRealSpin* e : {w.ersHFedge, w.ersLFedge})
        EXPECT_TRUE(w.pages[TfrmCalCtl::tsSaveKvm]->isAncestorOf(e));
    auto type = [](TEditRealSpin* e, double v) {
        e->EditReal()->setText(QString::number(v));
        e->EditReal()->Commit();
    };
    const struct {
        double lf, hf;
        bool gap;
    } cases[] = {{300.0, 1100.0, true}, {800.0, 700.0, false}};
    for (const auto& c : cases) {
        type(w.ersLFedge, c.lf);
        type(w.ersHFedge, c.hf);
        EXPECT_TRUE(w.Combined.Ok);
        EXPECT_EQ(w.Combined.Gap, c.gap) << c.lf << " " << c.hf;
        EXPECT_EQ(w.seUut->Count(), f.size()) << "the joined curve is drawn again";
        EXPECT_EQ(IniFile(folder + "QCRef.txt").ReadFloat("UsableEdges", "HF", 0.0), c.hf);
    }
    w.Cancel();
    w.GoTo(TfrmCalCtl::tsConfig);
    EXPECT_TRUE(w.pages[TfrmCalCtl::tsConfig]->isAncestorOf(w.ersLFedge));
}

// While the operator is asked whether to take the unit's curve, the pause's live updates leave that
// curve and its verdict on the chart; "No" resumes and waits for a new curve.
TEST_F(CalCtlTest, TheCurveAskedAboutStaysOnTheChartWhileTheQuestionIsUp) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    for (const bool hf : {true, false}) {
        w.TakeLiveCurve(f, DataArray(f.size(), 80.0));
        w.SaveRef(hf);
    }
    for (const bool hf : {true, false}) {
        SCOPED_TRACE(hf ? "HF" : "LF");
        w.GoTo(TfrmCalCtl::tsNewUUT);
        w.RadioGroup1[hf ? 0 : 1]->setChecked(true);
        Serial("1234567");
        ASSERT_EQ(w.CurrentPage(), hf ? TfrmCalCtl::tsUutHF : TfrmCalCtl::tsUutLF);
        QLabel* verdict = hf ? w.pShapePF : w.pShapePFL;
        auto r = FlatResult(f, 81.0);
        FreshPass(r);
        ASSERT_EQ(verdict->text(), ShapePassText);
        std::size_t pointsAsked = 0;
        QString verdictAsked;
        bool waitShown = true;
        prompter.onShow = [&](const MessageBoxRequest&) {
            // The pause muted the sound; a pass ends while the box is up.
            Devices().SoundcardPlaying.store(false);
            FreshPass(r);
            pointsAsked = w.seUut->Count();
            verdictAsked = verdict->text();
            waitShown = !w.lbWaitCurve[hf ? 2 : 3]->isHidden();
            Devices().SoundcardPlaying.store(true);
        };
        prompter.answers = {IdNo};
        w.MeasureUut(hf);
        prompter.onShow = nullptr;
        ASSERT_EQ(prompter.boxes.back().text,
                  hf ? "Is the HF curve acceptable?" : "Is the LF curve acceptable?");
        EXPECT_EQ(pointsAsked, f.size());
        EXPECT_EQ(verdictAsked, ShapePassText);
        EXPECT_FALSE(waitShown);
        // "No": the measurement resumes, and a curve has to come anew.
        EXPECT_TRUE(host->running);
        EXPECT_FALSE(w.CurveFresh());
        EXPECT_EQ(verdict->text(), "");
        EXPECT_TRUE(FindPartialFiles(folder + "WorkingFolder", "1234567").empty());
    }
}

// The green limits show only on a unit's page, where the unit is judged against them: never on a
// reference page (whose automatic axis would span them too), also after a reference was saved.
TEST_F(CalCtlTest, TheLimitsShowOnlyWhereTheUnitIsJudged) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    w.GoTo(TfrmCalCtl::tsRefHF);
    w.TakeLiveCurve(f, DataArray(f.size(), 80.0));
    w.SaveRef(true);
    w.RadioGroup1[1]->setChecked(true);
    w.GoTo(TfrmCalCtl::tsRefLF);
    w.TakeLiveCurve(f, DataArray(f.size(), 90.0));
    w.SaveRef(false);
    w.RadioGroup1[0]->setChecked(true);
    Serial("1234567");
    const struct {
        int function;
        TfrmCalCtl::Page page;
    } visits[] = {
        {0, TfrmCalCtl::tsUutHF},  {0, TfrmCalCtl::tsRefHF},  {1, TfrmCalCtl::tsUutLF},
        {1, TfrmCalCtl::tsRefLF},  {1, TfrmCalCtl::tsUutLF},  {2, TfrmCalCtl::tsRefSPL},
        {0, TfrmCalCtl::tsUutHF},  {0, TfrmCalCtl::tsNewUUT}, {0, TfrmCalCtl::tsUutHF},
        {0, TfrmCalCtl::tsConfig},
    };
    for (const auto& v : visits) {
        w.RadioGroup1[v.function]->setChecked(true);
        w.GoTo(v.page);
        ASSERT_EQ(w.CurrentPage(), v.page);
        const bool judged = v.page == TfrmCalCtl::tsUutHF || v.page == TfrmCalCtl::tsUutLF;
        EXPECT_EQ(w.seLimitUp->Count(), judged ? f.size() : 0u) << "page " << v.page;
        EXPECT_EQ(w.seLimitLow->Count(), judged ? f.size() : 0u) << "page " << v.page;
    }
    // A reference saved anew on its page draws no limits there either.
    w.GoTo(TfrmCalCtl::tsRefHF);
    w.TakeLiveCurve(f, DataArray(f.size(), 82.0));
    w.SaveRef(true);
    w.GoTo(TfrmCalCtl::tsRefHF);
    EXPECT_EQ(w.seLimitUp->Count(), 0u);
}

// The size of every file write of this process is limited while it lives: a write beyond it fails
// (also for the superuser, whom file permissions do not stop).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = old_;
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// A reference that cannot be written says so with the file and the reason, keeps the last one, and the
// page stays for another try.
TEST_F(CalCtlTest, AReferenceThatCannotBeWrittenIsNotTaken) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    for (const bool hf : {true, false}) {
        SCOPED_TRACE(hf ? "HF" : "LF");
        const std::string file = folder + (hf ? "REF_HF.frd" : "REF_LF.frd");
        const TfrmCalCtl::Page page = hf ? TfrmCalCtl::tsRefHF : TfrmCalCtl::tsRefLF;
        std::ofstream(file) << "old\n";
        w.RadioGroup1[hf ? 0 : 1]->setChecked(true);
        w.GoTo(page);
        ASSERT_EQ(w.CurrentPage(), page);
        w.TakeLiveCurve(f, DataArray(f.size(), 80.0));
        prompter.boxes.clear();
        {
            FileSizeLimit limit(64);
            w.SaveRef(hf);
        }
        ASSERT_EQ(prompter.boxes.size(), 1u);
        const QString told = prompter.boxes.back().text;
        EXPECT_TRUE(told.startsWith(hf ? "The HF reference curve was NOT saved:"
                                       : "The LF reference curve was NOT saved:"))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromStdString(file))) << told.toStdString();
        EXPECT_EQ(test::ReadAll(file), "old\n");
        EXPECT_FALSE(hf ? w.RefHFValid : w.RefLFValid);
        EXPECT_EQ(w.CurrentPage(), page) << "the page stays";
        EXPECT_TRUE(prompter.timed.empty()) << "nothing acquired";
        // Written, it is taken and the station moves on.
        w.SaveRef(hf);
        EXPECT_TRUE(hf ? w.RefHFValid : w.RefLFValid);
        EXPECT_EQ(w.CurrentPage(), TfrmCalCtl::tsNewUUT);
        EXPECT_NE(test::ReadAll(file), "old\n");
        prompter.timed.clear();
    }
}

// The unit's page keeps its controls in place whatever its verdicts read: "Measure UUT" stays under
// the operator's pointer from one pass to the next.
TEST_F(CalCtlTest, MeasureUutKeepsItsPlaceWhateverTheVerdictsRead) {
    TfrmCalCtl& w = Open();
    const DataArray f = Axis();
    w.TakeLiveCurve(f, DataArray(f.size(), 70.0));
    w.SaveRef(true);
    Serial("1234567");
    ASSERT_EQ(w.CurrentPage(), TfrmCalCtl::tsUutHF);
    QPushButton* measure = ButtonOf(w, "Measure UUT");
    ASSERT_NE(measure, nullptr);
    auto r = FlatResult(f, 71.0);
    r->PhotoLevel = DBToAmplitude(60.0);
    const auto overdriven = [&] {
        Capture().FramesCaptured.fetch_add(std::int64_t{1} << 22);
        const std::int64_t start = Capture().FramesCaptured.load() - (std::int64_t{1} << 20);
        Capture().LastOverdriveEnd.store(start + 1000);
        PassFrom(r, start);
    };
    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"no pass yet", [] {}},
        {"a pass", [&] { FreshPass(r); }},
        {"an overdriven pass (two lines)", overdriven},
        {"a pass again", [&] { FreshPass(r); }},
        {"the page again", [&] { w.GoTo(TfrmCalCtl::tsUutHF); }},
    };
    std::optional<int> y;
    for (const auto& s : steps) {
        s.act();
        QCoreApplication::processEvents();
        const int at = measure->mapTo(&w, QPoint(0, 0)).y();
        if (!y) y = at;
        EXPECT_EQ(at, *y) << s.what << ": " << w.pShapePF->text().toStdString();
    }
}

} // namespace
} // namespace kel
