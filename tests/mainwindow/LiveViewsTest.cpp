/*
 * Feeds hand-built pass results into the live views and reads back what lands in the chart series,
 * titles and labels. The page fixture owns charts and labels and hands out plain pointers to them;
 * the test fixture passes these to the views and owns the arrays that the results merely point
 * into. A test fills the arrays, aims the result at them, sets the view options, runs an update
 * and inspects the series. Results and options persist between updates within a test, so later
 * steps build on earlier ones. Two further tests check the band caption and the automatic gain
 * step without charts.
 */
#include "mainwindow/LiveViews.h"
#include "mainwindow/AutoScale.h"
#include "mainwindow/DistortionPage.h"
#include "mainwindow/SpectrumPage.h"
#include "widgets/ChartTestApp.h"
#include "widgets/KChartView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>
#include <memory>

namespace kel {
namespace {

// The six pages' charts and series, offscreen, as the main window lays them out.
struct Pages {
    // The application comes first: the labels below are widgets.
    bool app = (test::EnsureQtApp(), true);
    // The charts are owned here, while the target table below holds bare pointers into them. This
    // object must therefore outlive any views that use the table.
    std::unique_ptr<KChartView> fr, ir, spec, scope, dist, rt60, bass, bassResp;
    QLabel stWithin, lbSynch, lbSynchHD, lbSynchRT60, lbSynchBD, pnScSNR;
    TLiveViewTargets t;

    // The fixed 800 by 400 size matters: thinning and marker snapping work on pixel columns, so a
    // different width would change which points share a column.
    static std::unique_ptr<KChartView> Chart(bool logX, double x0, double x1, double y0, double y1) {
        auto c = std::make_unique<KChartView>();
        c->resize(800, 400);
        c->BottomAxis().SetLogarithmic(logX);
        c->BottomAxis().SetMinMax(x0, x1);
        c->LeftAxis().SetMinMax(y0, y1);
        return c;
    }

    // Builds the charts, then adds one series per role and enters it in the table. The ranges are
    // part of the expectations: the window shape is compared with the impulse axis maximum of 1,
    // and black impulse parts can appear because that axis runs to 10 ms while the window ends at
    // 4 ms.
    Pages() {
        test::EnsureQtApp();
        fr = Chart(true, 20, 20000, -40, 80);
        ir = Chart(false, -1, 10, -1, 1);
        spec = Chart(true, 20, 20000, 0, 120);
        scope = Chart(false, -2, 50, -1, 1);
        dist = Chart(true, 20, 20000, 0, 120);
        rt60 = Chart(false, 0, 1000, -80, 0);
        bass = Chart(true, 5, 600, 0, 1000);
        bassResp = Chart(true, 5, 600, 20, 95);
        t.chFResp = fr.get();
        t.chIR = ir.get();
        t.chSpectrum = spec.get();
        t.chScope = scope.get();
        t.chDist = dist.get();
        t.chRT60 = rt60.get();
        t.chBassMode = bass.get();
        t.chBassResponse = bassResp.get();
        t.S(SeriesRole::FRMagnitude) = &fr->AddSeries();
        t.S(SeriesRole::FRPhase) = &fr->AddSeries();
        t.S(SeriesRole::FRPhase)->SetVertAxis(VertAxis::Right);
        t.S(SeriesRole::FRShifted) = &fr->AddSeries();
        t.S(SeriesRole::IR) = &ir->AddSeries();
        t.S(SeriesRole::IROutsideWindow) = &ir->AddSeries();
        t.S(SeriesRole::WindowShape) = &ir->AddSeries();
        t.S(SeriesRole::WindowShapeLower) = &ir->AddSeries();
        t.S(SeriesRole::SpectrumBands) = &spec->AddSeries(SeriesStyle::Area);
        t.S(SeriesRole::SpectrumFFT) = &spec->AddSeries();
        t.S(SeriesRole::SpectrumExcluded) = &spec->AddSeries();
        t.S(SeriesRole::Scope) = &scope->AddSeries();
        t.S(SeriesRole::ScopeZero) = &scope->AddSeries();
        t.S(SeriesRole::Fundamental) = &dist->AddSeries();
        t.S(SeriesRole::HD2) = &dist->AddSeries();
        t.S(SeriesRole::HD3) = &dist->AddSeries();
        t.S(SeriesRole::HD4) = &dist->AddSeries();
        t.S(SeriesRole::HD5) = &dist->AddSeries();
        t.S(SeriesRole::THD) = &dist->AddSeries();
        t.S(SeriesRole::Decay) = &rt60->AddSeries();
        t.S(SeriesRole::BassDecay0) = &bass->AddSeries();
        t.S(SeriesRole::BassDecay5) = &bass->AddSeries();
        t.S(SeriesRole::BassDecay10) = &bass->AddSeries();
        t.S(SeriesRole::BassDecay15) = &bass->AddSeries();
        t.S(SeriesRole::BassResponse) = &bassResp->AddSeries();
        t.stWithin = &stWithin;
        t.lbSynch = &lbSynch;
        t.lbSynchHD = &lbSynchHD;
        t.lbSynchRT60 = &lbSynchRT60;
        t.lbSynchBD = &lbSynchBD;
        t.pnScSNR = &pnScSNR;
    }

    // Lists the same roles the constructor fills. A series added there must be added here too, or
    // the test that a foreign pass changes nothing would not notice it being touched.
    std::vector<ChartSeries*> All() const {
        return {t.S(SeriesRole::FRMagnitude),
                t.S(SeriesRole::FRPhase),
                t.S(SeriesRole::FRShifted),
                t.S(SeriesRole::IR),
                t.S(SeriesRole::IROutsideWindow),
                t.S(SeriesRole::WindowShape),
                t.S(SeriesRole::WindowShapeLower),
                t.S(SeriesRole::SpectrumBands),
                t.S(SeriesRole::SpectrumFFT),
                t.S(SeriesRole::SpectrumExcluded),
                t.S(SeriesRole::Scope),
                t.S(SeriesRole::ScopeZero),
                t.S(SeriesRole::Fundamental),
                t.S(SeriesRole::HD2),
                t.S(SeriesRole::HD3),
                t.S(SeriesRole::HD4),
                t.S(SeriesRole::HD5),
                t.S(SeriesRole::THD),
                t.S(SeriesRole::Decay),
                t.S(SeriesRole::BassDecay0),
                t.S(SeriesRole::BassDecay5),
                t.S(SeriesRole::BassDecay10),
                t.S(SeriesRole::BassDecay15),
                t.S(SeriesRole::BassResponse)};
    }
};

// Returns n points at a constant ratio, both ends included. LogAxis(200, 10, 24000) steps by
// 2400^(1/199), about 4 percent per point. The divisor n - 1 requires n to be at least 2; a single
// point would be 0/0.
DataArray LogAxis(int n, double f0, double f1) {
    DataArray a(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = f0 * std::pow(f1 / f0, i / double(n - 1));
    return a;
}

// The array fields of r are views, not copies. Changing a value in the storage shows at the next
// update by itself, but after a change of length the field must be assigned again, since the view
// carries its own size and may point to memory that was given up.
struct LiveViewsFixture : ::testing::Test {
    Pages p;
    TLiveViews v;
    TLivePassResults r;
    // Storage the results point into.
    DataArray freqs, power, phase, corr, bins, binPhase, ir, scope, fund, thd, hd[4], hfreqs, etc, dfreqs,
        rta, rtaFreqs;
    // Passed by address rather than as a view: the outer index is the frequency slice, the inner
    // one the decay step.
    TDAArray decay;

    // The pages are fully built before this runs, so the views receive a completed table. The
    // fixture declares p ahead of v, so the views are also destroyed before the charts they point
    // to.
    void SetUp() override { v.T = p.t; }
};

// Each series is seeded with one point and each checked text with a known word, so both an
// unwanted clear and an unwanted append would show.
TEST_F(LiveViewsFixture, APassOfAnotherModeChangesNothing) {
    for (ChartSeries* s : p.All()) s->Add(1.0, 2.0);
    p.fr->SetTitle("fr");
    p.rt60->SetTitle("rt");
    p.spec->SetTitle("spec");
    p.stWithin.setText("kept");
    for (int shown = 0; shown <= 5; ++shown) {
        v.O.MeasMode = shown;
        // The result always belongs to the neighbouring mode: 0 is paired with 1, and 5 wraps
        // round to 0, so the two never match.
        r.WorkerMeasMode = (shown + 1) % 6;
        EXPECT_FALSE(v.UpdateLiveViews(r)) << shown;
    }
    for (ChartSeries* s : p.All()) {
        ASSERT_EQ(s->Count(), 1u);
        EXPECT_EQ(s->XValue(0), 1.0);
    }
    EXPECT_EQ(p.fr->Title(), "fr");
    EXPECT_EQ(p.rt60->Title(), "rt");
    EXPECT_EQ(p.spec->Title(), "spec");
    EXPECT_EQ(p.stWithin.text(), "kept");
    // Refused passes are not counted; the counter moves only for an update that returns true.
    EXPECT_EQ(v.UpdateCount, 0);
    EXPECT_TRUE(p.fr->AutoRepaint()); // no chart is left with its repaint off
    // Closing: nothing either, even in the right mode.
    v.O.MeasMode = r.WorkerMeasMode = 2;
    // The modes now agree, so only the closing flag can be the reason for the refusal.
    v.O.Closing = true;
    EXPECT_FALSE(v.UpdateLiveViews(r));
    EXPECT_EQ(p.t.S(SeriesRole::FRMagnitude)->Count(), 1u);
    // Paused: only the end steps.
    v.O.Closing = false;
    // The pass is of mode 4 while mode 2 is shown, yet the update returns true and counts. Pausing
    // therefore takes effect before the modes are compared, and the seeded point stays because no
    // drawing happens.
    v.O.Paused = true;
    r.WorkerMeasMode = 4;
    EXPECT_TRUE(v.UpdateLiveViews(r));
    EXPECT_EQ(p.t.S(SeriesRole::FRMagnitude)->Count(), 1u);
    EXPECT_EQ(v.UpdateCount, 1);
}

// Follows one response through gating, correction, phase wrapping and the synchronisation warning.
// The steps share one result, and each changes only what it names, so their order matters.
TEST_F(LiveViewsFixture, SmoothedFrequencyResponseWithCorrectionAndGate) {
    freqs = LogAxis(200, 10, 24000);
    power.assign(freqs.size(), 0.01); // -20 dB
    phase.assign(freqs.size(), 190.0);
    corr.assign(freqs.size(), 1.5);
    r.WorkerMeasMode = v.O.MeasMode = 2;
    r.SmoothOctaves = 1.0 / 6;
    r.OctaveFreqs = freqs;
    r.DispPower = power;
    r.DispPhase = phase;
    r.CalCorrDB = corr;
    r.MainOffset = 2.0;
    r.AutoWinValue = 400.0;
    r.ImpulseFound = true;
    v.O.Windowed = true;
    v.O.ShowPhase = true;
    ASSERT_TRUE(v.UpdateLiveViews(r));
    ChartSeries& m = *p.t.S(SeriesRole::FRMagnitude);
    ASSERT_GT(m.Count(), 50u);
    for (std::size_t i = 0; i < m.Count(); ++i) {
        EXPECT_GT(m.XValue(i), 400.0); // the gated response shows nothing at or below AutoWinValue
        // Power 0.01 is -20 dB; the correction of 1.5 dB and the offset of 2 dB are both added,
        // which gives -16.5 dB at each point.
        EXPECT_NEAR(m.YValue(i), -20 + 1.5 + 2, 1e-9);
    }
    ChartSeries& ph = *p.t.S(SeriesRole::FRPhase);
    EXPECT_TRUE(ph.Active());
    ASSERT_EQ(ph.Count(), m.Count());
    EXPECT_NEAR(ph.YValue(0), -170.0, 1e-9); // 190 wrapped, delay 0
    EXPECT_EQ(v.FRLiveFreqs.size(), m.Count());
    EXPECT_TRUE(p.stWithin.isHidden());

    // Whole response: every point; the phase follows the delay.
    v.O.Windowed = false;
    v.O.DelaySec = 0.001;
    v.UpdateLiveViews(r);
    EXPECT_EQ(m.Count(), freqs.size());
    const double f = ph.XValue(10);
    // A delay of 1 ms turns the phase by 0.36 degrees per hertz. The remainder brings the sum into
    // -180 to 180 degrees, the same wrapping that made -170 out of 190 above.
    EXPECT_NEAR(ph.YValue(10), std::remainder(190.0 - 360.0 * 0.001 * f, 360.0), 1e-6);

    // No impulse found: the synchronisation warning, by photo-sync.
    EXPECT_TRUE(p.lbSynch.isHidden());
    r.ImpulseFound = false;
    v.UpdateLiveViews(r);
    EXPECT_FALSE(p.lbSynch.isHidden());
    EXPECT_EQ(p.lbSynch.text(), " check for correct signal track! ");
    v.O.PhotosyncActive = true;
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.lbSynch.text(), " Photosync not detected! ");
    // The impulse is still missing here, so the label disappears only because no microphone is
    // detected: that condition outranks both warning texts.
    v.O.MicDetected = false;
    v.UpdateLiveViews(r);
    EXPECT_TRUE(p.lbSynch.isHidden());

    // Lengths that disagree: the update ends without drawing.
    power.pop_back();
    // The view must be taken again, because the old one would still report 200 points. Now 199
    // powers meet 200 frequencies.
    r.DispPower = power;
    v.UpdateLiveViews(r);
    // Zero points rather than the earlier 200: the old trace is removed before the lengths are
    // compared, so a stale curve does not remain on the chart.
    EXPECT_EQ(m.Count(), 0u);
}

// With no smoothing the bins themselves are drawn. They lie about 1.465 Hz apart, so the last
// index, 13654, is close to 20 kHz, and drawing them one by one would crowd the upper end of the
// log axis.
TEST_F(LiveViewsFixture, UnsmoothedResponseThinsItsBins) {
    const int n = 16385;
    bins.assign(n, 1.0);
    binPhase.assign(n, 0.0);
    r.WorkerMeasMode = v.O.MeasMode = 2;
    r.SmoothOctaves = 0.0;
    r.LiveResultB = bins;
    r.LiveResult = binPhase;
    r.BinWidth = 48000.0 / 32768.0;
    r.LiveMaxIndex = 13654;
    r.AutoWinValue = 400.0;
    v.O.Windowed = false;
    v.UpdateLiveViews(r);
    const auto& x = v.FRLiveFreqs;
    ASSERT_GT(x.size(), 10u);
    EXPECT_DOUBLE_EQ(x[0], 3 * r.BinWidth);
    // 400 / 1.4648 is 273.07, so the gate falls on bin 273. From there bins up to 500 are taken
    // singly, from 500 every second one, from 1000 every third, and near the top every 28th.
    const long long win = std::llround(400.0 / r.BinWidth);
    // Every bin below the gate bin, then the stride i div 500 + 1.
    std::vector<long long> expect;
    for (long long i = 3; i < win; ++i) expect.push_back(i);
    for (long long i = win; i <= 13654; i += i / 500 + 1) expect.push_back(i);
    // Comparing the length first keeps the loop below inside both arrays and also catches points
    // left over past the last bin.
    ASSERT_EQ(x.size(), expect.size());
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_DOUBLE_EQ(x[k], expect[k] * r.BinWidth);
    // Gated: the bins below the gate are skipped.
    v.O.Windowed = true;
    v.UpdateLiveViews(r);
    // Bin 273 is at 399.9 Hz, just under the gate of 400 Hz, and is still shown. Here the gate is
    // rounded to a bin, whereas the smoothed response compares frequencies and starts strictly
    // above it.
    EXPECT_DOUBLE_EQ(v.FRLiveFreqs.front(), win * r.BinWidth);
    // Too few bins: nothing assembled.
    bins.resize(1000);
    // LiveMaxIndex still says 13654, far beyond 1000 entries, so reading up to it would leave the
    // arrays. The update must give an empty list instead of part of one or the list from before.
    binPhase.resize(1000);
    r.LiveResultB = bins;
    r.LiveResult = binPhase;
    v.UpdateLiveViews(r);
    EXPECT_TRUE(v.FRLiveFreqs.empty());
}

TEST_F(LiveViewsFixture, EvaluationWithinLimits) {
    freqs = LogAxis(100, 20, 20000);
    power.assign(freqs.size(), 1.0); // 0 dB
    phase.assign(freqs.size(), 0.0);
    r.WorkerMeasMode = v.O.MeasMode = 2;
    r.SmoothOctaves = 1.0 / 3;
    r.OctaveFreqs = freqs;
    r.DispPower = power;
    r.DispPhase = phase;
    v.O.Windowed = false;
    v.O.Evaluate = true;
    v.O.AllowedShift = 1.0;
    // The response is flat at 0 dB, so it has 0.5 dB of room to the upper limit and 3 dB to the
    // lower one. These are the two margins expected below.
    const double upper = 0.5, lower = -3.0; // over the top by 0.5 dB
    v.O.LimitsAt = [&](double, double& a, double& b) {
        a = lower;
        b = upper;
        return true;
    };
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.stWithin.text(), "=GOOD=");
    EXPECT_FALSE(p.stWithin.isHidden());
    EXPECT_DOUBLE_EQ(v.EvalAbove, 0.5);
    EXPECT_DOUBLE_EQ(v.EvalBelow, 3.0);
    ASSERT_EQ(p.t.S(SeriesRole::FRShifted)->Count(), p.t.S(SeriesRole::FRMagnitude)->Count());
    // Centring the response between the limits would need -1.25 dB. The allowed shift of 1 dB
    // holds it at -1, which still lies between -3 and 0.5, so the verdict is good.
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::FRShifted)->YValue(0), -1.0); // (0.5 - 3) / 2 within +-1
    // Below the band under 1 kHz and above it from there: outside whatever the shift.
    v.O.AllowedShift = 100.0;
    // Below 1 kHz the response is 1 dB under its band of 1 to 2 dB; from there on it is 1 dB over
    // its band of -2 to -1 dB. One part needs a shift up and the other a shift down, so even 100
    // dB of allowed shift cannot help.
    v.O.LimitsAt = [&](double f, double& a, double& b) {
        a = f < 1000 ? 1.0 : -2.0;
        b = f < 1000 ? 2.0 : -1.0;
        return true;
    };
    v.UpdateLiveViews(r);
    // Each margin is the smallest over the whole response, and negative means a limit is crossed.
    // Their sum is the room left for a shift: -2 dB here, so none fits.
    EXPECT_DOUBLE_EQ(v.EvalAbove, -1.0);
    EXPECT_DOUBLE_EQ(v.EvalBelow, -1.0);
    EXPECT_EQ(p.stWithin.text(), "! Outside !");
    v.O.Evaluate = false;
    v.UpdateLiveViews(r);
    EXPECT_TRUE(p.stWithin.isHidden());
}

// At 48 kHz with eightfold upsampling there are 384 points per ms. The response shift of 1 ms puts
// index 384 at 0 ms on the chart, and the window keeps -1 to 4 ms in the coloured series.
TEST_F(LiveViewsFixture, ImpulseResponseDisplay) {
    r.WorkerMeasMode = v.O.MeasMode = 2;
    r.SampleRate = 48000;
    r.UpsampleFactor = 8;
    r.IRShift = 1;
    r.WindowLeft = -1.0;
    r.WindowRight = 4.0;
    r.PeakLevel = 0.5;
    ir.assign(384 * 20, 0.0); // 20 ms at 384 points per ms
    ir[384] = 2.0;            // the peak at 1 ms
    for (std::size_t i = 385; i < ir.size(); ++i) ir[i] = 0.5 * std::exp(-(i - 384.0) / 300.0);
    r.IR = ir;
    v.UpdateLiveViews(r);
    ChartSeries& in = *p.t.S(SeriesRole::IR);
    ASSERT_GT(in.Count(), 10u);
    EXPECT_EQ(in.Color(), QColor(0xFF, 0, 0));
    // The peak sits at 0 ms, scaled to the target.
    double peakX = 0, peakY = 0;
    for (std::size_t i = 0; i < in.Count(); ++i)
        if (in.YValue(i) > peakY) peakY = in.YValue(i), peakX = in.XValue(i);
    EXPECT_NEAR(peakX, 0.0, 1e-9);
    // The raw peak of 2.0 is scaled to the PeakLevel of 0.5, so the whole response is multiplied
    // by 0.25.
    EXPECT_NEAR(peakY, 0.5, 1e-12);
    EXPECT_GE(in.MinXValue(), -1.0 - 1e-9);
    EXPECT_LE(in.MaxXValue(), 4.0);
    EXPECT_GT(p.t.S(SeriesRole::IROutsideWindow)->Count(), 0u); // black parts outside the window
    EXPECT_GT(p.t.S(SeriesRole::WindowShape)->Count(), 3u);
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::WindowShape)->YValue(1), 1.0); // window at the axis maximum
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::WindowShapeLower)->YValue(1), -1.0);
    // The wavelet waterfall draws no window shape and a black trace.
    v.O.WaterfallType = 3;
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.t.S(SeriesRole::WindowShape)->Count(), 0u);
    EXPECT_EQ(in.Color(), QColor(Qt::black));
    // "all": the IR series stays as it was.
    v.O.WaterfallType = 0;
    // The probe point at 7, 7 set below is data an ordinary update would replace, so its survival
    // shows that the series was neither cleared nor refilled.
    v.O.IRAll = true;
    in.Clear();
    in.Add(7, 7);
    v.UpdateLiveViews(r);
    ASSERT_EQ(in.Count(), 1u);
    EXPECT_EQ(in.XValue(0), 7.0);
}

// The trace starts 96 samples before the trigger. At 48 kHz that is 2 ms and at 96 kHz only 1 ms,
// which is why the first time changes from -2 to -1 while point 48 stays at 0.
TEST_F(LiveViewsFixture, Oscilloscope) {
    scope.resize(9600);
    for (std::size_t i = 0; i < scope.size(); ++i) scope[i] = 0.3 * std::sin(i * 0.01);
    r.WorkerMeasMode = v.O.MeasMode = 1;
    r.Scope = scope;
    v.O.AutoScope = true;
    v.UpdateLiveViews(r);
    ChartSeries& s = *p.t.S(SeriesRole::Scope);
    ASSERT_EQ(s.Count(), 4800u); // every 2nd sample
    EXPECT_DOUBLE_EQ(s.XValue(0), -2.0);
    EXPECT_DOUBLE_EQ(s.XValue(48), 0.0); // sample 96: the trigger
    EXPECT_DOUBLE_EQ(s.YValue(1), scope[2]);
    EXPECT_NEAR(v.Scaler.ScopePeakLevel, 0.3, 1e-3);
    ASSERT_EQ(p.t.S(SeriesRole::ScopeZero)->Count(), 2u);
    // The axis maximum is read after the update, because automatic scaling is on and may have
    // changed it during the pass.
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::ScopeZero)->YValue(1), 5 * p.scope->LeftAxis().Maximum());
    // At 96 kHz the trigger is still at 0 ms.
    r.SampleRate = 96000;
    // The number of points is the same as before, so an update that replaced only the y values
    // would leave the times of the old rate in the series.
    v.UpdateLiveViews(r);
    EXPECT_DOUBLE_EQ(s.XValue(48), 0.0);
    EXPECT_DOUBLE_EQ(s.XValue(0), -1.0);
    // The same length again: values replaced in place.
    scope[0] = 0.25;
    // The result still points into the same storage, so the changed sample is seen without
    // assigning the view again.
    v.UpdateLiveViews(r);
    EXPECT_DOUBLE_EQ(s.YValue(0), 0.25);
}

TEST_F(LiveViewsFixture, DistortionInDecibelsAndPercent) {
    r.WorkerMeasMode = v.O.MeasMode = 3;
    r.SmoothOctaves = 1.0 / 6;
    freqs = LogAxis(150, 10, 24000);
    r.OctaveFreqs = freqs;
    fund.assign(freqs.size(), 80.0);
    thd.assign(freqs.size(), 40.0);
    for (auto& h : hd) h.assign(freqs.size(), 30.0);
    // Index 1 is the third harmonic, since index n stands for harmonic n + 2. The gap must appear
    // in that series alone.
    hd[1][5] = -150.0; // not drawn
    r.Fundamental = fund;
    r.THD = thd;
    for (int i = 0; i < 4; ++i) r.Harmonics[i] = hd[i];
    v.UpdateLiveViews(r);
    ChartSeries* h[4] = {p.t.S(SeriesRole::HD2), p.t.S(SeriesRole::HD3), p.t.S(SeriesRole::HD4),
                         p.t.S(SeriesRole::HD5)};
    EXPECT_GT(p.t.S(SeriesRole::Fundamental)->Count(), 2u);
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::Fundamental)->YValue(0), 80.0);
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::THD)->YValue(0), 40.0);
    // The limit is 19089.6 Hz divided by the order of the harmonic: about 9545 Hz for the second
    // and 3818 Hz for the fifth. Above it a harmonic would come too close to the end of the
    // measurable band.
    for (int n = 0; n < 4; ++n) {
        ASSERT_GT(h[n]->Count(), 2u) << n;
        EXPECT_DOUBLE_EQ(h[n]->YValue(0), 30.0);
        // Harmonic n+2 stops at 0.82 of its usable band edge.
        EXPECT_LE(h[n]->MaxXValue(), 0.82 * 0.485 * 48000 / (n + 2)) << n;
    }
    for (std::size_t i = 0; i < p.t.S(SeriesRole::HD3)->Count(); ++i)
        EXPECT_NE(p.t.S(SeriesRole::HD3)->XValue(i), freqs[5]);
    EXPECT_NEAR(v.Scaler.TracePeakLevel, 80.0, 1e-12);
    EXPECT_FALSE(p.dist->RightAxis().Visible());
    // Percent: each harmonic still in its own series, against the fundamental-plus-total reference.
    v.O.GraphPC = true;
    v.UpdateLiveViews(r);
    // Fundamental and total are added as powers: 80 dB is 1e8 and 40 dB is 1e4, which gives
    // 80.0004 dB. A harmonic at 30 dB is then about 0.316 percent.
    const double ref = 10 * std::log10(1e8 + 1e4);
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(h[n]->YValue(0), 100 * std::pow(10, (30 - ref) / 20), 1e-9);
    EXPECT_EQ(h[0]->GetVertAxisKind(), VertAxis::Right);
    EXPECT_TRUE(p.dist->RightAxis().Visible());
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::Fundamental)->YValue(0), 80.0); // the fundamental stays in dB
}

// A pass that shows the fundamental without all its distortion traces (none yet, or some under the level
// axis that the automatic scale has still to move) says that they are still to come.
TEST_F(LiveViewsFixture, DistortionSaysWhenTheHarmonicsAreStillToCome) {
    r.WorkerMeasMode = v.O.MeasMode = 3;
    r.SmoothOctaves = 1.0 / 6;
    freqs = LogAxis(150, 10, 24000);
    r.OctaveFreqs = freqs;
    fund.assign(freqs.size(), 80.0);
    r.Fundamental = fund;
    struct Case {
        const char* what;
        double distortion; // dB of the total and each harmonic; below -100 is not drawn
        double fifth;      // dB of the fifth harmonic
        double axisBottom;
        bool autoScale, percent, toCome;
    };
    // The note depends on what is drawable and where the axis stands. With the bottom at 40 dB, a
    // fifth harmonic at 30 dB is hidden until the automatic scale moves, so the note shows. At
    // -1000 dB it has no trace to wait for, provided the others are in view. A fixed axis will not
    // move, and percent values use the right axis, so the left one does not matter.
    const Case cases[] = {
        {"none drawn yet", -1000.0, -1000.0, 0.0, true, false, true},
        {"none drawn, fixed axis", -1000.0, -1000.0, 0.0, false, false, true},
        {"in view", 30.0, 30.0, 0.0, true, false, false},
        {"under the axis, to be scaled", 30.0, 30.0, 40.0, true, false, true},
        {"the fifth under the axis, to be scaled", 50.0, 30.0, 40.0, true, false, true},
        {"the fifth never drawn", 50.0, -1000.0, 40.0, true, false, false},
        {"under an axis the operator set", 30.0, 30.0, 40.0, false, false, false},
        {"in percent", 30.0, 30.0, 40.0, true, true, false},
    };
    for (const Case& c : cases) {
        thd.assign(freqs.size(), c.distortion);
        r.THD = thd;
        for (int i = 0; i < 4; ++i) {
            // Index 3 is the fifth harmonic, the only one that may differ from the rest in a case.
            hd[i].assign(freqs.size(), i == 3 ? c.fifth : c.distortion);
            r.Harmonics[i] = hd[i];
        }
        // The axis is set again for each case, since the automatic scale of the case before may
        // have moved it. The scaling state is reset below for the same reason: its history must
        // not decide the next case.
        p.dist->LeftAxis().SetMinMax(c.axisBottom, c.axisBottom + 60.0);
        v.Scaler.AutoScaleStates = TAutoScaleStates{};
        v.O.AutHD = c.autoScale;
        v.O.GraphPC = c.percent;
        v.UpdateLiveViews(r);
        EXPECT_GT(p.t.S(SeriesRole::Fundamental)->Count(), 2u) << c.what;
        EXPECT_EQ(p.dist->Title(), c.toCome ? QString(kHarmonicsToCome) : QString()) << c.what;
    }
}

TEST_F(LiveViewsFixture, EnergyTimeCurveWithSti) {
    r.WorkerMeasMode = v.O.MeasMode = 4;
    // The curve is a power falling by 60 dB over 48000 samples, one second at 48 kHz: sample 24000
    // is 0.001, or -30 dB at 500 ms. The last sample lies one step short of the full second, hence
    // the small tolerances on both ends.
    etc.resize(48000);
    for (std::size_t i = 0; i < etc.size(); ++i)
        etc[i] = std::pow(10.0, -60.0 * i / 48000.0 / 10.0); // 60 dB/s
    r.Etc = etc;
    r.STIKind = 1;
    r.STIValue = 0.61234;
    v.O.EtcView = 1;
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.rt60->Title(), "Energy-Time Curve, STI = 0.6123");
    ChartSeries& s = *p.t.S(SeriesRole::Decay);
    ASSERT_GT(s.Count(), 10u);
    EXPECT_DOUBLE_EQ(s.XValue(0), 0.0);
    EXPECT_NEAR(s.YValue(0), 0.0, 1e-9);
    EXPECT_NEAR(s.MaxXValue(), 1000.0, 0.05);
    EXPECT_NEAR(s.MinYValue(), -60.0, 0.01);
    // STIValue keeps its old number, so the title proves that the kind selects which of the two
    // values is shown.
    r.STIKind = 2;
    r.RASTIValue = 0.5;
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.rt60->Title(), "Energy-Time Curve, RASTI = 0.5000");
    // This view builds its title from the bandwidth, rounded to two decimals, and the caption, and
    // leaves out the speech index although one is still set.
    v.O.EtcView = 0;
    v.O.BandOctaves = 1.0 / 3;
    v.O.CentreCaption = "1000 Hz";
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.rt60->Title(), "Reverberation Decay: 0.33 octaves at 1000 Hz");
    // A tail too short for the noise estimate leaves the curve.
    r.TailTooShort = true;
    etc.assign(100, 1.0);
    r.Etc = etc;
    // The new curve has only 100 points, so an unchanged count shows that the earlier trace was
    // neither cleared nor redrawn from it.
    const std::size_t before = s.Count();
    v.UpdateLiveViews(r);
    EXPECT_EQ(s.Count(), before);
}

TEST_F(LiveViewsFixture, BassDecay) {
    r.WorkerMeasMode = v.O.MeasMode = 5;
    dfreqs = {20, 30, 40, 50, 60, 70};
    // Each of the six frequencies has four times in seconds, one for each decay series in order.
    // They are drawn in milliseconds, so 0.1 becomes 100 and the fourth, 0.4, becomes 400.
    decay.assign(6, DataArray{0.1, 0.2, 0.3, 0.4});
    freqs = LogAxis(50, 5, 500);
    power.assign(freqs.size(), 1e-3);
    r.DecayFreqs = dfreqs;
    r.DecayTimes = &decay;
    r.OctaveFreqs = freqs;
    r.DispPower = power;
    v.UpdateLiveViews(r);
    ASSERT_EQ(p.t.S(SeriesRole::BassDecay0)->Count(), 6u);
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::BassDecay0)->XValue(2), 40.0);
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::BassDecay0)->YValue(0), 100.0);
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::BassDecay15)->YValue(0), 400.0);
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::BassDecay10)->YValue(0), 300.0);
    ASSERT_EQ(p.t.S(SeriesRole::BassResponse)->Count(), freqs.size());
    EXPECT_NEAR(p.t.S(SeriesRole::BassResponse)->YValue(3), -30.0, 1e-9);
    // Fewer than five slices: nothing is drawn.
    p.t.S(SeriesRole::BassDecay0)->Clear();
    // The decay table still has six slices; the shorter frequency list alone stops the drawing.
    dfreqs.resize(4);
    r.DecayFreqs = dfreqs;
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.t.S(SeriesRole::BassDecay0)->Count(), 0u);
}

// A page change that changes the mode sets the one flag; the bars start afresh at the next update
// instead of averaging on from the levels of before, and the flag is taken.
TEST_F(LiveViewsFixture, AModeChangeRebuildsTheBars) {
    r.WorkerMeasMode = v.O.MeasMode = 0;
    v.O.RTA = true;
    v.O.Tau1 = 1.0; // averaging
    v.SpectrumDeltaT = 0.5;
    rtaFreqs = {100, 200, 400, 800};
    r.RTABandFreqs = rtaFreqs;
    v.ViewsDirty = false;
    rta = {1.0, 1.0, 1.0};
    r.RTALevels = rta;
    v.UpdateLiveViews(r);
    const double first = p.t.S(SeriesRole::SpectrumBands)->YValue(0);
    v.UpdateLiveViews(r);
    const double averaged = p.t.S(SeriesRole::SpectrumBands)->YValue(0);
    // The input is the same in both passes, so the rise comes only from an average that is still
    // settling. Without this difference the check after the flag is set would prove nothing.
    EXPECT_GT(averaged, first + 0.1);

    v.ViewsDirty = true;
    v.UpdateLiveViews(r);
    // Exact equality with the first pass means the averaging history was dropped, not merely
    // weakened.
    EXPECT_DOUBLE_EQ(p.t.S(SeriesRole::SpectrumBands)->YValue(0), first);
    EXPECT_FALSE(v.ViewsDirty);

    // The FFT line and the distortion view take the flag as well.
    for (int mode : {0, 3}) {
        // The previous update has taken the flag, so it is raised again for each mode.
        v.ViewsDirty = true;
        v.O.RTA = false;
        r.WorkerMeasMode = v.O.MeasMode = mode;
        bins.assign(100, 1e-6);
        r.LiveResultB = bins;
        r.BinWidth = 10.0;
        r.LiveMaxIndex = 99;
        fund.assign(100, -20.0);
        r.Fundamental = fund;
        v.UpdateLiveViews(r);
        EXPECT_FALSE(v.ViewsDirty) << mode;
    }
}

// The arithmetic mean of 100 and 1000 is 550, where a geometric one would give 316. Rounding to
// four digits turns 16666.5 into 16670 and 9999.6 into 10000, and trailing zeros after the point
// are dropped, so 99.995 reads 100.
TEST(LiveViewsText, BandCentreIsTheArithmeticMeanWithFourSignificantDigits) {
    const struct {
        double low, high;
        const char* text;
    } cases[] = {
        {100, 1000, "550Hz"},
        {17.538469504834, 27.84, "22.69Hz"},
        {1000, 28000, "14500Hz"},
        {11111, 22222, "16670Hz"},
        {1234, 1236, "1235Hz"},
        {99.99, 100.0, "100Hz"},
        {9999.2, 10000.0, "10000Hz"},
        {20, 20000, "10010Hz"},
        {0, 0, "0Hz"},
    };
    for (const auto& c : cases) EXPECT_EQ(BandCentreCaption(c.low, c.high), c.text) << c.low << " " << c.high;
}

TEST_F(LiveViewsFixture, SpectrumBarsAndLine) {
    r.WorkerMeasMode = v.O.MeasMode = 0;
    v.O.Weighting = 1;
    v.O.RTA = true;
    v.O.Tau1 = 0.01;
    rta = {0.1, 1.0, 10.0};
    // Three bands need four edges. Each bar takes two points at its own level, one at each edge,
    // which makes six points; points 2 and 3 are the middle band from 200 to 400 Hz.
    rtaFreqs = {100, 200, 400, 800};
    r.RTALevels = rta;
    r.RTABandFreqs = rtaFreqs;
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.spec->Title(), "Spectrum (A wtd)");
    ChartSeries& bars = *p.t.S(SeriesRole::SpectrumBands);
    EXPECT_TRUE(bars.Active());
    ASSERT_EQ(bars.Count(), 6u);
    EXPECT_DOUBLE_EQ(bars.XValue(2), 200);
    EXPECT_DOUBLE_EQ(bars.XValue(3), 400);
    EXPECT_NEAR(bars.YValue(2), 0.0, 1e-9);
    // Band levels are amplitudes, so 10 is 20 dB. The FFT bins below are powers, where 1e-4 is -40
    // dB.
    EXPECT_NEAR(bars.YValue(5), 20.0, 1e-9);
    EXPECT_NEAR(v.Scaler.RTAPeakLevel, 20.0, 1e-9);
    EXPECT_FALSE(p.t.S(SeriesRole::SpectrumFFT)->Active());

    // FFT: the line, on the bins.
    v.O.RTA = false;
    v.O.Weighting = 0;
    bins.assign(1000, 0.0);
    for (std::size_t i = 0; i < bins.size(); ++i) bins[i] = 1e-6 * (i % 10 == 0 ? 100 : 1);
    r.LiveResultB = bins;
    r.BinWidth = 10.0;
    r.LiveMaxIndex = 999;
    v.UpdateLiveViews(r);
    EXPECT_EQ(p.spec->Title(), "Spectrum");
    ChartSeries& line = *p.t.S(SeriesRole::SpectrumFFT);
    EXPECT_TRUE(line.Active());
    EXPECT_FALSE(bars.Active());
    // Bin 0 is left out because zero has no place on a log axis. Entry k therefore belongs to bin
    // k + 1, and entry 9 is bin 10.
    ASSERT_EQ(v.SpecLiveFreqs.size(), 999u);
    EXPECT_DOUBLE_EQ(v.SpecLiveFreqs[0], 10.0);
    EXPECT_NEAR(v.SpecLiveDB[9], -40.0, 1e-9); // bin 10
    corr.assign(1000, 3.0);                    // a correction per bin is added
    r.SpecCorrDB = corr;
    v.UpdateLiveViews(r);
    EXPECT_NEAR(v.SpecLiveDB[9], -37.0, 1e-9);
    r.SpecCorrDB = {};
    v.UpdateLiveViews(r);
    EXPECT_GT(line.Count(), 10u);
    EXPECT_LE(line.Count(), 999u);
    EXPECT_NEAR(line.MaxYValue(), -40.0, 1e-9); // the column peaks survive the thinning
    EXPECT_TRUE(p.pnScSNR.isHidden());
    // A second pass follows the new levels (the default speed shows each pass as it comes).
    for (double& b : bins) b *= 10;
    v.UpdateLiveViews(r);
    EXPECT_NEAR(v.SpecLiveDB[9], -30.0, 1e-9);
    // Slow averaging moves only part of the way.
    v.O.ImpulseMode = false;
    v.O.Tau1 = 1.0;
    v.SpectrumDeltaT = 1.0;
    for (double& b : bins) b *= 100;
    v.UpdateLiveViews(r);
    // The average runs over amplitudes, not over decibels or powers. With the pass interval equal
    // to the time constant, 37 percent of the old -30 dB and 63 percent of the new -10 dB give
    // about -13.5 dB.
    const double a = std::exp(-1.0);
    EXPECT_NEAR(v.SpecLiveDB[9],
                20 * std::log10(a * std::pow(10, -30 / 20.0) + (1 - a) * std::pow(10, -10 / 20.0)), 1e-9);
}

TEST_F(LiveViewsFixture, ToneBandsAreExcludedFromTheFloor) {
    // Points every 10 Hz, a flat floor at -60 dB and tones at 200 and 500 Hz.
    v.O.RTA = false;
    v.O.ToneSetActive = true;
    // The tones are given out of order, so the exclusion must not rely on a sorted list. The width
    // of 25 Hz is the full band: around 200 Hz it removes 190, 200 and 210.
    v.O.ToneSetFreqs = {500, 200};
    v.O.ToneBandWidth = 25;
    v.SpecLiveFreqs.clear();
    v.SpecLiveDB.clear();
    for (int i = 1; i <= 100; ++i) {
        v.SpecLiveFreqs.push_back(10.0 * i);
        v.SpecLiveDB.push_back(i == 20 || i == 50 ? 0.0 : -60.0);
    }
    v.SpecLiveDB[99] = -60.0;
    // The refresh works from the stored spectrum lines alone, so the test fills them directly and
    // needs no pass.
    SpectrumPage::RefreshDisplay(v);
    ChartSeries& ex = *p.t.S(SeriesRole::SpectrumExcluded);
    EXPECT_TRUE(ex.Active());
    EXPECT_NEAR(ex.MaxYValue(), -60.0, 1e-9); // the tones are gone from the floor trace
    // Floor: 93 kept points of -60 dB from 20 Hz up (three points per 25 Hz band are out, and 10 Hz
    // is below 20 Hz).
    const double floor = 10 * std::log10(93 * 1e-6) - 4.6;
    EXPECT_EQ(v.FloorText, QString("floor: %1dBSPL").arg(floor, 0, 'f', 1));
    EXPECT_FALSE(p.pnScSNR.isHidden());
    EXPECT_EQ(p.pnScSNR.text(), v.FloorText);
    // A band that covers the last points leaves them without a floor value.
    v.O.ToneSetFreqs = {995};
    // The band from 982.5 to 1007.5 Hz removes the points at 990 and 1000 Hz, so the trace has to
    // end at 980 Hz.
    SpectrumPage::RefreshDisplay(v);
    EXPECT_LT(ex.MaxXValue(), 990.0);
    // Bands that leave nothing from 20 Hz up show no floor (the 10 Hz point does not count).
    v.O.ToneSetFreqs = {515};
    // The band now reaches from 15 to 1015 Hz and leaves only the 10 Hz point. With no power to
    // sum, a logarithm would have no usable value, so the text is emptied and the label hidden.
    v.O.ToneBandWidth = 1000;
    SpectrumPage::RefreshDisplay(v);
    EXPECT_TRUE(v.FloorText.isEmpty());
    EXPECT_TRUE(p.pnScSNR.isHidden());
    v.O.ToneSetActive = false;
    SpectrumPage::RefreshDisplay(v);
    EXPECT_TRUE(p.pnScSNR.isHidden());
}

TEST_F(LiveViewsFixture, MarkersSnapToTheirColumnPeak) {
    ChartSeries& s = *p.t.S(SeriesRole::FRMagnitude);
    // Dense points: several per pixel column, one peak.
    for (int i = 0; i < 4000; ++i) s.Add(20.0 * std::pow(1000.0, i / 3999.0), i == 2001 ? 10.0 : 0.0);
    // The marker stands one point beside the peak, in the same pixel column, and must move to it.
    // The second marker lies on a flat stretch where several points tie, so only its column is
    // checked, not its index.
    v.FRMarkers[0] = {2000, s.XValue(2000)};
    v.FRMarkers[1] = {100, s.XValue(100)};
    v.FRMarkers[2] = {-1, s.XValue(2000)};
    v.SnapMarkers(&s);
    EXPECT_EQ(v.FRMarkers[0].Index, 2001);
    EXPECT_EQ(p.fr->CalcXPosValue(s.XValue(v.FRMarkers[1].Index)), p.fr->CalcXPosValue(s.XValue(100)));
    EXPECT_EQ(v.FRMarkers[2].Index, -1); // not placed
    EXPECT_EQ(v.MarkerTableOf(p.t.S(SeriesRole::HD2)), nullptr);
}

// Headroom between 10 and 14 dB leaves the gain alone. Outside that, the distance from 12 dB is
// taken in steps of 4 dB: 25 dB is 13 too much and gives 12, 9.99 dB gives -4. A reduction stops
// at 12 dB, as the case of -5 dB shows.
TEST(LiveViews, AutomaticGainSteps) {
    struct Case {
        double headroom, expectStep; // NaN: unchanged
    } cases[] = {{10.001, NAN}, {13.999, NAN}, {12, NAN}, {25, 12},   {0, -12},
                 {2, -8},       {-5, -12},     {16, 4},   {9.99, -4}, {14.01, 4}};
    for (const Case& c : cases) {
        // Turns the headroom back into a peak sample on a full scale of 32768: 12 dB becomes about
        // 8231. A negative headroom gives a peak above full scale.
        const double peak = (std::pow(10.0, -c.headroom / 20.0) - 1e-8) * 32768.0;
        // The present gain of 6 dB is not zero, so the test can tell a returned target gain from a
        // returned step.
        const double t = AutoGainTarget(peak, 6.0);
        // NaN means that the gain stays as it is. It compares unequal even to itself, so it needs
        // its own check.
        if (std::isnan(c.expectStep))
            EXPECT_TRUE(std::isnan(t)) << c.headroom;
        else
            EXPECT_DOUBLE_EQ(t, 6.0 + c.expectStep) << c.headroom;
    }
}

} // namespace
} // namespace kel
