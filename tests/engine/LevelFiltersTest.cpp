/*
 * Checks the level meter's digital filters and the tables derived from the sample rate. The
 * helpers compute a filter's response in two independent ways, from its coefficients and by
 * running a sine through it, and the golden test holds both against stored values. Other tests
 * cover the weighting curves, the band edge, sample-exact output, splitting a run into pieces, and
 * refused arguments. Filter records carry their own sample history, so the tests run copies and
 * leave the sets as they were made. The last two tests publish a sample rate to shared state
 * before calling the setup code that reads it, and leave 48 kHz behind.
 */
#include "LevelFilterGolden.h"

#include "dsp/RateConfig.h"
#include "engine/analysis/AnalysisState.h"
#include "engine/capture/CaptureState.h"
#include "engine/capture/LevelFilters.h"
#include "engine/session/RateSetup.h"
#include "engine/stimuli/StimulusState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <string>
#include <utility>

namespace kel {
namespace {

DataArray TestSignal(int n) {
    DataArray x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.05 * i) + 0.5 * std::sin(0.31 * i + 1.0) + 0.25 * (((i * 7919) % 101) - 50) / 50.0;
    return x;
}

// The keys must match the record names in the golden table, since the lookup uses at(), which
// throws on an unknown name. The filters are copied, so running one does not disturb the set.
std::map<std::string, TFirstOrderFilter> Records(const TLevelFilterSet& s) {
    return {{"A1", s.A[0]},
            {"A2", s.A[1]},
            {"A3", s.A[2]},
            {"B1", s.B[0]},
            {"B2", s.B[1]},
            {"B3", s.B[2]},
            {"C1", s.C[0]},
            {"C2", s.C[1]},
            {"C3", s.C[2]},
            {"CalPathFilter", s.CalPathFilter},
            {"ScopeHighPass10", s.ScopeHighPass10},
            {"DCHighPass", s.DCHighPass},
            {"HighPass96k", s.HighPass96k}};
}

// Decides the mode passed to RunIIRFilter: 2 for these two records, 1 for the rest.
bool IsSecondOrder(const std::string& name) {
    return name == "DCHighPass" || name == "HighPass96k";
}

// Evaluates the transfer function on the unit circle at f. The feedback terms are subtracted in
// the denominator because the recursion adds them, as in y = b0*x + b1*x1 + a1*y1; flipping one
// sign convention without the other breaks the comparison.
std::complex<double> ResponseOf(const TFirstOrderFilter& r, double f, int rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return (r.b0 + r.b1 * z1 + r.b2 * z2) / (1.0 - r.a1 * z1 - r.a2 * z2);
}

// Steady-state complex gain of a record run through RunIIRFilter in buffer-sized pieces, measured by
// correlation over a whole number of periods.
std::complex<double> MeasuredResponse(TFirstOrderFilter r, int mode, double f, int rate) {
    // The first half second is left out of the correlation so that the start-up transient can die
    // away.
    const int settle = rate / 2;
    const int window = 2 * rate; // 2 s: a whole number of periods for every test frequency
    DataArray x(static_cast<std::size_t>(settle + window));
    const double w = 2.0 * std::numbers::pi * f / rate;
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = std::sin(w * static_cast<double>(n));
    // Both bounds are inclusive, hence 2729. The piece length does not divide the signal: at 48
    // kHz the 120000 samples make 43 full pieces and one of 2610. The record r keeps its history
    // from piece to piece, and being passed by value it leaves the caller's record alone.
    for (int first = 0; first < static_cast<int>(x.size()); first += 2730) {
        const int last = std::min(first + 2729, static_cast<int>(x.size()) - 1);
        RunIIRFilter(x, r, mode, last, first);
    }
    // The sine and cosine use the same n as the input, so starting at settle adds no phase error
    // to the result.
    std::complex<double> acc = 0.0;
    for (int n = settle; n < settle + window; ++n)
        acc += x[n] * std::complex<double>(std::sin(w * n), std::cos(w * n));
    // y = |H| sin(wn + phi): correlating with sin gives |H|cos(phi)/2 per sample, with cos |H|sin(phi)/2.
    return acc * (2.0 / window);
}

TEST(LevelFilters, StoredRecordsMatchTheGoldenResponsesAndTheFilterRunsThem) {
    const TLevelFilterSet sets[2] = {MakeLevelFilterSet(48000), MakeLevelFilterSet(96000)};
    int checked = 0;
    for (const auto& g : golden::LevelFilterResponses) {
        const auto records = Records(sets[g.Rate == 48000 ? 0 : 1]);
        const TFirstOrderFilter& r = records.at(g.Record);
        const std::complex<double> expected(g.Re, g.Im);
        SCOPED_TRACE(std::string(g.Record) + " at " + std::to_string(g.Freq) + " Hz, rate " +
                     std::to_string(g.Rate));
        // The tolerance is absolute for small responses and grows with large ones, so deep
        // stop-band values do not demand impossible relative precision.
        EXPECT_NEAR(std::abs(ResponseOf(r, g.Freq, g.Rate) - expected), 0.0,
                    1e-10 * (1.0 + std::abs(expected)));
        const std::complex<double> measured =
            MeasuredResponse(r, IsSecondOrder(g.Record) ? 2 : 1, g.Freq, g.Rate);
        EXPECT_NEAR(std::abs(measured - expected), 0.0, 1e-9 * (1.0 + std::abs(expected)));
        ++checked;
    }
    // Two rates, 13 records and 14 frequencies make 364 checks; a golden table that lost rows
    // would otherwise pass unnoticed.
    EXPECT_EQ(checked, 2 * 13 * 14);
}

TEST(LevelFilters, AWeightingAt48kHasTheShapeOfItsTable) {
    // Relative to 1 kHz the stored A set gives about -19.5 dB at 100 Hz and -2.0 dB at 10 kHz.
    const TLevelFilterSet s = MakeLevelFilterSet(48000);
    auto level = [&](double f) {
        std::complex<double> h = 1.0;
        // Filters in series multiply their complex responses. WeightingGain is left out here,
        // which is why 1 kHz reads 0.085 dB and not 0.
        for (const auto& r : s.A) h *= ResponseOf(r, f, 48000);
        return 20.0 * std::log10(std::abs(h));
    };
    EXPECT_NEAR(level(1000.0), 0.085, 0.01);
    EXPECT_NEAR(level(100.0) - level(1000.0), -19.5, 0.1);
    EXPECT_NEAR(level(10000.0) - level(1000.0), -2.0, 0.1);
}

// Every weighting is 0 dB at 1 kHz; the stored sets' own gain there (+0.02 to +1.64 dB) is taken out
// by one constant per set, and the C set then follows the standard curve from 100 Hz to 16 kHz: within
// 0.2 dB at 48 kHz; the 96 kHz set's stored shape strays up to 0.29 dB (near 8.6 kHz).
TEST(LevelFilters, WeightingSetsAreZeroDBAt1kAndCFollowsTheStandardCurve) {
    // The analogue C curve with double poles at about 20.6 Hz and 12194 Hz. The formula alone
    // gives -0.0619 dB at 1 kHz, which the added constant cancels.
    auto standardC = [](double f) {
        const double f1 = 20.598997, f4 = 12194.217;
        const double rc = f4 * f4 * f * f / ((f * f + f1 * f1) * (f * f + f4 * f4));
        return 20.0 * std::log10(rc) + 0.0619;
    };
    for (const auto& [rateOfSet, tolerance] : {std::pair{48000, 0.2}, std::pair{96000, 0.3}}) {
        const int rate = rateOfSet; // lambdas capture a plain variable (not every compiler a binding)
        const TLevelFilterSet s = MakeLevelFilterSet(rate);
        // Pointers to the three-filter arrays, in the same A, B, C order as WeightingGain, so one
        // index serves both.
        const TFirstOrderFilter(*sets[3])[3] = {&s.A, &s.B, &s.C};
        auto level = [&](int set, double f) {
            return 20.0 * std::log10(CascadeGain(*sets[set], f, rate) * s.WeightingGain[set]);
        };
        for (int set = 0; set < 3; ++set) {
            SCOPED_TRACE("set " + std::string(1, "ABC"[set]) + ", rate " + std::to_string(rate));
            EXPECT_NEAR(level(set, 1000.0), 0.0, 1e-9);
            // Only a gain: the shape relative to 1 kHz is the stored one.
            EXPECT_GT(s.WeightingGain[set], 0.8);
            // The gain undoes the set's own excess at 1 kHz, so it lies just below 1: 0.085 dB for
            // A at 48 kHz needs about 0.990, and 1.64 dB about 0.828.
            EXPECT_LT(s.WeightingGain[set], 1.0);
        }
        // Twelfth-octave steps from 100 Hz: the last one tested is about 15.2 kHz, as the next
        // would be about 16.1 kHz.
        for (double f = 100.0; f <= 16001.0; f *= std::pow(2.0, 1.0 / 12.0))
            EXPECT_NEAR(level(2, f), standardC(f), tolerance) << f << " Hz, rate " << rate;
    }
}

// With b0 = 1 and b1 = a1 = 0 the output equals the input, so at 48 kHz the third B and C stages
// do nothing and the cascade can still run three stages. At 96 kHz they must really filter.
TEST(LevelFilters, PassThroughRecordsOnlyAt48k) {
    const TLevelFilterSet s48 = MakeLevelFilterSet(48000), s96 = MakeLevelFilterSet(96000);
    for (const TFirstOrderFilter* r : {&s48.B[2], &s48.C[2]}) {
        EXPECT_EQ(r->b0, 1.0);
        EXPECT_EQ(r->b1, 0.0);
        EXPECT_EQ(r->a1, 0.0);
    }
    for (const TFirstOrderFilter* r : {&s96.B[2], &s96.C[2]})
        EXPECT_FALSE(r->b0 == 1.0 && r->b1 == 0.0 && r->a1 == 0.0);
    // The stored A1 at 48 kHz keeps its odd b1.
    EXPECT_EQ(s48.A[0].b1, -0.97557522);
    // Written as the same expression rather than a rounded result, because the comparison is
    // exact.
    EXPECT_EQ(s48.CalPathFilter.a1, 1.0 - (0.660217305 + 0.0722309237857051));
}

// The band edge the meter states is where its DC filters (as the 96 kHz path runs them) lie 3 dB down;
// a tone at 25 kHz then reads about 6.8 dB low. At 48 kHz no filter ends the band.
TEST(LevelFilters, MeterBandEdgeIsWhereTheLevelPathIsThreeDBDown) {
    // Zero stands for "no edge", not for a frequency.
    EXPECT_EQ(MeterBandEdge(48000), 0.0);
    const int rate = 96000;
    const TLevelFilterSet s = MakeLevelFilterSet(rate);
    const auto pathDB = [&s](double f) {
        return 20.0 *
               std::log10(std::abs(ResponseOf(s.DCHighPass, f, rate) * ResponseOf(s.HighPass96k, f, rate)));
    };
    const double edge = MeterBandEdge(rate);
    ASSERT_GT(edge, 0.0);
    struct Case {
        double f, db, tol;
    };
    // The middle case feeds the reported edge back into the responses: -3.01 dB is half power, so
    // the edge has to agree with the filters themselves.
    for (const Case& c : {Case{1000.0, 0.0, 0.01}, Case{edge, -3.01, 0.05}, Case{25000.0, -6.77, 0.05}})
        EXPECT_NEAR(pathDB(c.f), c.db, c.tol) << c.f << " Hz";
}

TEST(LevelFilters, GoldenFilterVectorsFromRest) {
    const TLevelFilterSet s = MakeLevelFilterSet(48000);
    const int n = golden::FilterVectorLength;
    DataArray x = TestSignal(n);
    DataArray y = x;
    TFirstOrderFilter a[3] = {s.A[0], s.A[1], s.A[2]};
    // The A stages run in place one after another, each on the previous one's output. The copy y
    // has to be taken before the DC filter overwrites x.
    for (auto& r : a) RunIIRFilter(y, r, 1, n - 1, 0);
    TFirstOrderFilter dc = s.DCHighPass;
    RunIIRFilter(x, dc, 2, n - 1, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(y[i], golden::ACascade48[i], 1e-12) << i;
        EXPECT_NEAR(x[i], golden::DCHighPass48[i], 1e-12) << i;
    }
}

TEST(LevelFilters, OneRunEqualsRunsOverConsecutivePieces) {
    const TLevelFilterSet s = MakeLevelFilterSet(96000);
    const DataArray x = TestSignal(1000);
    struct Case {
        TFirstOrderFilter R;
        int Mode;
    };
    for (const Case& c : {Case{s.A[2], 1}, Case{s.C[0], 1}, Case{s.DCHighPass, 2}, Case{s.HighPass96k, 2}}) {
        DataArray whole = x;
        TFirstOrderFilter rw = c.R;
        RunIIRFilter(whole, rw, c.Mode, 999, 0);
        // The second list cuts 1000 samples into pieces of 1, 1, 1, 697, 1 and 299. Single-sample
        // pieces are the hard case for mode 2, whose two-sample history must then come partly from
        // the previous call.
        for (const std::vector<int>& cuts : {std::vector<int>{500}, std::vector<int>{1, 2, 3, 700, 701}}) {
            DataArray parts = x;
            TFirstOrderFilter rp = c.R;
            int first = 0;
            for (int cut : cuts) {
                RunIIRFilter(parts, rp, c.Mode, cut - 1, first);
                first = cut;
            }
            RunIIRFilter(parts, rp, c.Mode, 999, first);
            // Exact equality is intended: splitting must not change the arithmetic, so even a
            // rounding difference fails.
            for (int i = 0; i < 1000; ++i) ASSERT_EQ(parts[i], whole[i]) << "mode " << c.Mode << " at " << i;
            EXPECT_EQ(rp.x1, rw.x1);
            EXPECT_EQ(rp.x2, rw.x2);
            EXPECT_EQ(rp.y1, rw.y1);
            EXPECT_EQ(rp.y2, rw.y2);
        }
    }
}

// A refused call must leave both the data and the record's history unchanged, otherwise the next
// valid run would start from a wrong state.
TEST(LevelFilters, RunIIRFilterGuards) {
    TFirstOrderFilter r{};
    r.b0 = 2.0;
    r.b1 = 0.5;
    r.a1 = 0.25;
    r.x1 = 1.0;
    r.y1 = 4.0;

    // A stretch of one sample: the history comes from that sample alone.
    DataArray a = {1.0, 3.0, 5.0};
    TFirstOrderFilter one = r;
    RunIIRFilter(a, one, 1, 1, 1);
    // The middle value becomes 6 + 0.5 + 1 = 7.5, using the preset x1 and y1 as the past; its
    // neighbours stay as they were.
    EXPECT_EQ(a, (DataArray{1.0, 2.0 * 3.0 + 0.5 * 1.0 + 0.25 * 4.0, 5.0}));
    EXPECT_EQ(one.x1, 3.0);
    EXPECT_EQ(one.y1, a[1]);

    struct Case {
        DataArray X;
        int Mode, Last, First;
    };
    for (const Case& c : {Case{{1.0, 2.0}, 1, 1, 0},         // two values or fewer
                          Case{{1.0, 2.0, 3.0}, 1, 3, 0},    // last beyond the array
                          Case{{1.0, 2.0, 3.0}, 2, 0, 1},    // last before first
                          Case{{1.0, 2.0, 3.0}, 1, 2, -1},   // first before the array
                          Case{{1.0, 2.0, 3.0}, 3, 2, 0}}) { // unknown mode
        DataArray x = c.X;
        TFirstOrderFilter rr = r;
        RunIIRFilter(x, rr, c.Mode, c.Last, c.First);
        EXPECT_EQ(x, c.X);
        EXPECT_EQ(rr.x1, r.x1);
        EXPECT_EQ(rr.y1, r.y1);
    }
}

// InitLevelFilters takes no rate argument, so the rate has to be published first. The first A
// stage's b0 tells the sets apart: 0.97957522 at 96 kHz, 0.97657522 at 48 kHz.
TEST(LevelFilters, InitPublishesAFreshSetForTheRate) {
    PublishSampleRate(96000);
    InitLevelFilters();
    auto s = Capture().LevelFilterSet.load();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->A[0].b0, 0.97957522);
    EXPECT_EQ(s->DCHighPass.y1, 0.0);
    EXPECT_TRUE(Capture().CalPathFilterReady.load());
    PublishSampleRate(48000);
    InitLevelFilters();
    EXPECT_EQ(Capture().LevelFilterSet.load()->A[0].b0, 0.97657522);
}

TEST(RateSetup, GlobalsAndLiveBandsForBothRates) {
    struct Case {
        int Rate, Block, Third, Samples100ms, LiveMax, Bands, Below1k;
    };
    for (const Case& c :
         {Case{48000, 32768, 10922, 4800, 13654, 65, 37}, Case{96000, 65536, 21845, 9600, 27308, 71, 37}}) {
        PublishSampleRate(c.Rate);
        ResetLiveTracesAndRates(false);
        EXPECT_EQ(CurrentRate()->BlockLength, c.Block);
        EXPECT_EQ(CurrentRate()->BlockThird, c.Third);
        EXPECT_EQ(CurrentRate()->Samples100ms, c.Samples100ms);
        EXPECT_EQ(CurrentRate()->LiveMaxIndex, c.LiveMax);
        EXPECT_EQ(CurrentRate()->CaptureLength, c.Block);
        // A power of two: 2^-30 for the 32768 block and 2^-31 for 65536, so it is exact and can be
        // compared with ==.
        EXPECT_EQ(CurrentRate()->SampleScale, std::ldexp(1.0, -15) / c.Block);
        EXPECT_EQ(Stimulus().generator.GenToneFreqLimit.load(), 20000.0 * c.Rate / 48000);

        const auto tables = Analysis().CurrentBands();
        auto bands = tables->RTABandFreqs;
        ASSERT_TRUE(bands);
        EXPECT_EQ(tables->RTABandCount, c.Bands);
        // The list holds one frequency more than there are bands.
        EXPECT_EQ(static_cast<int>(bands->size()), c.Bands + 1);
        EXPECT_EQ(tables->RTABandsBelow1k, c.Below1k);
        EXPECT_NEAR(bands->front(), 13.92, 0.01);
        EXPECT_GT(bands->front(), 13.0);
        EXPECT_LT(bands->front() / std::pow(2.0, 1.0 / 6.0), 13.0);
        // The bands are a sixth of an octave apart and anchored at 1 kHz: 37 steps down gives 1000
        // / 2^(37/6) = 13.92 Hz, and one more would fall below 13 Hz.
        EXPECT_NEAR((*bands)[c.Below1k], 1000.0, 1e-9);
        // The list ends with the first frequency at or above the limit. At 48 kHz, entry 64 is
        // about 22627 Hz and entry 65 about 25398 Hz, around the limit of 23000.
        EXPECT_GE(bands->back(), 23000.0 * c.Rate / 48000);
        EXPECT_LT((*bands)[c.Bands - 1], 23000.0 * c.Rate / 48000);

        auto decay = tables->DecayFreqs;
        ASSERT_TRUE(decay);
        // The decay axis has the same length and range at both rates, unlike the live bands.
        EXPECT_EQ(decay->size(), 139u);
        EXPECT_EQ(tables->DecayLastIndex, 138);
        EXPECT_EQ(decay->front(), 10.0);
        EXPECT_LT(decay->back(), 540.0);
    }
    // The rate and tables are shared by the whole process, so they are put back for tests that run
    // later.
    PublishSampleRate(48000);
    ResetLiveTracesAndRates(false);
}

} // namespace
} // namespace kel
