#include "mainwindow/SplReadout.h"
#include "widgets/ChartTestApp.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <string>
#include <vector>

#include <QCheckBox>
#include <QImage>
#include <QLabel>

#include <cmath>

namespace kel {
namespace {

// Level in dB re full scale for an SPL.
double Lvl(double spl) {
    return spl - 94.0;
}

// The reading on which the range changes (1-based), or 0 within Readings.
int ReadingOfChange(TSplReadout& r, double spl, int readings) {
    TSplLevels l;
    TSplTexts t;
    const int before = r.SPLRange;
    for (int i = 1; i <= readings; ++i) {
        r.Update(Lvl(spl), l, t);
        if (r.SPLRange != before) return i;
    }
    return 0;
}

TEST(SplReadout, AutomaticRangeWithHysteresis) {
    struct Case {
        double spl;
        int range;
        int changesOn; // 0: stays
        int newRange;
    } cases[] = {
        {77.0, 70, 11, 80}, // asks for 80: taken on the 11th reading in a row
        {76.0, 70, 0, 70},  // 6 above 70 is not enough
        {73.0, 80, 0, 80},  // stays on the higher range
        {71.0, 80, 11, 70}, // 1 above 70 is below the hysteresis band
        {55.0, 70, 11, 50}, {0.4, 10, 11, 0},
    };
    for (const Case& c : cases) {
        TSplReadout r;
        r.SPLRange = c.range;
        EXPECT_EQ(ReadingOfChange(r, c.spl, 30), c.changesOn) << c.spl;
        EXPECT_EQ(r.SPLRange, c.newRange) << c.spl;
    }
    // One reading that asks for the present range restarts the count.
    TSplReadout r;
    r.SPLRange = 70;
    EXPECT_EQ(ReadingOfChange(r, 77.0, 10), 0);
    EXPECT_EQ(ReadingOfChange(r, 72.0, 1), 0);
    EXPECT_EQ(r.SPLRangeCount, 0);
    EXPECT_EQ(ReadingOfChange(r, 77.0, 10), 0);
    // Without the automatic choice the range stays.
    r.AutoRange = false;
    EXPECT_EQ(ReadingOfChange(r, 120.0, 30), 0);
}

TEST(SplReadout, TextsAndOutOfRangeLevels) {
    TSplReadout r;
    TSplLevels l;
    l.Max = std::pow(10.0, (80.0 - 94.0) / 10.0);
    l.Min = std::pow(10.0, (60.26 - 94.0) / 10.0);
    l.Peak = std::pow(10.0, (99.94 - 94.0) / 10.0);
    l.Integral = 0.0;
    l.ElapsedSec = 12.34;
    TSplTexts t;
    ASSERT_TRUE(r.Update(Lvl(65.4321), l, t));
    EXPECT_EQ(t.DBSPL, "65.43");
    EXPECT_EQ(t.Range, "60 dB");
    EXPECT_EQ(t.Max, "80.0 dBSPL");
    EXPECT_EQ(t.Min, "60.3 dBSPL");
    EXPECT_EQ(t.Peak, "99.9 dBSPL");
    EXPECT_EQ(t.SEL, "-----"); // no integral yet
    EXPECT_EQ(t.SELTime, "12.3 sec,   Leq = -----");
    EXPECT_NEAR(t.NeedleRelativeDB, 5.4321, 1e-9);
    r.SPLDecimals = 3;
    r.Update(Lvl(65.4321), l, t);
    EXPECT_EQ(t.DBSPL, "65.432");

    // A level outside 0..170 dB SPL changes nothing.
    const TSplReadout before = r;
    TSplTexts none;
    EXPECT_FALSE(r.Update(Lvl(-0.5), l, none));
    EXPECT_FALSE(r.Update(Lvl(170.5), l, none));
    EXPECT_FALSE(r.Update(NAN, l, none));
    EXPECT_TRUE(none.DBSPL.isEmpty());
    EXPECT_EQ(r.LastSPL, before.LastSPL);
    EXPECT_EQ(r.SPLRangeCount, before.SPLRangeCount);
}

TEST(SplReadout, LeqAndItsGuards) {
    TSplReadout r;
    TSplLevels l;
    TSplTexts t;
    // 94 dB SPL for 10 s: integral = 1 (full-scale power) x 10 s.
    l.Integral = 10.0;
    l.ElapsedSec = 10.0;
    r.Update(Lvl(94.0), l, t);
    EXPECT_EQ(t.SEL, "104.0");
    EXPECT_EQ(t.Min, "-----"); // no minimum measured yet
    EXPECT_EQ(t.SELTime, "10.0 sec,   Leq = 94 dB");
    l.ElapsedSec = 0.05; // too short to divide by
    r.Update(Lvl(94.0), l, t);
    EXPECT_EQ(t.SELTime, "0.1 sec,   Leq = -----");
    l.ElapsedSec = -1.0; // never begun
    r.Update(Lvl(94.0), l, t);
    EXPECT_EQ(t.SELTime, "0.0 sec,   Leq = -----");
    l.IntegrationShown = false;
    r.Update(Lvl(94.0), l, t);
    EXPECT_TRUE(t.SELTime.isEmpty());
}

TEST(SplReadout, OverdriveAlarmHoldsForty) {
    TSplReadout r;
    EXPECT_EQ(r.Block(100, 10500), AcqLampColor::Blue);
    EXPECT_EQ(r.Block(12000, 10500), AcqLampColor::Red);
    EXPECT_TRUE(r.AlarmVisible());
    for (int i = 1; i <= 39; ++i) EXPECT_EQ(r.Block(0, 10500), AcqLampColor::Red) << i;
    EXPECT_EQ(r.Block(0, 10500), AcqLampColor::Blue); // the 40th message after the overload
    EXPECT_FALSE(r.AlarmVisible());
    // Suppressed warning: no panel, but the lamp still turns red.
    r.OverdriveWarningOff = true;
    EXPECT_EQ(r.Block(20000, 10500), AcqLampColor::Red);
    EXPECT_FALSE(r.AlarmVisible());
    // A steady mid-level input turns the lamp green once the average has risen.
    TSplReadout g;
    AcqLampColor c = AcqLampColor::Unchanged;
    for (int i = 0; i < 20; ++i) c = g.Block(5000, 10500);
    EXPECT_EQ(c, AcqLampColor::Green);
    EXPECT_NEAR(g.PeakAverage, 5000 * 0.3333 / (1 - 2 * 0.3333), 50.0);
}

TEST(SplReadout, NeedleAngle) {
    // The two branches meet at e = -2.3236 (about -12.56 degrees).
    const double joint = -2.3236 / 0.87;
    EXPECT_NEAR(NeedleAngleDeg(joint - 1e-9), NeedleAngleDeg(joint + 1e-9), 1e-3);
    EXPECT_NEAR(NeedleAngleDeg(joint + 1e-9), -12.56, 0.01);
    EXPECT_DOUBLE_EQ(NeedleAngleDeg(0), 0);
    EXPECT_NEAR(NeedleAngleDeg(100), 33.6, 0.05); // capped at 7
    EXPECT_DOUBLE_EQ(NeedleAngleDeg(100), NeedleAngleDeg(7 / 0.87));
    EXPECT_NEAR(NeedleAngleDeg(-60), 31 * std::exp(0.26 * -52.2) - 29.5, 1e-12);
}

TEST(SplReadout, PanelShowsTheReadout) {
    test::EnsureQtApp();
    TSplMeterPanel panel;
    TSplLevels l;
    l.Max = l.Min = l.Peak = 1e-3;
    panel.UpdateSPLReadout(Lvl(72.5), l, false, "dBSPL", 1);
    EXPECT_EQ(panel.stDBSPL->text(), "72.50");
    EXPECT_EQ(panel.lbWeighting->text(), "(A weighted)");
    EXPECT_EQ(panel.lbMaxSPL->text(), "64.0 dBSPL");
    EXPECT_NEAR(panel.imgMeter->Needle(), 12.5, 1e-9);
    panel.UpdateSPLReadout(Lvl(90.0), l, true, "dBSPL", 1); // paused: nothing
    EXPECT_EQ(panel.stDBSPL->text(), "72.50");
    panel.cbAutoSPLRange->setChecked(false);
    EXPECT_FALSE(panel.State.AutoRange);
    // Needle geometry from the picture.
    panel.imgMeter->resize(200, 100);
    EXPECT_EQ(panel.imgMeter->NeedleX(), 102);
    EXPECT_EQ(panel.imgMeter->NeedleY(), 200);
    EXPECT_DOUBLE_EQ(panel.imgMeter->NeedleLength(), 160);
}

// The scale is kept between paints: the picture must still be the one a fresh meter draws, after a
// needle move and after a resize; a move of less than a pixel leaves the picture as it is.
// The scale's numbers stand apart, each inside the picture, at every size the page gives the meter.
TEST(SplReadout, MeterNumbersStandApart) {
    test::EnsureQtApp();
    for (const QSize size :
         {QSize(220, 110), QSize(160, 80), QSize(300, 110), QSize(200, 80), QSize(270, 96)}) {
        TSplMeter meter;
        meter.resize(size);
        const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height());
        const QFontMetricsF fm(meter.font());
        std::vector<QRectF> texts; // where each number's text is drawn
        for (int d : TSplMeter::kScaleMarks) {
            const QRectF box = meter.ScaleLabelRect(d);
            const QString t = d > 0 ? QStringLiteral("+%1").arg(d) : QString::number(d);
            const double w = fm.horizontalAdvance(t);
            const double left = d == TSplMeter::kScaleMarks[0] ? box.right() - w : box.center().x() - w / 2;
            texts.emplace_back(left, box.top(), w, box.height());
            EXPECT_TRUE(QRectF(meter.rect()).contains(texts.back())) << what << " " << d;
        }
        for (std::size_t i = 0; i + 1 < texts.size(); ++i)
            EXPECT_FALSE(texts[i].adjusted(-6, 0, 6, 0).intersects(texts[i + 1]))
                << what << " marks " << TSplMeter::kScaleMarks[i] << " and " << TSplMeter::kScaleMarks[i + 1];
    }
}

TEST(SplReadout, MeterPictureMatchesAFreshMeter) {
    test::EnsureQtApp();
    const auto picture = [](TSplMeter& m) { return m.grab().toImage(); };
    TSplMeter meter;
    meter.resize(220, 110);
    meter.SetNeedle(-3);
    const QImage first = picture(meter);
    meter.SetNeedle(-3 + 1e-6);
    EXPECT_EQ(picture(meter), first);
    meter.SetNeedle(4);
    meter.resize(300, 150);
    const QImage moved = picture(meter);
    EXPECT_NE(moved, first);
    TSplMeter fresh;
    fresh.resize(300, 150);
    fresh.SetNeedle(4);
    EXPECT_EQ(picture(fresh), moved);
}

} // namespace
} // namespace kel
