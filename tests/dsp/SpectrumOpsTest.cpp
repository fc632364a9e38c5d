#include "dsp/SpectrumOps.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace kel {
namespace {

using test::Noise;

struct Spectra {
    DataArray xRe, xIm, hRe, hIm;
    explicit Spectra(int n) : xRe(Noise(n, 1)), xIm(Noise(n, 2)), hRe(Noise(n, 3)), hIm(Noise(n, 4)) {}
    // The product of bin k, times the weight.
    std::pair<double, double> Product(int k, double weight) const {
        const long double a = xRe[k], b = xIm[k], c = hRe[k], d = hIm[k];
        return {static_cast<double>(a * c - b * d) * weight, static_cast<double>(a * d + b * c) * weight};
    }
};

// Expected weight per bin for N = 64 (half = 32), checked with the conjugate-symmetric upper half.
void ExpectMultiplied(int lowBins, int limit, const std::function<double(int)>& weight) {
    const int n = 64, half = 32;
    Spectra s(n);
    const Spectra orig = s;
    ASSERT_TRUE(ComplexMultiplySpectra(s.xRe, s.xIm, s.hRe, s.hIm, lowBins, limit));
    EXPECT_EQ(s.xRe[0], 0.0);
    EXPECT_EQ(s.xIm[0], 0.0);
    for (int k = 1; k <= half; ++k) {
        const auto [re, im] = orig.Product(k, weight(k));
        EXPECT_EQ(s.xRe[k], re) << "bin " << k << " lowBins " << lowBins << " limit " << limit;
        if (k < half) {
            EXPECT_EQ(s.xIm[k], im) << "bin " << k;
        }
        ASSERT_TRUE(std::isfinite(s.xRe[k]) && std::isfinite(s.xIm[k]));
    }
    EXPECT_EQ(s.xIm[half], 0.0);
    for (int m = half + 1; m < n; ++m) {
        EXPECT_EQ(s.xRe[m], s.xRe[n - m]);
        EXPECT_EQ(s.xIm[m], -s.xIm[n - m]);
    }
}

TEST(SpectrumOps, ComplexMultiplyWithTaperedEdges) {
    // Fade-in over 4 bins, pass band to 10, fade-out to 0 at 30, zeros above.
    ExpectMultiplied(4, 10, [](int k) {
        if (k < 4) return k / 4.0;
        if (k <= 10) return 1.0;
        if (k <= 30) return (30.0 - k) / 19.0;
        return 0.0;
    });
    // LowBins 0 fades only bin 0, which is cleared anyway.
    ExpectMultiplied(0, 10, [](int k) { return k <= 10 ? 1.0 : (k <= 30 ? (30.0 - k) / 19.0 : 0.0); });
    // A fade-out of a single bin (E = L + 1) gives zeros there instead of 0/0.
    ExpectMultiplied(2, 31, [](int k) { return k < 2 ? k / 2.0 : (k <= 31 ? 1.0 : 0.0); });
    // More fade-in bins than pass band: the fade-in stops at L + 1 and no bin is multiplied twice.
    ExpectMultiplied(20, 10, [](int k) {
        if (k < 11) return k / 11.0;
        if (k <= 30) return (30.0 - k) / 19.0;
        return 0.0;
    });
    // LowBins beyond the spectrum and a limit of 0.
    ExpectMultiplied(500, 500, [](int k) { return k < 32 ? k / 32.0 : 1.0; });
    ExpectMultiplied(3, 0, [](int) { return 0.0; });

    // Mismatched lengths change nothing.
    Spectra s(64);
    const Spectra orig = s;
    s.xIm.resize(10);
    EXPECT_FALSE(ComplexMultiplySpectra(s.xRe, s.xIm, s.hRe, s.hIm, 2, 10));
    EXPECT_EQ(s.xRe, orig.xRe);
    DataArray shortH(5, 1.0);
    s.xIm = orig.xIm;
    EXPECT_FALSE(ComplexMultiplySpectra(s.xRe, s.xIm, shortH, shortH, 2, 10));
    EXPECT_EQ(s.xIm, orig.xIm);
}

TEST(SpectrumOps, PolarConversions) {
    DataArray a{0.0, -1.0, 3.0}, b{1.0, 0.0, -4.0};
    ComplexToPolar(a, b, 0);
    EXPECT_EQ(a, DataArray({1.0, 1.0, 5.0}));
    EXPECT_DOUBLE_EQ(b[0], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(b[1], std::numbers::pi);
    EXPECT_DOUBLE_EQ(b[2], std::atan2(-4.0, 3.0));

    DataArray c{3.0, 4.0}, d{4.0, 3.0};
    ComplexToPolar(c, d, 1); // only the first bin
    EXPECT_EQ(c[1], 4.0);
    EXPECT_THROW(ComplexToPolar(c, d, 3), std::out_of_range);

    DataArray db{0.0, 20.0, -6.0}, ph{90.0, 180.0, 0.0};
    PolarDBToComplex(db, ph, 0);
    EXPECT_NEAR(db[0], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(ph[0], 1.0);
    EXPECT_DOUBLE_EQ(db[1], -10.0);
    EXPECT_NEAR(ph[1], 0.0, 1e-14);
    EXPECT_NEAR(db[2], std::pow(10.0, -6.0 / 20), 1e-12);
    DataArray shortPh{0.0};
    EXPECT_THROW(PolarDBToComplex(db, shortPh, 2), std::out_of_range);
}

TEST(SpectrumOps, CurveValueAtOnRegularAxes) {
    const DataArray linF{0.0, 10.0, 20.0, 30.0}, linV{1.0, 2.0, 3.0, 4.0};
    EXPECT_DOUBLE_EQ(CurveValueAt(15.0, linF, linV), 2.5);
    EXPECT_DOUBLE_EQ(CurveValueAt(20.0, linF, linV), 3.0);
    EXPECT_DOUBLE_EQ(CurveValueAt(-5.0, linF, linV), 0.5);  // extrapolates below the first point
    EXPECT_DOUBLE_EQ(CurveValueAt(100.0, linF, linV), 4.0); // holds above the last point

    const DataArray geoF{10.0, 100.0, 1000.0}, geoV{0.0, 1.0, 2.0};
    EXPECT_NEAR(CurveValueAt(std::sqrt(1000.0), geoF, geoV), 0.5, 1e-12);
    EXPECT_NEAR(CurveValueAt(300.0, geoF, geoV), 1.0 + std::log10(3.0), 1e-12);
    EXPECT_NEAR(CurveValueAt(1.0, geoF, geoV), -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(CurveValueAt(1e5, geoF, geoV), 2.0);

    // Degenerate input gives a defined value instead of a crash or NaN.
    EXPECT_EQ(CurveValueAt(0.0, geoF, geoV), 0.0);
    EXPECT_EQ(CurveValueAt(-3.0, geoF, geoV), 0.0);
    EXPECT_EQ(CurveValueAt(50.0, DataArray{10.0}, DataArray{7.0}), 7.0);
    EXPECT_EQ(CurveValueAt(50.0, DataArray{10.0, 20.0, 10.0}, DataArray{7.0, 8.0, 9.0}), 7.0);
    EXPECT_EQ(CurveValueAt(50.0, DataArray{0.0, 0.0}, DataArray{7.0, 8.0}), 7.0);
    EXPECT_EQ(CurveValueAt(50.0, DataArray{}, DataArray{}), 0.0);
    (void)CurveValueAt(NAN, linF, linV); // NaN picks index 0, never an index outside the axis
}

} // namespace
} // namespace kel
