// The microphone slots and the sensitivity trim offscreen.
#include "windows/MicSel.h"

#include "engine/EngineHost.h"
#include "engine/devices/InputGain.h"
#include "io/IniFile.h"
#include "support/BadCalFiles.h"
#include "widgets/TitleEdit.h"
#include "windows/WindowTestHome.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>

namespace fs = std::filesystem;

namespace kel {
namespace {

using test::KvmText;
using test::ReadAll;

class MicSelTest : public test::WindowTestHome {
protected:
    double Scale() {
        UpdateInputScale();
        return Devices().InScale.load();
    }
    bool ShowsSelected(int slot) const {
        return form.Image[slot - 1]->pixmap().cacheKey() == form.ImgRed.cacheKey();
    }
    TMicSelForm form;
};

TEST_F(MicSelTest, SwitchingSlotsChangesCalibrationAndLevel) {
    std::ofstream(elsewhere + "1111111.kvm") << KvmText(8, 0.0);
    std::ofstream(folder + "2222222.kvm") << KvmText(8, 6.0); // already the stored copy
    IniFile ini(Ini());
    ini.WriteString("MicArray", "MicDesc1", "KV left, 0 degrees");
    ini.WriteString("MicArray", "CalFile1", elsewhere + "1111111.kvm");
    ini.WriteString("MicArray", "MicDesc2", "KV right");
    ini.WriteString("MicArray", "CalFile2", folder + "2222222.kvm");
    form.FormShow();
    EXPECT_EQ(form.stDesc[0]->text(), "KV left, 0 degrees");
    EXPECT_EQ(form.stSN[1]->text(), "2222222");
    EXPECT_EQ(form.stSN[2]->text(), "");

    form.pbClick(1);
    EXPECT_EQ(Calibration().MicCalFileName, elsewhere + "1111111.kvm");
    EXPECT_EQ(ReadAll(folder + "1111111.kvm"), KvmText(8, 0.0)); // copied in
    const double first = Scale();

    // The input scale follows the new microphone's sensitivity at once.
    form.pbClick(2);
    EXPECT_NEAR(Devices().InScale.load() / first, 0.5011872336, 1e-9);
    EXPECT_EQ(Calibration().MicSerial, "2222222");
    // Its file already is the stored copy: it is never emptied by copying it onto itself.
    EXPECT_EQ(ReadAll(folder + "2222222.kvm"), KvmText(8, 6.0));
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(ShowsSelected(s), s == 2) << s;
    // Nothing of a slot switch is stored.
    EXPECT_EQ(IniFile(Ini()).ReadString("MicPars", "LastMicFileName", "none"), "none");
}

// A slot whose file is gone, refused or not set changes nothing, and the lamp stays on the slot whose
// calibration is in force; the gone file is named, in the message and on its panel.
TEST_F(MicSelTest, SlotWithoutUsableFileLeavesTheCalibrationInForceShown) {
    std::ofstream(elsewhere + "1111111.kvm") << KvmText(8, 0.0);
    std::ofstream(elsewhere + "3333333.kvm") << "\"bad\"\n1000\n";
    form.SlotCalFiles[1] = elsewhere + "1111111.kvm";
    form.SlotCalFiles[2] = elsewhere + "missing.kvm";
    form.SlotCalFiles[3] = elsewhere + "3333333.kvm";
    form.Refresh();
    EXPECT_EQ(form.stSN[1]->text(), "missing (missing)");
    EXPECT_TRUE(form.stSN[1]->toolTip().contains(QString::fromStdString(elsewhere + "missing.kvm")));
    EXPECT_EQ(form.stSN[0]->text(), "1111111");
    form.pbClick(1);
    const double scale = Scale();
    struct Case {
        int slot;
        const char* notice; // nullptr: none
    };
    const Case cases[] = {{2, "CalibrationFileMissing"}, {3, "CalibrationFileRejected"}, {4, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        reporter.messages.clear();
        form.pbClick(c.slot);
        EXPECT_EQ(form.SelectedSlot, c.slot) << "\"configure\" acts on the slot clicked";
        for (int s = 1; s <= 5; ++s) EXPECT_EQ(ShowsSelected(s), s == 1) << s;
        EXPECT_EQ(Calibration().MicCalFileName, elsewhere + "1111111.kvm");
        EXPECT_EQ(Scale(), scale);
        ASSERT_EQ(reporter.messages.size(), c.notice ? 1u : 0u);
        if (!c.notice) continue;
        EXPECT_TRUE(reporter.messages[0].starts_with(c.notice)) << reporter.messages[0];
        if (c.slot == 2) {
            EXPECT_NE(reporter.messages[0].find(elsewhere + "missing.kvm: not found"), std::string::npos);
            EXPECT_NE(reporter.messages[0].find("Calibration in force: " + elsewhere +
                                                "1111111.kvm (S/N: 1111111)"),
                      std::string::npos)
                << reporter.messages[0];
        }
    }
}

// After "configure" the lamp stays with the calibration in force until the slot's new file is taken.
TEST_F(MicSelTest, ConfigureShowsTheSlotSelectedOnlyOnceItsFileIsInForce) {
    std::ofstream(elsewhere + "1111111.kvm") << KvmText(8, 0.0);
    std::ofstream(elsewhere + "5555555.kvm") << KvmText(8, 6.0);
    form.SlotCalFiles[1] = elsewhere + "1111111.kvm";
    form.SlotCalFiles[2] = elsewhere + "1111111.kvm";
    form.pbClick(2);
    EXPECT_EQ(form.ShownSlot(), 2);
    form.RunTitleEdit = [](TTitleEditForm& t) {
        t.Edit1->setText("KV right");
        return 1;
    };
    form.ChooseFile = [&] { return QString::fromStdString(elsewhere + "5555555.kvm"); };
    form.configure1Click();
    EXPECT_EQ(Calibration().MicSerial, "1111111") << "the old calibration is still in force";
    EXPECT_EQ(form.ShownSlot(), 1) << "the other slot holding the file in force";
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(ShowsSelected(s), s == 1) << s;
    form.pbClick(2);
    EXPECT_EQ(Calibration().MicSerial, "5555555");
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(ShowsSelected(s), s == 2) << s;
}

TEST_F(MicSelTest, ConfigureStoresDescriptionAndCopy) {
    std::ofstream(elsewhere + "4444444.kvm") << KvmText(8);
    QString instruction;
    form.RunTitleEdit = [&](TTitleEditForm& t) {
        instruction = t.stInstruction->text();
        t.Edit1->setText("KV40, left");
        return 1;
    };
    form.ChooseFile = [&] { return QString::fromStdString(elsewhere + "4444444.kvm"); };

    // With no slot selected the keys of slot 0 are written, which no panel shows.
    form.configure1Click();
    EXPECT_EQ(instruction, "Enter a description for microphone #0");
    EXPECT_EQ(IniFile(Ini()).ReadString("MicArray", "MicDesc0", ""), "KV40, left");

    form.pbClick(4);
    form.configure1Click();
    EXPECT_EQ(instruction, "Enter a description for microphone #4");
    EXPECT_EQ(form.stDesc[3]->text(), "KV40, left");
    EXPECT_EQ(form.stSN[3]->text(), "4444444");
    // The copy lies in the slot's own folder and keeps the file's name (so its serial).
    EXPECT_EQ(IniFile(Ini()).ReadString("MicArray", "CalFile4", ""), folder + "MicSlot4/4444444.kvm");
    EXPECT_EQ(ReadAll(folder + "MicSlot4/4444444.kvm"), KvmText(8));

    // A new window reads the slot back once.
    TMicSelForm again;
    again.FormShow();
    EXPECT_EQ(again.stDesc[3]->text(), "KV40, left");
    EXPECT_EQ(again.SlotCalFiles[4], folder + "MicSlot4/4444444.kvm");

    // Cancel in the text entry changes nothing.
    form.RunTitleEdit = [](TTitleEditForm&) { return 2; };
    form.ChooseFile = [] { return QString("unexpected"); };
    form.configure1Click();
    EXPECT_EQ(form.SlotCalFiles[4], folder + "MicSlot4/4444444.kvm");
}

// Two microphones whose files have the same name, a slot stored the old way (its copy in the data
// folder itself) and files that are no calibration: "configure" never replaces a good slot file, and
// every slot keeps reading its own microphone.
TEST_F(MicSelTest, ConfigureWithAClashingNameKeepsEverySlotsCalibration) {
    for (const char* d : {"a", "b", "bad"}) fs::create_directories(elsewhere + d);
    std::ofstream(elsewhere + "a/1234567.kvm", std::ios::binary) << test::ThirdOctaveKvm("\"Sens = 0dB\"");
    std::ofstream(elsewhere + "b/1234567.kvm", std::ios::binary) << test::ThirdOctaveKvm("\"Sens = -10dB\"");
    // Slot 3 as an earlier version stored it: the copy in the data folder under the file's name.
    std::ofstream(folder + "1234567.kvm", std::ios::binary) << test::ThirdOctaveKvm("\"Sens = -20dB\"");
    IniFile(Ini()).WriteString("MicArray", "CalFile3", folder + "1234567.kvm");
    form.FormShow();

    std::string chosen;
    form.RunTitleEdit = [](TTitleEditForm& t) {
        t.Edit1->setText("mic");
        return 1;
    };
    form.ChooseFile = [&] { return QString::fromStdString(chosen); };
    for (int slot : {1, 2}) {
        form.pbClick(slot);
        chosen = elsewhere + (slot == 1 ? "a" : "b") + "/1234567.kvm";
        form.configure1Click();
    }
    EXPECT_EQ(form.stSN[0]->text(), "1234567");
    EXPECT_EQ(form.stSN[1]->text(), "1234567");
    EXPECT_NE(form.SlotCalFiles[1], form.SlotCalFiles[2]);
    const std::vector<std::string> files = {form.SlotCalFiles[1], form.SlotCalFiles[2], form.SlotCalFiles[3]};
    std::vector<std::string> bytes;
    for (const std::string& f : files) bytes.push_back(ReadAll(f));
    const std::string ini = ReadAll(Ini());

    // Refused files of the same name, for every slot: the load error, nothing stored or copied.
    for (const test::BadCalFile& c : test::BadCalFiles()) {
        SCOPED_TRACE(c.what);
        chosen = elsewhere + "bad/1234567.kvm";
        std::ofstream(chosen, std::ios::binary) << c.text;
        for (int slot : {1, 2, 3}) {
            form.pbClick(slot);
            reporter.messages.clear();
            form.configure1Click();
            ASSERT_EQ(reporter.messages.size(), 1u);
            EXPECT_NE(reporter.messages[0].find(c.why), std::string::npos) << reporter.messages[0];
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadAll(files[i]), bytes[i]) << files[i];
    EXPECT_EQ(ReadAll(Ini()), ini);

    // Each slot reads its own microphone, however often they are switched.
    const double sens[] = {0.0, -10.0, -20.0};
    for (int round = 0; round < 2; ++round)
        for (int slot : {1, 2, 3}) {
            form.pbClick(slot);
            EXPECT_NEAR(Calibration().SensFactor.load(), sens[slot - 1], 1e-9) << slot;
        }
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadAll(files[i]), bytes[i]) << files[i];
}

TEST(TrimLabel, Texts) {
    struct Case {
        int position;
        const char* text;
    } cases[] = {{-37, "-3.7 dB"}, {25, "+2.5 dB"},  {0, "0 dB"},
                 {100, "+10 dB"},  {-100, "-10 dB"}, {1, "+0.1 dB"}};
    for (const Case& c : cases) EXPECT_EQ(TrimLabelText(c.position), c.text) << c.position;
}

TEST_F(MicSelTest, TrimReachesTheLevelAndIsStoredAsTheSameTrim) {
    TAdjForm adj;
    adj.show();
    const double flat = Scale();
    adj.tbSens->setValue(60);
    EXPECT_EQ(adj.lbSensTrim->text(), "+6 dB");
    EXPECT_NEAR(Devices().InScale.load() / flat, 1.9952623150, 1e-9);
    EXPECT_TRUE(adj.Timer1->isActive());
    EXPECT_FALSE(fs::exists(Ini())); // not before the timer fires

    adj.tbSens->setValue(-37);
    adj.close(); // closing stores at once
    EXPECT_FALSE(adj.Timer1->isActive());
    EXPECT_DOUBLE_EQ(IniFile(Ini()).ReadFloat("MicPars", "Trim", 99), -3.7);

    // Read back, the stored trim puts the slider where it was.
    Calibration().MicTrim.store(IniFile(Ini()).ReadFloat("MicPars", "Trim", 0));
    TAdjForm shown;
    shown.ShowTrim();
    EXPECT_EQ(shown.tbSens->value(), -37);
    EXPECT_EQ(shown.lbSensTrim->text(), "-3.7 dB");
    EXPECT_FALSE(shown.Timer1->isActive());
}

} // namespace
} // namespace kel
