// The alternative vertical units with their settings, the curve smoothing dialog and the
// impulse-response frame, offscreen.
#include "mainwindow/FrameChIR.h"
#include "mainwindow/SmoothForm.h"
#include "mainwindow/VoltScale.h"

#include "engine/devices/DeviceSelection.h"
#include "engine/devices/InputGain.h"
#include "engine/devices/RecordGain.h"
#include "io/IniFile.h"
#include "widgets/ChartTestApp.h"
#include "widgets/EditReal.h"
#include "widgets/KChartView.h"
#include "windows/WindowTestHome.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace kel {
namespace {

// Gives each dialog test a known sound-level reference, so that expected offsets can be written as
// plain numbers. It is stored after the base SetUp has run.
class AltUnitsTest : public test::WindowTestHome {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        WindowTestHome::SetUp();
        Devices().VoltScaleRefDB.store(-112.7986);
    }
    void TearDown() override { WindowTestHome::TearDown(); }
};

// Item 1 adds 20 log10(1 / 0.005) = 46.0206 to the reference. Item 2 adds the mass term to that as
// well: -66.778 - 0.8461 = -67.6241. Item 3 returns the arbitrary offset alone, without the
// reference, and item 0 gives no offset.
TEST(VoltScaleOffset, ItemsAtBothReferences) {
    struct Case {
        int item;
        double ref, accSens, kg, arb, offset;
    } cases[] = {
        {0, -112.7986, 0.005, 1.0, 7.0, 0.0},
        {1, -112.7986, 0.005, 1.0, 7.0, -66.778}, // -112.7986 + 46.0206
        {1, -106.5186, 0.005, 1.0, 7.0, -60.498},
        {2, -112.7986, 0.005, 2 * KgPerLb, 7.0, -67.62409}, // 2 lb: + 20 log10(0.907184)
        {3, -112.7986, 0.005, 1.0, 7.0, 7.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VoltScaleOffsetFor(c.item, c.ref, c.accSens, c.kg, c.arb), c.offset, 1e-4) << c.item;
}

TEST_F(AltUnitsTest, ChoiceSetsUnitsOffsetAndInputScale) {
    TVoltScaleForm f;
    int changes = 0;
    f.UnitsChanged = [&] { ++changes; };
    // Run before the baseline is read, so that the ratio below compares two scales computed from
    // the same device state.
    UpdateInputScale();
    const double normal = Devices().InScale.load();

    f.SetItemIndex(1);
    EXPECT_EQ(f.VertUnitsText, "dB[m/S2]");
    EXPECT_TRUE(Devices().UseVoltScale.load());
    EXPECT_NEAR(Devices().VoltScaleOffsetDB.load(), -66.778, 1e-4);
    // The offset acts on the input scale as an amplitude ratio: 10^(-66.778 / 20) is about
    // 0.000458.
    EXPECT_NEAR(Devices().InScale.load() / normal, std::pow(10.0, -66.778 / 20.0), 1e-9);
    // The form is never shown here, so isVisible would be false either way; isVisibleTo asks
    // whether the panel would appear along with the form.
    EXPECT_FALSE(f.pGeneral->isVisibleTo(&f));

    f.ersLbs->SetRealValue(2.0);
    f.ersLbs->NotifyValChange();
    EXPECT_NEAR(f.ersKgs->RealValue(), 0.907184, 1e-12);
    f.SetItemIndex(2);
    EXPECT_EQ(f.VertUnitsText, "dB[N]");

    f.SetItemIndex(3);
    EXPECT_TRUE(f.pGeneral->isVisibleTo(&f));
    EXPECT_EQ(f.VertUnitsText, "dB??");
    f.edVertUnits->setText("dB[Pa]");
    // QLineEdit::setText does not emit textEdited, so the signal is raised by hand to stand for
    // typing.
    emit f.edVertUnits->textEdited("dB[Pa]");
    EXPECT_EQ(f.VertUnitsText, "dB[Pa]");

    f.SetItemIndex(0);
    EXPECT_EQ(f.VertUnitsText, "dBSPL");
    EXPECT_FALSE(Devices().UseVoltScale.load());
    EXPECT_EQ(Devices().VoltScaleOffsetDB.load(), 0.0);
    EXPECT_DOUBLE_EQ(Devices().InScale.load(), normal);
    // Four item choices, the mass notification and the unit text edit add up to six.
    EXPECT_EQ(changes, 6);
}

TEST_F(AltUnitsTest, SettingsRoundTripKeepsTheArbitraryScale) {
    {
        TVoltScaleForm f;
        f.show(); // first show, nothing stored: the scale starts at 0
        EXPECT_EQ(f.ersDbOffset->RealValue(), 0.0);
        f.ersAccel->SetRealValue(0.01);
        f.edVertUnits->setText("dB[g]");
        f.ersDbOffset->SetRealValue(-12.5);
        f.ersLbs->SetRealValue(3.0);
        f.close();
    }
    // The defaults passed to the reads differ from the expected values, so a key that was not
    // written fails the test.
    IniFile ini(Ini());
    EXPECT_EQ(ini.ReadFloat("Accel", "AccSens", 0), 0.01);
    EXPECT_EQ(ini.ReadString("Accel", "ArbUnits", ""), "dB[g]");
    EXPECT_EQ(ini.ReadFloat("Accel", "ArbSens", 0), -12.5);
    EXPECT_EQ(ini.ReadFloat("Accel", "MassLbs", 0), 3.0);

    // A new program run.
    TVoltScaleForm again;
    again.show();
    EXPECT_EQ(again.ersAccel->RealValue(), 0.01);
    EXPECT_EQ(again.edVertUnits->text(), "dB[g]");
    EXPECT_EQ(again.ersDbOffset->RealValue(), -12.5);
    EXPECT_EQ(again.ersLbs->RealValue(), 3.0);
    EXPECT_NEAR(again.ersKgs->RealValue(), 3.0 * KgPerLb, 1e-12);
}

// An item covers the widths from its lower bound up to the next one: 0.02 and 0.03 both give item
// 1, while 0.999 is still item 6 and 1.0 is item 7. From 2.0 on no item fits and the result is -1.
TEST(SmoothItems, WidthToItem) {
    struct Case {
        double width;
        int item;
    } cases[] = {
        {0.0, 0},      {0.019, 0},    {0.02, 1},    {1.0 / 48, 1}, {0.03, 1},
        {1.0 / 24, 2}, {1.0 / 12, 3}, {1.0 / 6, 4}, {1.0 / 3, 5},  {0.5, 6},
        {0.999, 6},    {1.0, 7},      {1.99, 7},    {2.0, -1},     {3.0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(SmoothItemOfWidth(c.width), c.item) << c.width;
    // Every item's own width selects that item.
    for (int i = 0; i < kSmoothItems; ++i)
        EXPECT_EQ(SmoothItemOfWidth(SmoothItemWidths[static_cast<std::size_t>(i)]), i) << i;
}

TEST_F(AltUnitsTest, SmoothingDialogPassesTheWidth) {
    TSmoothingForm f;
    std::vector<double> toProperties, toAll;
    bool propertiesVisible = false;
    f.PropertiesVisible = [&] { return propertiesVisible; };
    f.SetCurveSmoothing = [&](double w) { toProperties.push_back(w); };
    f.SmoothAllCurves = [&](double w) { toAll.push_back(w); };

    f.ShowFraction(1.0);
    EXPECT_EQ(f.ItemIndex(), 7); // ERB
    // No item matches 3.0, so the earlier choice must stay instead of being cleared.
    f.ShowFraction(3.0);
    EXPECT_EQ(f.ItemIndex(), 7); // unchanged
    f.ShowFraction(0.03);
    EXPECT_EQ(f.ItemIndex(), 1);

    f.show();
    f.rgSmooth->button(5)->click(); // the properties window is closed: every curve
    propertiesVisible = true;
    // The callback reads the flag at each click, so this width, 1.0, goes to the properties
    // window, while the earlier 1/3 went to all curves. The ShowFraction calls above reached
    // neither list.
    f.rgSmooth->button(7)->click();
    EXPECT_EQ(toAll, std::vector<double>{1.0 / 3.0});
    EXPECT_EQ(toProperties, std::vector<double>{1.0});
    // OK passes the selected width once more, hence the second 1.0, and closes with
    // QDialog::Accepted, which is 1.
    f.btnOK->click();
    EXPECT_EQ(toProperties, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(f.result(), 1);
}

TEST_F(AltUnitsTest, ImpulseFrameEdgeButtonsAndMouse) {
    TChIRframe f;
    f.resize(600, 250);
    f.show();
    f.EnableEdgeButtons(false);
    for (QToolButton* b : {f.sbEarlyIRLt, f.sbEarlyIRRt, f.sbLateIRLeft, f.sbLateIRRt})
        EXPECT_FALSE(b->isEnabled());
    f.EnableEdgeButtons(true);
    for (QToolButton* b : {f.sbEarlyIRLt, f.sbEarlyIRRt, f.sbLateIRLeft, f.sbLateIRRt})
        EXPECT_TRUE(b->isEnabled());

    int downs = 0, moves = 0;
    f.ChartMouseDown = [&](QMouseEvent* e) { downs += e->button() == Qt::LeftButton; };
    f.ChartMouseMove = [&](QMouseEvent*) { ++moves; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Qt drops a move with no button held unless the widget tracks the mouse, so the count below
    // also depends on tracking being on for the chart.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), QPointF(60, 50), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers before it returns, so events on the stack are fine and the counts can be
    // checked at once.
    QCoreApplication::sendEvent(f.chIR, &press);
    QCoreApplication::sendEvent(f.chIR, &move);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(moves, 1);
}

} // namespace
} // namespace kel
