// The equalizer designer's model: section responses against the audio-EQ cookbook, the band and boost
// interlocks, the target, the DSP rate, the exports, and the search ticked by hand.

#include "curves/EqDesign.h"
#include "dsp/DataMath.h"
#include "io/EqTextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>

namespace kel {
namespace {

// The cookbook (RBJ) magnitude in dB of a peaking, low-shelf or high-shelf section, from its own formulas
// in double precision, evaluated on the unit circle.
double CookbookDB(std::uint8_t kind, double f0, double q, double gain, double fs, double f) {
    const double A = std::pow(10.0, gain / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / fs;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0), sq = 2.0 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (kind == kBiquadPeaking) {
        b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
    } else if (kind == kBiquadLowShelf) {
        b0 = A * ((A + 1) - (A - 1) * c + sq), b1 = 2 * A * ((A - 1) - (A + 1) * c),
        b2 = A * ((A + 1) - (A - 1) * c - sq);
        a0 = (A + 1) + (A - 1) * c + sq, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - sq;
    } else {
        b0 = A * ((A + 1) + (A - 1) * c + sq), b1 = -2 * A * ((A - 1) + (A + 1) * c),
        b2 = A * ((A + 1) + (A - 1) * c - sq);
        a0 = (A + 1) - (A - 1) * c + sq, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - sq;
    }
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    const std::complex<double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

DataArray LogFreqs(int n, double lo, double hi) {
    DataArray f;
    for (int i = 0; i < n; ++i) f.push_back(lo * std::pow(hi / lo, i / (n - 1.0)));
    return f;
}

// A designer on an average curve given as a function of frequency, every section bypassed.
struct Designer {
    explicit Designer(
        const std::function<double(double)>& db = [](double) { return 80.0; }, int n = 400) {
        freq = LogFreqs(n, 10.0, 22000.0);
        for (double f : freq) level.push_back(db(f));
        eq.SetAllModes(EqMode::Byp);
        eq.SetAverage(freq, level);
        eq.PrepareEqData();
    }
    DataArray freq, level;
    EqDesigner eq;
};

// The response of a peaking section in dB, as planted into a measured curve.
double PeakDB(double f, double f0, double q, double gain) {
    return CookbookDB(kBiquadPeaking, f0, q, gain, 48000.0, f);
}

TEST(EqDesign, SectionResponsesMatchTheCookbookAtEachRate) {
    struct Case {
        double rate;
        int kind; // kind box index
        double f0, q, gain;
    };
    const Case cases[] = {
        {48000, 0, 100, 2, -6},   {48000, 1, 5000, 0.7, 4},   {48000, 2, 80, 0.5, 6},
        {96000, 0, 40000, 8, 3},  {96000, 1, 1000, 1, -12},   {96000, 2, 30, 1.5, -3},
        {192000, 0, 15, 20, -25}, {192000, 1, 60000, 0.3, 2}, {192000, 2, 300, 0.1, 10},
    };
    for (const Case& c : cases) {
        Designer d([](double) { return 0.0; });
        ASSERT_TRUE(d.eq.SetBiquadRate(c.rate));
        d.eq.SetMode(0, EqMode::Man);
        d.eq.SetKind(0, c.kind);
        d.eq.SetFreq(0, c.f0);
        d.eq.SetQ(0, c.q);
        d.eq.SetGain(0, c.gain);
        const CurveSeries out = d.eq.EqualizedCurve();
        ASSERT_EQ(out.size(), d.freq.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::fabs(out.Y[i] - CookbookDB(EqKindOfIndex(c.kind), c.f0, c.q, c.gain,
                                                                    c.rate, out.X[i])));
        EXPECT_LT(worst, 1e-6) << c.rate << " Hz, kind " << c.kind << ", " << c.f0 << " Hz";
    }
}

TEST(EqDesign, BypassedSectionsLeaveTheAverageAndAnUnstableOneLeavesNoCurve) {
    Designer d([](double f) { return 70.0 + 3.0 * std::sin(std::log(f)); });
    // Bypassed sections keep whatever they hold, even values that could not be designed.
    d.eq.Edits[2].Freq = 30000.0;
    CurveSeries out = d.eq.EqualizedCurve();
    EXPECT_EQ(out.X, d.freq);
    EXPECT_EQ(out.Y, d.level);
    EXPECT_TRUE(out.Active);

    d.eq.SetMode(2, EqMode::Man); // 30 kHz cannot be designed at 48 kHz
    out = d.eq.EqualizedCurve();
    EXPECT_TRUE(out.Active);
    EXPECT_EQ(out.size(), 0u);
    std::vector<BiquadListSection> sections;
    EXPECT_FALSE(d.eq.ExportSections(sections));
}

TEST(EqDesign, BandEditsKeepStartBelowStop) {
    struct Case {
        bool start;
        double value;
        double wantStart, wantStop;
    };
    const Case cases[] = {
        {true, 25000, 19000, 19001}, {true, 500, 500, 700},     {true, 700, 700, 700}, {false, 5, 5, 6},
        {false, 10, 9, 10},          {false, 20000, 20, 20000},
    };
    for (const Case& c : cases) {
        EqDesigner eq;
        c.start ? eq.SetBandStart(c.value) : eq.SetBandStop(c.value);
        EXPECT_EQ(eq.EqBandStart, c.wantStart) << c.value;
        EXPECT_EQ(eq.EqBandStop, c.wantStop) << c.value;
    }
}

TEST(EqDesign, FixedBoostLimitsAreCoupledAndFileLimitsAreNot) {
    EqDesigner eq;
    eq.SetMaxPerFilter(10);
    EXPECT_EQ(eq.EqMaxCombined, 10);
    eq.SetMaxCombined(5);
    EXPECT_EQ(eq.EqMaxPerFilter, 5);
    eq.SetMaxPerFilter(3);
    EXPECT_EQ(eq.EqMaxCombined, 5);

    eq.BoostFromFile = true;
    eq.SetMaxPerFilter(9);
    EXPECT_EQ(eq.EqMaxCombined, 5);
}

TEST(EqDesign, TargetPassesThroughTheAverageAtTheBandCentre) {
    Designer d([](double f) { return 60.0 + 10.0 * std::log10(f); });
    const std::size_t c = d.eq.TargetCentreIndex();
    const double centre = std::sqrt(20.0 * 700.0);
    EXPECT_LE(std::fabs(std::log(d.eq.EqGrid[c] / centre)),
              std::log(d.eq.EqGrid[1] / d.eq.EqGrid[0]) / 2 + 1e-12);
    ASSERT_EQ(d.eq.EqGrid.size(), 250u);
    EXPECT_EQ(d.eq.EqGrid.front(), 20.0);
    EXPECT_EQ(d.eq.EqGrid.back(), 700.0);
    for (double t : d.eq.EqTargetDB) EXPECT_NEAR(t, d.eq.EqAvgDB[c], 1e-9); // flat, through the average
    EXPECT_EQ(d.eq.TargetCurve().size(), 250u);

    // A slope tilts it about the same point; an offset shifts it; "lock" keeps the placement while the
    // measurement changes.
    d.eq.EqTargetSlope = -1.0;
    d.eq.EqTargetOffset = 2.0;
    d.eq.PrepareEqData();
    EXPECT_NEAR(d.eq.EqTargetDB[c], d.eq.EqAvgDB[c] + 2.0, 1e-9);
    EXPECT_NEAR(d.eq.EqTargetDB.back() - d.eq.EqTargetDB.front(), -std::log2(35.0), 1e-8);
    const DataArray before = d.eq.EqTargetDB;
    d.eq.LockTarget = true;
    for (double& v : d.level) v += 5.0;
    d.eq.SetAverage(d.freq, d.level);
    d.eq.PrepareEqData();
    EXPECT_EQ(d.eq.EqTargetDB, before);
}

TEST(EqDesign, DspRateIsTheDesignersAndLoweringItClampsFrequencies) {
    Designer d;
    EXPECT_DOUBLE_EQ(d.eq.MaxFrequency(), 20000.0);
    EXPECT_FALSE(d.eq.SetBiquadRate(44100.0));
    ASSERT_TRUE(d.eq.SetBiquadRate(96000.0));
    d.eq.SetMode(0, EqMode::Man);
    d.eq.SetFreq(0, 40000.0);
    d.eq.SetFreq(1, 30000.0);
    d.eq.SetFreq(2, 50000.0);
    EXPECT_EQ(d.eq.Edits[0].Freq, 40000.0);
    EXPECT_EQ(d.eq.Edits[2].Freq, 40000.0);
    ASSERT_TRUE(d.eq.SetBiquadRate(48000.0));
    EXPECT_EQ(d.eq.Edits[0].Freq, 20000.0);
    EXPECT_EQ(d.eq.Edits[1].Freq, 20000.0);
    EXPECT_EQ(d.eq.Edits[3].Freq, 1000.0);
    // The working biquad follows at once.
    const CurveSeries out = d.eq.EqualizedCurve();
    EXPECT_EQ(out.size(), d.freq.size());
    EXPECT_EQ(d.eq.SectionBiquads[0].Freq, 20000.0);
}

double ParseCoefficient(const std::string& line) {
    const auto eq = line.find('=');
    double v = 0;
    std::from_chars(line.data() + eq + 1, line.data() + line.size() - 1, v);
    return v;
}

TEST(EqDesign, ListingHoldsTheShownSectionsAtTheDspRate) {
    Designer d;
    d.eq.SetBiquadRate(96000.0);
    d.eq.SetMode(0, EqMode::Man);
    d.eq.SetFreq(0, 100.0);
    d.eq.SetQ(0, 2.0);
    d.eq.SetGain(0, -6.0);
    d.eq.SetMode(3, EqMode::Auto);
    d.eq.SetKind(3, 1);
    d.eq.SetFreq(3, 8000.0);
    d.eq.SetGain(3, 3.0);
    std::vector<BiquadListSection> sections;
    ASSERT_TRUE(d.eq.ExportSections(sections));
    const std::vector<std::string> text = BiquadListText(sections);
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(std::vector<std::string>(text.begin() + 6, text.begin() + 12),
              (std::vector<std::string>{"biquad2,", "b0=1,", "b1=0,", "b2=0,", "a1=0,", "a2=0,"}));
    for (int n : {0, 3}) {
        TBiquadExt want;
        want.FilterType = EqKindOfIndex(d.eq.Edits[n].KindIndex);
        want.Freq = d.eq.Edits[n].Freq;
        want.Q = d.eq.Edits[n].Q;
        want.GainDB = d.eq.Edits[n].GainDB;
        ASSERT_TRUE(DesignBiquadAtRate(want, 96000.0));
        const long double c[5] = {want.B0, want.B1, want.B2, want.A1n, want.A2n};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(ParseCoefficient(text[n * 6 + 1 + k]), static_cast<double>(c[k]), 1e-15) << n << k;
    }
}

TEST(EqDesign, IdealResponseCoversTheBand) {
    Designer d([](double f) { return 80.0 + PeakDB(f, 200.0, 2.0, 6.0); });
    const std::vector<std::string> lines = d.eq.IdealResponseLines();
    ASSERT_EQ(lines.size(), 252u);
    EXPECT_EQ(lines[0], "\" Kelvora generated EQ response setting file");
    EXPECT_EQ(lines[2].substr(0, 3), "20\t");
    EXPECT_EQ(lines.back().substr(0, 4), "700\t");
    EqDesigner none;
    EXPECT_TRUE(none.IdealResponseLines().empty());
}

// An average measured only from 478.5 Hz (the short sweep's window): the band's part without data is
// neither targeted, searched nor exported, and the designer says so.
TEST(EqDesign, NothingIsCorrectedWhereTheCurveHasNoData) {
    const double lo = 478.47366, hi = 19856.113;
    const DataArray freq = LogFreqs(307, lo, hi);
    DataArray level;
    for (double f : freq) level.push_back(83.0 + PeakDB(f, 560.0, 2.0, 6.0));
    struct Case {
        double start, stop;
        const char* note; // what the designer says ("": nothing)
    };
    const Case cases[] = {
        {20, 700,
         "The band reaches beyond the measured curve (478.5 Hz to 19.86 kHz): nothing is corrected "
         "below 478.5 Hz."},
        {500, 700, ""},
        {15000, 19000, ""},
        {15000, 20000,
         "The band reaches beyond the measured curve (478.5 Hz to 19.86 kHz): nothing is "
         "corrected above 19.86 kHz."},
        {5, 6, "The band lies outside the measured curve (478.5 Hz to 19.86 kHz): nothing to correct."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.stop) + " Hz");
        EqDesigner eq;
        eq.SetAllModes(EqMode::Byp);
        eq.SetAverage(freq, level);
        eq.SetBandStart(c.start);
        eq.SetBandStop(c.stop);
        ASSERT_TRUE(eq.PrepareEqData());
        const IndexSpan data = eq.Covered();
        for (std::size_t k = 0; k < eq.EqGrid.size(); ++k) {
            const bool inside = eq.EqGrid[k] >= lo * (1 - 1e-5) && eq.EqGrid[k] <= hi * (1 + 1e-5);
            EXPECT_EQ(k >= data.First && k < data.Last, inside) << eq.EqGrid[k];
        }
        EXPECT_EQ(eq.CoverageNote(), c.note);

        // The flat target passes through the measured level and is drawn only over the data.
        const CurveSeries& t = eq.TargetCurve();
        EXPECT_EQ(t.size(), data.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_GE(t.X[i], lo * (1 - 1e-5));
            EXPECT_GT(t.Y[i], 82.9); // the measured level lies between 83 and 89 dB
            EXPECT_LT(t.Y[i], 89.1);
        }

        // The ideal response file holds the band's points with data, none else.
        const std::vector<std::string> lines = eq.IdealResponseLines();
        if (data.size() < 3) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), data.size() + 2);
            double f = 0;
            std::from_chars(lines[2].data(), lines[2].data() + lines[2].size(), f);
            EXPECT_GE(f, lo * (1 - 1e-5));
            std::from_chars(lines.back().data(), lines.back().data() + lines.back().size(), f);
            EXPECT_LE(f, hi * (1 + 1e-5));
        }

        // The search places and keeps its sections where the data are, and leaves the rest flat.
        eq.SetAllModes(EqMode::Auto);
        if (data.empty()) {
            EXPECT_FALSE(eq.Start(true));
            EXPECT_EQ(eq.StartMessage(), "No measured data within the EQ band!");
            continue;
        }
        ASSERT_TRUE(eq.Start(true));
        for (int tick = 0; tick < 60 && eq.EqOptimizing; ++tick) eq.OptimizerStep();
        DataArray eqDB;
        eq.ActiveResponse(eqDB);
        for (int n = 0; n < EqSectionCount; ++n) {
            EXPECT_GE(eq.Edits[n].Freq, eq.EqGrid[data.First] * (1 - 1e-9)) << n;
            EXPECT_LE(eq.Edits[n].Freq, eq.EqGrid[data.Last - 1] * (1 + 1e-9)) << n;
        }
        for (std::size_t k = 0; k < eq.EqGrid.size(); ++k) {
            if (eq.EqGrid[k] < lo / 2) {
                EXPECT_LT(std::fabs(eqDB[k]), 1.0) << eq.EqGrid[k];
            }
        }
    }
}

TEST(EqDesign, StartRefusesWhatCannotBeSearched) {
    {
        Designer d;
        EXPECT_FALSE(d.eq.Start(true));
        EXPECT_EQ(d.eq.StartMessage(), "No sections selected for optimization!");
        EXPECT_FALSE(d.eq.EqOptimizing);
    }
    {
        Designer d;
        d.eq.SetMode(1, EqMode::Auto);
        d.eq.SetMode(4, EqMode::Man);
        d.eq.SetGain(4, 8.0); // above the 7 dB maximum: the start lowers it and goes on
        EXPECT_TRUE(d.eq.Start(false));
        EXPECT_EQ(d.eq.Edits[4].GainDB, 7.0);
        EXPECT_TRUE(d.eq.EqOptimizing);
    }
    {
        Designer d;
        d.eq.SetMode(1, EqMode::Auto);
        d.eq.SetMode(0, EqMode::Man);
        d.eq.Edits[0].Freq = 30000.0; // not designable at 48 kHz
        EXPECT_FALSE(d.eq.Start(false));
        EXPECT_EQ(d.eq.StartMessage(), "Initial filter settings are unstable!");
    }
    {
        Designer d;
        d.eq.SetMode(1, EqMode::Auto);
        d.eq.Sections[1].FreqLow = 2000.0; // a range that no longer holds the section
        d.eq.Sections[1].FreqHigh = 3000.0;
        EXPECT_FALSE(d.eq.Start(false));
        EXPECT_EQ(d.eq.StartMessage(), "Initial frequency out of range");
    }
    EqDesigner eq;
    eq.EqMaxPerFilter = 6.25;
    eq.EqErrorCode = EqErrBoost;
    EXPECT_EQ(eq.StartMessage(), "Starting section settings violate maximum specified boost of 6.3dB !");
    eq.EqErrorCode = EqErrQ;
    EXPECT_EQ(eq.StartMessage(), "Q for section is out of allowed range");
    eq.EqErrorCode = 17;
    EXPECT_EQ(eq.StartMessage(), "unknown initial error");
}

TEST(EqDesign, AverageOnTheTargetCountsAsConverged) {
    Designer d;
    d.eq.SetAllModes(EqMode::Auto);
    for (int n = 0; n < EqSectionCount; ++n) d.eq.SetGain(n, 0.0);
    EXPECT_TRUE(d.eq.Start(false));
    EXPECT_LT(d.eq.EqBestError, 1e-6);
    EXPECT_FALSE(d.eq.EqOptimizing);
    EXPECT_FALSE(d.eq.OptimizerStep());
}

// The search ticked by hand on a planted +6 dB peak at 200 Hz: the error falls under a tenth of its start,
// every frequency stays inside its range and the edit limits, and what is drawn and exported is always
// the accepted point shown in the edits.
TEST(EqDesign, SearchRemovesAPlantedPeak) {
    Designer d([](double f) { return 85.0 + PeakDB(f, 200.0, 2.0, 6.0); });
    d.eq.SetAllModes(EqMode::Auto);
    ASSERT_TRUE(d.eq.Start(true));
    const double start = d.eq.EqBestError;
    ASSERT_GT(start, 1.0);
    int ticks = 0;
    while (d.eq.EqOptimizing && d.eq.EqBestError > 0.1 * start && ticks < 400) {
        d.eq.OptimizerStep();
        ++ticks;
        // The working biquads are designed from the edits, never from a rejected trial.
        std::vector<BiquadListSection> s;
        ASSERT_TRUE(d.eq.ExportSections(s));
        for (int n = 0; n < EqSectionCount; ++n) {
            EXPECT_EQ(s[n].Biquad.Freq, d.eq.Edits[n].Freq);
            EXPECT_EQ(s[n].Biquad.GainDB, d.eq.Edits[n].GainDB);
            EXPECT_EQ(s[n].Biquad.Q, d.eq.Edits[n].Q);
        }
    }
    EXPECT_LT(d.eq.EqBestError, 0.1 * start) << ticks << " ticks";
    for (int n = 0; n < EqSectionCount; ++n) {
        const EqSectionEdits& e = d.eq.Edits[n];
        EXPECT_GE(e.Freq, d.eq.Sections[n].FreqLow * (1 - 1e-12)) << n;
        EXPECT_LE(e.Freq, d.eq.Sections[n].FreqHigh * (1 + 1e-12)) << n;
        EXPECT_LE(e.GainDB, d.eq.EqMaxPerFilter);
        EXPECT_GE(e.GainDB, -25.0);
    }
    d.eq.Stop();
    EXPECT_FALSE(d.eq.OptimizerStep());
}

TEST(EqDesign, ReseedingMovesWeakSectionsToTheLargestDeviations) {
    Designer d([](double f) { return 85.0 + PeakDB(f, 300.0, 4.0, 6.0) + PeakDB(f, 60.0, 3.0, -4.0); });
    d.eq.SetMode(0, EqMode::Auto);
    d.eq.SetMode(1, EqMode::Auto);
    d.eq.SetGain(0, 0.0);
    d.eq.SetGain(1, 1.0);
    d.eq.ComputeEqRatio();
    d.eq.EqWeakSections = {{0, false, 0.0}, {1, false, 1.0}};
    d.eq.ReseedWeakSections();
    ASSERT_GE(d.eq.EqZones.size(), 3u);
    // The gain-0 section takes the zone of largest area (the peak), the other the next one (the dip).
    EXPECT_NEAR(std::log2(d.eq.Edits[0].Freq / 300.0), 0.0, 0.05);
    EXPECT_LE(d.eq.Edits[0].GainDB, d.eq.EqMaxPerFilter);
    EXPECT_LT(d.eq.Edits[0].GainDB, -3.0);
    EXPECT_NEAR(std::log2(d.eq.Edits[1].Freq / 60.0), 0.0, 0.1);
    EXPECT_GT(d.eq.Edits[1].GainDB, 2.0);
    EXPECT_EQ(d.eq.Edits[0].Q, 2.0);
    for (int n : {0, 1}) {
        EXPECT_LE(d.eq.Sections[n].FreqLow, d.eq.Edits[n].Freq);
        EXPECT_GE(d.eq.Sections[n].FreqHigh, d.eq.Edits[n].Freq);
    }
}

} // namespace
} // namespace kel
