// The calibration station on the simulated 96 kHz rig, stepped by the test, through the main window: a
// reference taken on one loudspeaker, then the unit under test on the same loudspeaker and, after a
// "(sound reset)" with one more filter line in "Simulator.ini", on a changed one.

#include "dsp/RateConfig.h"
#include "engine/devices/DeviceState.h"
#include "engine/session/HeavyLiftingThread.h"
#include "engine/session/SessionEngine.h"
#include "io/Paths.h"
#include "mainwindow/CalStationMainSide.h"
#include "mainwindow/EAmain.h"
#include "mainwindow/LiveViewsHost.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SimDut.h"
#include "platform/audio/SimRig.h"
#include "support/EngineState.h"
#include "support/RigSteps.h"
#include "widgets/ChartSeries.h"
#include "widgets/ChartTestApp.h"
#include "widgets/TestPrompter.h"
#include "windows/CalCtl.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace kel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool OnePass(SimRig& rig, TEasyAnalyzerForm& form) {
    if (!test::RunRigUntilCaptureSet(rig)) return false;
    form.ServiceTimerTimer();
    const auto passLimit = std::chrono::steady_clock::now() + 120s;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!(Worker().WorkerIdle.load() && !Worker().WorkerBusy.load()) &&
             std::chrono::steady_clock::now() < passLimit);
    return Worker().WorkerIdle.load();
}

// The value at the point nearest Hz.
double At(const DataArray& f, const DataArray& v, double hz) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (std::abs(std::log(f[i] / hz)) < std::abs(std::log(f[best] / hz))) best = i;
    return best < v.size() ? v[best] : -999.0;
}

// The rig's default loudspeaker for the model, written out, and optionally a +2 dB high shelf at 10 kHz.
void WriteSimulatorIni(const fs::path& file, bool shelf, int model, const char* extra = "") {
    std::ofstream ini(file);
    ini << "[Simulator]\n"
        << extra << "Model=" << model
        << "\nFilter1=highpass,90,0.9\nFilter2=peak,1800,2,3\n"
           "Filter3=highshelf,6000,0.7,-2\nFilter4=lowpass,18000,0.7\n";
    if (shelf) ini << "Filter5=highshelf,10000,0.7,2\n";
}

QPushButton* ButtonOf(QWidget& w, const QString& caption) {
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

// The main window on a stepped simulated rig of the given model, with the station open and the
// reference microphone a flat calibration. `iniExtra` goes into every "Simulator.ini" the rig is given.
struct StationRig {
    explicit StationRig(int model, std::string extra = {}) : iniExtra(std::move(extra)) {
        test::EnsureQtApp();
        dir = fs::temp_directory_path() / ("kel_calrig_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Kelvora");
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        SetClosing(false);
        std::string data;
        GetProgramDataFolder(data);
        std::ofstream(dir / "Kelvora" / "QCRef.txt")
            << "[RefMic]\nRefMicKvmFile=" << (fs::path(data) / "flat96k0dB.kvm").string() << "\n";
        simIni = dir / "Kelvora" / "Simulator.ini";
        this->model = model;
        WriteSimulatorIni(simIni, false, model, iniExtra.c_str());
        rig = std::make_unique<SimRig>(LoadSimSettings(simIni), SimPacing::Stepped);
        PublishSimMicrophone(*rig);
        engine = MakeSystemEngine(rig.get());
        TEasyAnalyzerForm::Options o;
        o.engine = engine.get();
        o.watchDevices = false;
        form = std::make_unique<TEasyAnalyzerForm>(o);
        form->FormShow();
        form->DeadmanTimerTimer();
        if (!engine->Streaming() || CurrentRate()->SampleRate != model || !OpenCalStationWindow(*form))
            return;
        st = form->findChild<TfrmCalCtl*>();
    }
    ~StationRig() {
        if (st) st->close();
        form.reset();
        engine.reset();
        rig.reset();
        test::ResetMicState();
        fs::remove_all(dir);
    }
    bool Pass() { return OnePass(*rig, *form); }
    // "(sound reset)" after the loudspeaker changed, and the stream running again.
    bool ChangeSpeaker(bool shelf, const char* extra = "") {
        WriteSimulatorIni(simIni, shelf, model, (iniExtra + extra).c_str());
        ButtonOf(*st, "(sound reset)")->click();
        for (int i = 0; i < 50 && !engine->Streaming(); ++i) {
            form->ServiceTimerTimer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return engine->Streaming();
    }
    // Opens a measuring page with the sound on and lets a few passes come in.
    bool Measure(TfrmCalCtl::Page page, int function, int passes = 3) {
        st->RadioGroup1[function]->setChecked(true);
        st->GoTo(page);
        if (st->CurrentPage() != page) return false;
        const int box = page == TfrmCalCtl::tsRefHF   ? 0
                        : page == TfrmCalCtl::tsRefLF ? 1
                        : page == TfrmCalCtl::tsUutHF ? 2
                                                      : 3;
        if (page != TfrmCalCtl::tsRefSPL && !st->cbPlay[box]->isChecked()) st->cbPlay[box]->click();
        for (int i = 0; i < passes; ++i)
            if (!Pass()) return false;
        return true;
    }
    // Presses a button; when the station waits for a pass before it takes the curve, one more comes in.
    bool Press(const QString& caption, const std::function<bool()>& done) {
        QPushButton* b = ButtonOf(*st, caption);
        if (!b) return false;
        b->click();
        for (int i = 0; i < 3 && !done(); ++i) Pass();
        return done();
    }

    std::string iniExtra;
    fs::path dir, simIni;
    int model = 96000;
    std::unique_ptr<SimRig> rig;
    std::unique_ptr<EngineFacade> engine;
    std::unique_ptr<TEasyAnalyzerForm> form;
    TfrmCalCtl* st = nullptr;
};

TEST(CalStationRig, TheUutCurveIsSteadyAndFollowsEverySoundReset) {
    test::RecordingPrompter prompter;
    StationRig r(96000);
    ASSERT_NE(r.st, nullptr);
    TfrmCalCtl* st = r.st;
    // The station's record gain from its opening on, not only after a "(sound reset)".
    EXPECT_EQ(Devices().ui.gain96kPosition, 2);
    st->GoTo(TfrmCalCtl::tsRefHF);
    ASSERT_EQ(st->CurrentPage(), TfrmCalCtl::tsRefHF);
    // The technician switches the sound on with the page's "Play Sound" box and saves at once: the
    // capture still holds the silence before, so the reference waits for a pass of sound.
    if (!st->cbPlay[0]->isChecked()) st->cbPlay[0]->click();
    ASSERT_TRUE(Devices().PlayEnabled.load());
    QPushButton* saveRef = ButtonOf(*st, "Save new  REF HF Sample");
    saveRef->click();
    EXPECT_FALSE(st->RefHFValid);
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().text, "Wait for curve to show!");
    // The first pass after the switch began before the sound reached the microphone.
    ASSERT_TRUE(r.Pass());
    EXPECT_FALSE(st->CurveFresh());
    for (int i = 0; i < 3 && !st->CurveFresh(); ++i) ASSERT_TRUE(r.Pass());
    ASSERT_TRUE(st->CurveFresh());
    EXPECT_TRUE(st->lbWaitCurve[0]->isHidden());
    saveRef->click();
    ASSERT_TRUE(st->RefHFValid);
    st->EditSerno->setText("1234567");
    st->btnSnOKClick();
    ASSERT_EQ(st->CurrentPage(), TfrmCalCtl::tsUutHF);

    const DataArray& f = st->RefHFFreqs;
    // The largest change of the UUT curve between 1 and 20 kHz over a few passes, and its last verdict;
    // first the curve of a pass begun after the page opened or the sound was reset.
    auto steadyOver = [&](int passes, DataArray& last) {
        for (int i = 0; i < 4 && st->UutCurve.empty(); ++i) EXPECT_TRUE(r.Pass());
        EXPECT_FALSE(st->UutCurve.empty());
        double ripple = 0.0;
        DataArray first;
        for (int i = 0; i < passes; ++i) {
            const int before = CurrentLiveViews()->Stats.Passes;
            EXPECT_TRUE(r.Pass());
            EXPECT_GT(CurrentLiveViews()->Stats.Passes, before) << "the curve is updated by every pass";
            if (i == 0) first = st->UutCurve;
            for (std::size_t k = 0; k < f.size() && k < first.size() && k < st->UutCurve.size(); ++k)
                if (f[k] >= 1000.0 && f[k] <= 20000.0)
                    ripple = std::max(ripple, std::abs(st->UutCurve[k] - first[k]));
        }
        last = st->UutCurve;
        return ripple;
    };
    DataArray uut;
    EXPECT_LT(steadyOver(4, uut), 0.1);
    EXPECT_EQ(st->pShapePF->text(), "Shape:  PASS");
    // The photodiode's reading (its whole decibels): the same before and after the resets below.
    const auto photoDB = [&] { return st->lbPSense->text().section("dB", 0, 0).toInt(); };
    ASSERT_FALSE(st->lbPSense->text().isEmpty());
    const int photoAtOpening = photoDB();
    EXPECT_EQ(st->seLimitUp->Count(), f.size()) << "the limits are drawn";
    for (double hz : {2000.0, 5000.0, 10000.0, 15000.0}) EXPECT_NEAR(At(f, uut, hz), 0.0, 0.1) << hz;

    // A unit with a brighter top: one filter line more, "(sound reset)"; then back again. The curve
    // follows both resets.
    for (const bool shelf : {true, false}) {
        ASSERT_TRUE(r.ChangeSpeaker(shelf));
        EXPECT_LT(steadyOver(3, uut), 0.1) << "shelf " << shelf;
        EXPECT_EQ(st->pShapePF->text(), "Shape:  PASS");
        EXPECT_NEAR(At(f, uut, 2000.0), 0.0, 0.1);
        // A 2 dB shelf at 10 kHz: half its gain at the corner, most of it at 15 kHz.
        EXPECT_NEAR(At(f, uut, 10000.0), shelf ? 1.0 : 0.0, 0.15);
        EXPECT_NEAR(At(f, uut, 15000.0), shelf ? 1.7 : 0.0, 0.2);
        if (!shelf) {
            EXPECT_NEAR(photoDB(), photoAtOpening, 1) << "the same loudspeaker, read after a reset";
        }
    }
    // A loudspeaker 12 dB louder overdrives the input at the station's gain: the panel says so on the
    // station's chart, near its top.
    ASSERT_TRUE(r.ChangeSpeaker(false, "Gain=-20\n"));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(r.Pass());
    QLabel* alarm = r.form->Strip().pAlarm;
    EXPECT_FALSE(alarm->isHidden());
    EXPECT_EQ(alarm->window(), st);
    EXPECT_EQ(alarm->y(), 5);
}

// The planted shelf as the rig plays it at `rate`: level in dB and phase in degrees at f.
std::pair<double, double> PlantedShelf(double f, int rate) {
    const SimBiquad q = SimBiquad::Design({SimFilterType::HighShelf, 10000.0, 0.7, 2.0}, rate);
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    const std::complex<double> h = (q.b0 + q.b1 * z + q.b2 * z * z) / (1.0 + q.a1 * z + q.a2 * z * z);
    return {20.0 * std::log10(std::abs(h)), std::arg(h) * 180.0 / std::numbers::pi};
}

struct KvmPoint {
    double f, db, deg;
};
std::vector<KvmPoint> ReadKvmPoints(const fs::path& p, std::string& header) {
    std::ifstream in(p);
    std::vector<KvmPoint> pts;
    std::getline(in, header);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    for (std::string line; std::getline(in, line);) {
        std::istringstream ls(line);
        ls.imbue(std::locale::classic());
        KvmPoint k{};
        if (ls >> k.f >> k.db >> k.deg) pts.push_back(k);
    }
    return pts;
}

// A whole unit on the rig: the references on the plain loudspeaker, the unit's three parts in the given
// order on the loudspeaker with the planted shelf, and its file generated. Then the unit's HF part is
// taken again on the plain loudspeaker and the file generated once more: the operator is asked, and the
// first file stays in Backups. The written levels follow the planted difference over the whole written
// range, and the phase of the first file against the second the planted shelf's phase (the roll-off
// both files assume above the measured range is the same in both).
void GenerateAgainstPlantedShelf(int model, const std::string& order) {
    test::RecordingPrompter prompter;
    // Each curve the file is made of is one pass. In the top tenth of the 96 kHz range the reference lies
    // 25 to 50 dB below its maximum, and the station plays 3 dB below full scale: there the rig's usual
    // noise (-85 dB) moves one pass's level by up to half a decibel either way, differently for each
    // noise seed and for each pass the unit happens to be taken from, which is more than the tolerance
    // below. The rig's noise is 10 dB lower here, so that the levels show the station's arithmetic
    // rather than one noise sample; the remaining noise keeps the top's wider tolerance.
    StationRig r(model, "Noise=-95\n");
    ASSERT_NE(r.st, nullptr);
    TfrmCalCtl* st = r.st;
    ASSERT_TRUE(r.Measure(TfrmCalCtl::tsRefHF, 0));
    ASSERT_TRUE(r.Press("Save new  REF HF Sample", [&] { return st->RefHFValid; }));
    ASSERT_TRUE(r.Measure(TfrmCalCtl::tsRefLF, 1));
    ASSERT_TRUE(r.Press("Save REF LF Sample", [&] { return st->RefLFValid; }));
    st->EditSerno->setText("1234567");
    st->btnSnOKClick();
    ASSERT_TRUE(r.ChangeSpeaker(true));
    auto measureHF = [&] {
        ASSERT_TRUE(r.Measure(TfrmCalCtl::tsUutHF, 0));
        ButtonOf(*st, "Measure UUT")->click();
    };
    for (const char part : order) {
        const std::size_t boxes = prompter.boxes.size();
        prompter.answers.assign({IdYes});
        if (part == 'S') {
            ASSERT_TRUE(r.Measure(TfrmCalCtl::tsRefSPL, 2, 1));
            st->ShowSensFactor(100.0);
            ButtonOf(*st, "SPL OK")->click();
        } else if (part == 'L') {
            ASSERT_TRUE(r.Measure(TfrmCalCtl::tsUutLF, 1));
            ButtonOf(*st, "Measure UUT LF ")->click();
        } else {
            measureHF();
        }
        ASSERT_EQ(prompter.boxes.size(), boxes + 1) << part << ": the question alone, no complaint";
    }
    ASSERT_EQ(st->CurrentPage(), TfrmCalCtl::tsSaveKvm) << st->Partial.CurrentPartialFile;
    const std::string header = st->Partial.CombinedHeader;
    EXPECT_EQ(header, SensLine(st->SensResult, "1234567"));

    const fs::path out = fs::path(st->Settings.OutputFolder);
    const fs::path kvm = out / "1234567.kvm";
    const std::size_t boxes = prompter.boxes.size();
    ButtonOf(*st, "Generate the .KVM file")->click();
    ASSERT_EQ(prompter.boxes.size(), boxes) << "nothing to ask the first time";
    std::string firstHeader, secondHeader;
    const std::vector<KvmPoint> shelf = ReadKvmPoints(kvm, firstHeader);
    EXPECT_EQ(firstHeader, header);

    // The same unit again, its HF part now on the plain loudspeaker.
    ASSERT_TRUE(r.ChangeSpeaker(false));
    st->btnRestartClick();
    st->EditSerno->setText("1234567");
    prompter.answers.assign({IdYes, IdYes}); // continue the calibration in progress; the HF curve
    st->btnSnOKClick();
    if (st->CurrentPage() == TfrmCalCtl::tsSaveKvm) ButtonOf(*st, "(cancel)")->click();
    measureHF();
    ASSERT_EQ(st->CurrentPage(), TfrmCalCtl::tsSaveKvm);
    prompter.answers.assign({IdNo});
    ButtonOf(*st, "Generate the .KVM file")->click();
    ASSERT_NE(prompter.boxes.back().text.indexOf("1234567.kvm"), -1) << "asked before replacing";
    EXPECT_EQ(st->CurrentPage(), TfrmCalCtl::tsSaveKvm) << "kept: the page stays";
    EXPECT_FALSE(fs::exists(out / "Backups"));
    prompter.answers.assign({IdYes});
    ButtonOf(*st, "Generate the .KVM file")->click();
    const std::vector<KvmPoint> plain = ReadKvmPoints(kvm, secondHeader);
    std::string backupHeader;
    const std::vector<KvmPoint> kept = ReadKvmPoints(out / "Backups" / "1234567.kvm", backupHeader);
    EXPECT_EQ(backupHeader, firstHeader);
    ASSERT_EQ(kept.size(), shelf.size()) << "the first file is kept whole";
    EXPECT_EQ(kept.back().db, shelf.back().db);

    // Against the planted difference, 0 dB where the file reads 0 dB (just below 1 kHz).
    ASSERT_GT(shelf.size(), 100u);
    ASSERT_EQ(plain.size(), shelf.size());
    const double top = 20000.0 * model / 48000.0;
    EXPECT_GE(shelf.back().f, 0.95 * top) << "the file covers the HF range";
    std::size_t i0 = 0;
    while (i0 + 1 < shelf.size() && shelf[i0 + 1].f <= 1000.0) ++i0;
    const double at0 = PlantedShelf(shelf[i0].f, model).first;
    for (std::size_t i = 0; i < shelf.size(); ++i) {
        const auto [db, deg] = PlantedShelf(shelf[i].f, model);
        // The rig's room leaves up to about a decibel between two LF passes at the axis's bottom; in
        // the top tenth the reference lies 25 dB and more below its maximum, and one pass's noise shows.
        const bool topTenth = shelf[i].f > 0.9 * top;
        const double tolerance = shelf[i].f < 20.0 ? 1.0 : topTenth ? 0.4 : 0.15;
        EXPECT_NEAR(shelf[i].db, db - at0, tolerance) << shelf[i].f << " Hz";
        EXPECT_NEAR(plain[i].db, 0.0, tolerance) << plain[i].f << " Hz";
        // The rig's shelf is a digital filter: near the top its phase parts a few degrees from the
        // minimum phase of its level continued beyond the axis, and the noisy top level moves it as well.
        EXPECT_NEAR(shelf[i].deg - plain[i].deg, deg, shelf[i].f > 0.75 * top ? 5.0 : 3.0)
            << shelf[i].f << " Hz";
        if (shelf[i].f > 0.8 * top) // the figures near the top
            std::printf(
                "%6.0f Hz: level %+.3f dB (planted %+.3f), phase %+.2f deg, less the plain unit's %+.2f "
                "(planted %+.2f)\n",
                shelf[i].f, shelf[i].db, db - at0, shelf[i].deg, shelf[i].deg - plain[i].deg, deg);
    }
}

TEST(CalStationRig, AUnitInAnyOrderGivesThePlantedDifferenceAndKeepsItsFirstFileAt96k) {
    GenerateAgainstPlantedShelf(96000, "SHL");
}

TEST(CalStationRig, AUnitInAnyOrderGivesThePlantedDifferenceAndKeepsItsFirstFileAt48k) {
    GenerateAgainstPlantedShelf(48000, "LSH");
}

} // namespace
} // namespace kel
