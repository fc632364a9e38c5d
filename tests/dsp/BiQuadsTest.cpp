/*
 * Checks the second-order filter sections against a separately written reference design. Most
 * tests build a record with Section, have the library design it for a sample rate, then read it
 * back as coefficients, as decibels added to an array, or as a power ratio at one frequency.
 * Design has to succeed before a response means anything, because it sets the coefficients and the
 * two flags that the response code depends on. The later tests cover the stability rule, the
 * choice of rate, the fixed bank of seven octave bands run over real samples, and the decimal
 * rounding.
 */
#include "dsp/BiQuads.h"
#include "dsp/RateConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>

namespace kel {
namespace {

constexpr double kPi = std::numbers::pi;

// The audio-EQ cookbook in plain double precision, normalised to a0 = 1, and |H|^2 evaluated on the
// unit circle with complex arithmetic: an evaluation independent of the closed form in the library.
struct Cookbook {
    // a0 is not kept because the other five are already divided by it. The feedback pair has the
    // signs of the denominator 1 + a1 z^-1 + a2 z^-2, opposite to A1n and A2n in the library
    // record.
    double b0, b1, b2, a1, a2;
};

Cookbook Design(int type, double f0, double q, double gainDB, double fs) {
    // A is the square root of the linear gain, hence 40 and not 20: 6 dB gives A = 1.413, and A
    // squared = 1.995 is the gain reached at a peak or on a shelf. The notch ignores the gain.
    const double A = type == 4 ? 1.0 : std::pow(10.0, gainDB / 40.0);
    const double w = 2 * kPi * f0 / fs, c = std::cos(w), al = std::sin(w) / (2 * q),
                 r = 2 * std::sqrt(A) * al;
    double b0, b1, b2, a0, a1, a2;
    switch (type) {
    case 4:
        // Numerator zeros lie on the unit circle at the angle w, so the response vanishes at f0.
        b0 = 1, b1 = -2 * c, b2 = 1, a0 = 1 + al, a1 = -2 * c, a2 = 1 - al;
        break;
    case 5:
        // At f0 the ratio of numerator to denominator is A / (1 / A), the full gain. With A = 1
        // both polynomials are equal and the section is flat.
        b0 = 1 + al * A, b1 = -2 * c, b2 = 1 - al * A, a0 = 1 + al / A, a1 = -2 * c, a2 = 1 - al / A;
        break;
    case 6:
        // Low shelf: at 0 Hz the sums of the coefficients are 4 A^2 (1 - c) above and 4 (1 - c)
        // below, which leaves a gain of A^2, while the top of the band stays at 1.
        b0 = A * ((A + 1) - (A - 1) * c + r), b1 = 2 * A * ((A - 1) - (A + 1) * c),
        b2 = A * ((A + 1) - (A - 1) * c - r);
        a0 = (A + 1) + (A - 1) * c + r, a1 = -2 * ((A - 1) + (A + 1) * c), a2 = (A + 1) + (A - 1) * c - r;
        break;
    default:
        // High shelf, the mirror image of the case above. It also catches any type other than 4 to
        // 6, so callers must pass 7 to mean it.
        b0 = A * ((A + 1) + (A - 1) * c + r), b1 = -2 * A * ((A - 1) + (A + 1) * c),
        b2 = A * ((A + 1) + (A - 1) * c - r);
        a0 = (A + 1) - (A - 1) * c + r, a1 = 2 * ((A - 1) - (A + 1) * c), a2 = (A + 1) - (A - 1) * c - r;
        break;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

double CookbookDB(const Cookbook& k, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
    const std::complex<double> num = k.b0 + k.b1 * z1 + k.b2 * z1 * z1;
    const std::complex<double> den = 1.0 + k.a1 * z1 + k.a2 * z1 * z1;
    return 20 * std::log10(std::abs(num) / std::abs(den));
}

// The defaults have to be set first: InitBiquad also resets frequency, Q and gain, and would wipe
// values assigned before it. The coefficients remain those of a pass-through until the record is
// designed.
TBiquadExt Section(int type, double f0, double q, double gainDB) {
    TBiquadExt r;
    InitBiquad(r);
    r.FilterType = static_cast<std::uint8_t>(type);
    r.Freq = f0;
    r.Q = q;
    r.GainDB = gainDB;
    return r;
}

bool SameRecord(const TBiquadExt& a, const TBiquadExt& b) {
    // Compared field by field because the padding inside and between long double members has no
    // defined content. The equality is exact, so a NaN in any field makes a record differ even
    // from itself.
    return a.A0 == b.A0 && a.A1n == b.A1n && a.A2n == b.A2n && a.B0 == b.B0 && a.B1 == b.B1 && a.B2 == b.B2 &&
           a.GainA == b.GainA && a.Omega0 == b.Omega0 && a.Alpha == b.Alpha && a.Norm == b.Norm &&
           a.Stable == b.Stable && a.Active == b.Active && a.Freq == b.Freq && a.Q == b.Q &&
           a.GainDB == b.GainDB && a.FilterType == b.FilterType;
}

TEST(BiQuads, InitGivesAPassThrough) {
    TBiquadExt r;
    // Stale values go in first, so the checks show that they are overwritten.
    r.A1n = 3;
    r.Stable = r.Active = true;
    r.Freq = 1000;
    InitBiquad(r);
    EXPECT_EQ(r.A0, 1.0L);
    EXPECT_EQ(r.B0, 1.0L);
    EXPECT_EQ(r.Norm, 1.0L);
    EXPECT_EQ(r.A1n, 0.0L);
    EXPECT_EQ(r.GainA, 0.0L);
    EXPECT_FALSE(r.Stable || r.Active);
    EXPECT_EQ(r.Freq, 0.0);
    EXPECT_EQ(r.Q, 0.0);
    EXPECT_EQ(r.GainDB, 1.0);
    EXPECT_EQ(r.FilterType, kBiquadPeaking);
}

TEST(BiQuads, DesignsMatchTheCookbook) {
    struct Case {
        int type;
        double f0, q, gain, fs;
    } cases[] = {
        {4, 1000, 5, 0, 48000},     {4, 60, 30, 0, 96000},         {5, 1000, 1.41, 6, 48000},
        {5, 100, 4, -12, 48000},    {5, 15000, 0.5, 9, 96000},     {5, 30, 10, 15, 192000},
        {6, 200, 0.707, 6, 48000},  {6, 80, 0.5, -10, 96000},      {7, 5000, 0.707, -6, 48000},
        {7, 12000, 0.9, 10, 96000}, {7, 30000, 0.707, -10, 96000},
    };
    // The probes include exact centres and their close neighbours, and end at 23000 Hz to stay
    // below 24000 Hz, half the lowest rate used.
    const double probes[] = {5, 20, 63, 100, 440, 999, 1000, 1001, 3150, 8000, 15999, 20000, 23000};
    for (const Case& c : cases) {
        TBiquadExt r = Section(c.type, c.f0, c.q, c.gain);
        ASSERT_TRUE(DesignBiquadAtRate(r, c.fs)) << c.type << " " << c.f0;
        EXPECT_TRUE(r.Stable && r.Active);
        const Cookbook k = Design(c.type, c.f0, c.q, c.gain, c.fs);
        EXPECT_NEAR(static_cast<double>(r.B0), k.b0, 1e-13 * std::fabs(k.b0) + 1e-15);
        EXPECT_NEAR(static_cast<double>(r.B1), k.b1, 1e-13 * std::fabs(k.b1) + 1e-15);
        EXPECT_NEAR(static_cast<double>(r.B2), k.b2, 1e-13 * std::fabs(k.b2) + 1e-15);
        // The record stores the feedback terms negated, so that the filter recursion adds them.
        EXPECT_NEAR(static_cast<double>(-r.A1n), k.a1, 1e-13);
        EXPECT_NEAR(static_cast<double>(-r.A2n), k.a2, 1e-13);
        EXPECT_EQ(r.A0, 1.0L);

        DataArray freqs(std::begin(probes), std::end(probes));
        // A start value other than zero shows that the response is added to what the array holds;
        // the checks below subtract it again.
        DataArray db(freqs.size(), 1.5);
        ASSERT_TRUE(AddBiquadResponse(r, freqs, db, c.fs));
        for (std::size_t i = 0; i < freqs.size(); ++i) {
            const double want = CookbookDB(k, freqs[i], c.fs);
            if (want < -100.0) { // a notch centre: both are at their numeric floor
                EXPECT_LT(db[i] - 1.5, -100.0);
                continue;
            }
            // The feedback coefficients are compared after rounding to 14 decimals; where the
            // response is steep that rounding shows, so the tolerance grows with the depth.
            EXPECT_NEAR(db[i] - 1.5, want, 1e-6 + 1e-6 * std::fabs(want))
                << c.type << " f0 " << c.f0 << " at " << freqs[i];
            // This function returns a power ratio, not decibels, hence the division by 10: 6 dB
            // corresponds to 3.98.
            EXPECT_NEAR(BiquadResponseAt(r, c.fs, freqs[i]), std::pow(10.0, want / 10.0),
                        1e-6 * std::pow(10.0, want / 10.0));
        }
    }

    // A peaking section without gain is flat.
    TBiquadExt flat = Section(5, 1000, 3, 0);
    ASSERT_TRUE(DesignBiquadAtRate(flat, 48000));
    for (double f : probes) EXPECT_NEAR(BiquadResponseAt(flat, 48000, f), 1.0, 1e-12) << f;
}

TEST(BiQuads, NotchCentreIsDeepButFinite) {
    TBiquadExt notch = Section(4, 1000, 2, 0);
    ASSERT_TRUE(DesignBiquadAtRate(notch, 48000));
    DataArray db{0.0, 0.0};
    ASSERT_TRUE(AddBiquadResponse(notch, {1000.0, 10.0}, db, 48000));
    EXPECT_TRUE(std::isfinite(db[0]));
    EXPECT_LT(db[0], -150.0);
    EXPECT_NEAR(db[1], 0.0, 1e-3);
    const double p = BiquadResponseAt(notch, 48000, 1000);
    EXPECT_TRUE(std::isfinite(p));
    // Rounding near a zero of the response must not push the power below zero, where its logarithm
    // would be NaN. The upper bound of 1e-15 is the same depth as the -150 dB above.
    EXPECT_GE(p, 0.0);
    EXPECT_LT(p, 1e-15);
}

TEST(BiQuads, RefusedDesigns) {
    // Types outside 4..7 leave the record as it was.
    for (int type : {0, 3, 8, 255}) {
        TBiquadExt r = Section(type, 1000, 1, 6);
        // Both flags start as true so that an unknown type is seen to leave them alone. The
        // refusals further down have to clear them instead.
        r.Stable = r.Active = true;
        const TBiquadExt before = r;
        EXPECT_FALSE(DesignBiquadAtRate(r, 48000)) << type;
        EXPECT_TRUE(SameRecord(r, before)) << type;
    }

    // Designs that cannot be computed are refused without producing infinities.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // The last gain overflows by size alone: 1e6 dB means 10 to the power 25000. Exactly half the
    // rate is refused as well as anything above it.
    struct Case {
        const char* what;
        int type;
        double f0, q, gain, fs;
    } cases[] = {
        {"Q 0", 5, 1000, 0, 6, 48000},          {"negative Q", 6, 1000, -1, 6, 48000},
        {"Q NaN", 7, 1000, nan, 6, 48000},      {"Q infinite", 5, 1000, inf, 6, 48000},
        {"frequency 0", 5, 0, 1, 6, 48000},     {"negative frequency", 4, -100, 1, 0, 48000},
        {"Nyquist", 5, 24000, 1, 6, 48000},     {"above Nyquist", 6, 30000, 1, 6, 48000},
        {"frequency NaN", 7, nan, 1, 6, 48000}, {"rate 0", 5, 1000, 1, 6, 0},
        {"rate NaN", 5, 1000, 1, 6, nan},       {"gain infinite", 5, 1000, 1, inf, 48000},
        {"gain NaN", 6, 1000, 1, nan, 48000},   {"gain beyond the number range", 7, 1000, 1, 1e6, 48000},
    };
    for (const Case& c : cases) {
        TBiquadExt r = Section(c.type, c.f0, c.q, c.gain);
        r.Stable = r.Active = true;
        EXPECT_FALSE(DesignBiquadAtRate(r, c.fs)) << c.what;
        EXPECT_FALSE(r.Stable || r.Active) << c.what;
        for (long double v : {r.A0, r.A1n, r.A2n, r.B0, r.B1, r.B2, r.Norm})
            EXPECT_TRUE(std::isfinite(v)) << c.what;
        DataArray db{0.0};
        EXPECT_FALSE(AddBiquadResponse(r, {100.0}, db, 48000)) << c.what;
        EXPECT_EQ(db[0], 0.0);
    }

    // A Q so high that the poles reach the unit circle: unstable, and skipped by the summed response.
    TBiquadExt sharp = Section(5, 1000, 1e16, 6);
    // Here alpha is about 6.5e-18, so the last feedback coefficient differs from 1 by far less
    // than the 14 decimals that the stability test keeps.
    EXPECT_FALSE(DesignBiquadAtRate(sharp, 48000));
    EXPECT_FALSE(sharp.Stable || sharp.Active);
    DataArray db{2.0};
    EXPECT_FALSE(AddBiquadResponse(sharp, {100.0}, db, 48000));
    EXPECT_EQ(db[0], 2.0);
}

TEST(BiQuads, StabilityLooksAtBothPoles) {
    // z^2 - 1.5z + 0.4 has the roots 1.153 and 0.347: the larger one is outside.
    EXPECT_FALSE(BiquadIsStable(-1.5L, 0.4L));
    EXPECT_FALSE(BiquadIsStable(1.5L, 0.4L));
    // Complex roots this time: their magnitude is the square root of 0.4, about 0.632.
    EXPECT_TRUE(BiquadIsStable(-1.2L, 0.4L));
    EXPECT_FALSE(BiquadIsStable(0.0L, 1.0L));               // on the unit circle
    EXPECT_FALSE(BiquadIsStable(-2.0L, 1.0L));              // double root at 1
    EXPECT_FALSE(BiquadIsStable(0.0L, 0.999999999999999L)); // 1 after rounding to 14 decimals

    // Against the roots themselves over a grid of coefficients.
    std::mt19937 rng(7);
    // The ranges reach past the stable region, where |a1| < 2 and |a2| < 1, so both answers occur.
    std::uniform_real_distribution<double> g(-2.5, 2.5), h(-1.5, 1.5);
    for (int i = 0; i < 20000; ++i) {
        const double a1 = g(rng), a2 = h(rng);
        const std::complex<double> d = std::sqrt(std::complex<double>(a1 * a1 - 4 * a2, 0.0));
        const double r1 = std::abs((-a1 + d) / 2.0), r2 = std::abs((-a1 - d) / 2.0);
        const double worst = std::max(r1, r2);
        // The library rounds the coefficients before it decides, so right at the circle it may
        // differ from the unrounded roots.
        if (std::fabs(worst - 1.0) < 1e-9) continue; // too close to call
        EXPECT_EQ(BiquadIsStable(a1, a2), worst < 1.0) << a1 << " " << a2;
        if (HasFailure()) return;
    }
}

TEST(BiQuads, RateIsTheCallersOrBiquadRate) {
    TBiquadExt at96 = Section(5, 1000, 2, 6), global = Section(5, 1000, 2, 6);
    ASSERT_TRUE(DesignBiquadAtRate(at96, 96000));
    RateConfig rc = MakeRateConfig(48000);
    // Only this field is changed after the configuration is made for 48000, so matching records
    // prove that DesignBiquad takes its rate from here.
    rc.BiquadRate = 96000.0;
    ASSERT_TRUE(DesignBiquad(global, rc));
    EXPECT_TRUE(SameRecord(at96, global));
    DataArray a{0.0};
    ASSERT_TRUE(AddBiquadResponse(global, {1000.0}, a, 96000));
    EXPECT_NEAR(a[0], 6.0, 1e-9); // the peak gain sits at the centre

    // Length mismatch fails; an inactive section adds nothing and succeeds.
    DataArray db{1.0, 2.0};
    EXPECT_FALSE(AddBiquadResponse(global, {100.0}, db, 96000));
    // The section stays stable and is merely switched off, which counts as success. A refused
    // design has both flags false and makes the same call fail.
    global.Active = false;
    EXPECT_TRUE(AddBiquadResponse(global, {100.0, 200.0}, db, 96000));
    EXPECT_EQ(db, DataArray({1.0, 2.0}));
}

TEST(BiQuads, OctaveBandBank) {
    const TBiquadExt b6 = OctaveBandSection(6, 48000);
    // Band 6 is centred on 125 * 2^5 = 4000 Hz, an angle of 30 degrees at 48 kHz, and 1.6 *
    // cos(30°) gives this value. The exact comparison relies on the coefficient being rounded to
    // 15 digits.
    EXPECT_EQ(b6.A1n, 1.3856406460551L);
    EXPECT_EQ(b6.A2n, -0.6L);
    EXPECT_EQ(b6.B0, 0.2L);
    EXPECT_EQ(b6.B1, 0.0L);
    EXPECT_EQ(b6.B2, -0.2L);
    EXPECT_THROW(OctaveBandSection(0, 48000), std::out_of_range);
    EXPECT_THROW(OctaveBandSection(8, 48000), std::out_of_range);

    // Every band peaks at 0 dB on its centre, at either rate.
    for (double fs : {48000.0, 96000.0})
        for (int band = 1; band <= 7; ++band) {
            const TBiquadExt s = OctaveBandSection(band, fs);
            EXPECT_TRUE(s.Stable);
            EXPECT_NEAR(BiquadResponseAt(s, fs, 125.0 * std::ldexp(1.0, band - 1)), 1.0, 1e-9)
                << band << " " << fs;
        }

    // The filter runs at the given rate: a 4 kHz tone passes band 6 at full level at 96 kHz too,
    // and it starts at rest: a pulse gives the section's own impulse response from its first sample
    // (nothing assumed before it), and a step dies away because the band passes no constant.
    for (int rate : {48000, 96000}) {
        DataArray tone(static_cast<std::size_t>(rate / 10));
        for (std::size_t n = 0; n < tone.size(); ++n)
            tone[n] = std::sin(2 * kPi * 4000.0 * static_cast<double>(n) / rate);
        ApplyBandFilter(tone, 6, rate);
        double peak = 0.0;
        // Only the second half is searched, after the start-up transient has died away. At 48 kHz
        // the tone has 12 samples per period, so a sample falls right on the crest.
        for (std::size_t n = tone.size() / 2; n < tone.size(); ++n) peak = std::max(peak, std::fabs(tone[n]));
        EXPECT_NEAR(peak, 1.0, 1e-3) << rate;

        const TBiquadExt q = OctaveBandSection(6, rate);
        DataArray pulse(3, 0.0);
        pulse[0] = 1.0;
        ApplyBandFilter(pulse, 6, rate);
        // B1 is zero, so the second output is feedback alone: 1.3856 * 0.2 = 0.2771 at 48 kHz. The
        // third is then -0.2 + 0.384 - 0.12 = 0.064.
        const long double y1 = q.A1n * q.B0;
        EXPECT_DOUBLE_EQ(pulse[0], static_cast<double>(q.B0)) << rate;
        EXPECT_DOUBLE_EQ(pulse[1], static_cast<double>(y1)) << rate;
        EXPECT_DOUBLE_EQ(pulse[2], static_cast<double>(q.B2 + q.A1n * y1 + q.A2n * q.B0)) << rate;

        DataArray step(rate / 10, 0.75);
        ApplyBandFilter(step, 6, rate);
        EXPECT_DOUBLE_EQ(step[0], static_cast<double>(q.B0 * 0.75L)) << rate;
        EXPECT_LT(std::fabs(step.back()), 1e-12) << rate;
    }
    DataArray empty;
    ApplyBandFilter(empty, 3, 48000);
    EXPECT_TRUE(empty.empty());
    // The band number is checked even when there are no samples to filter.
    EXPECT_THROW(ApplyBandFilter(empty, 8, 48000), std::out_of_range);
}

TEST(BiQuads, RoundTo15Digits) {
    EXPECT_EQ(RoundTo15Digits(1.3856406460551018L), 1.3856406460551L);
    // Below 1 the limit is 14 decimals, not 15 significant digits, so this value keeps 14 digits.
    // The larger 12345.678901234567 keeps 15 digits, which is 10 decimals, and 4e-15 disappears
    // entirely.
    EXPECT_EQ(RoundTo15Digits(0.123456789012345678L), 0.12345678901235L);
    EXPECT_EQ(RoundTo15Digits(-0.6L), -0.6L);
    EXPECT_EQ(RoundTo15Digits(12345.678901234567L), 12345.6789012346L);
    EXPECT_EQ(RoundTo15Digits(0.000000000000004L), 0.0L);
    EXPECT_EQ(RoundTo15Digits(std::numeric_limits<long double>::infinity()),
              std::numeric_limits<long double>::infinity());
}

} // namespace
} // namespace kel
