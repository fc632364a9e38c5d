#pragma once
// Curve sources for the polar tests: a plain list of entries, and a piston's directivity.

#include "views3d/PolarModel.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace kel::test {

struct FakeSlot {
    bool used = true;
    double angle = 0.0;
    DataArray freqs, levels;
};

class FakeCurveSource final : public PolarCurveSource {
public:
    std::vector<FakeSlot> entries;
    int SlotCount() const override { return static_cast<int>(entries.size()); }
    bool Used(int s) const override { return entries[static_cast<std::size_t>(s)].used; }
    const DataArray& Freqs(int s) const override { return entries[static_cast<std::size_t>(s)].freqs; }
    const DataArray& Levels(int s) const override { return entries[static_cast<std::size_t>(s)].levels; }
    double Angle(int s) const override { return entries[static_cast<std::size_t>(s)].angle; }

    // A curve on a log axis from f1 to f2 (200 points) with the level Level(f).
    void Add(double angle, const std::function<double(double)>& Level, double f1 = 20.0, double f2 = 40000.0,
             bool used = true) {
        FakeSlot s;
        s.used = used;
        s.angle = angle;
        const int n = 200;
        for (int i = 0; i < n; ++i) {
            const double f = f1 * std::pow(f2 / f1, i / (n - 1.0));
            s.freqs.push_back(f);
            s.levels.push_back(Level(f));
        }
        entries.push_back(std::move(s));
    }
    void AddFlat(double angle, double level, double f1 = 20.0, double f2 = 40000.0) {
        Add(
            angle, [level](double) { return level; }, f1, f2);
    }
};

// A rigid piston of radius 5 cm in a baffle: 20 log10 |2 J1(x) / x|, x = k a sin(angle), floored at -80 dB.
inline double PistonLevel(double freq, double angleDeg) {
    const double x =
        2.0 * std::numbers::pi * freq / 343.0 * 0.05 * std::sin(angleDeg * std::numbers::pi / 180.0);
    const double d = std::fabs(x) < 1e-9 ? 1.0 : 2.0 * std::cyl_bessel_j(1.0, std::fabs(x)) / std::fabs(x);
    return std::max(20.0 * std::log10(std::max(std::fabs(d), 1e-12)), -80.0);
}

} // namespace kel::test
