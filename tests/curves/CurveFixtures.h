#pragma once
// Small curves and an in-memory file system for the overlay model's tests.

#include "curves/AddedCurveStore.h"
#include "curves/CurvePoints.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kel::testing {

inline constexpr std::array<std::int32_t, 10> TestPalette{0x000000, 0x4040BF, 0x0000FF, 0x03ADF5, 0x00EAEA,
                                                          0x7FBF00, 0xFF0000, 0xBF00BF, 0x7F7F7F, 0xFFFFFF};

// n points from lo to hi in geometric progression; magnitude and phase from the given functions of f.
inline CurvePoints MakeCurve(int n, double lo, double hi, const std::function<double(double)>& mag,
                             const std::function<double(double)>& phase) {
    CurvePoints c;
    for (int i = 0; i < n; ++i) {
        const double f = n == 1 ? lo : lo * std::pow(hi / lo, static_cast<double>(i) / (n - 1));
        c.Freq.push_back(f);
        c.Mag.push_back(mag(f));
        c.Phase.push_back(phase(f));
    }
    return c;
}

inline CurvePoints FlatCurve(int n, double lo, double hi, double db, double deg = 0.0) {
    return MakeCurve(
        n, lo, hi, [db](double) { return db; }, [deg](double) { return deg; });
}

// A loudspeaker-like curve: 2nd-order roll-off below 80 Hz, a broad bump near 2 kHz, phase of a smooth
// minimum-phase-like shape that stays within a few tens of degrees.
inline CurvePoints SpeakerCurve(int n = 200, double lo = 20.0, double hi = 20000.0) {
    return MakeCurve(
        n, lo, hi,
        [](double f) {
            const double x = f / 80.0;
            return 10.0 * std::log10(x * x * x * x / (1.0 + x * x * x * x)) +
                   3.0 * std::exp(-std::pow(std::log2(f / 2000.0), 2));
        },
        [](double f) { return 60.0 * std::atan(80.0 / f) - 20.0 * std::log2(f / 1000.0) / 10.0; });
}

// Curve files held in memory: the store's loader reads from here, a test deletes to make a file vanish.
struct MemoryFiles {
    std::shared_ptr<std::map<std::string, CurvePoints>> Files =
        std::make_shared<std::map<std::string, CurvePoints>>();

    CurveLoader Loader() const {
        auto files = Files;
        return [files](const std::string& path, std::string& why) -> std::optional<CurvePoints> {
            auto it = files->find(path);
            if (it == files->end()) {
                why = "no such file";
                return std::nullopt;
            }
            return it->second;
        };
    }
    void Put(const std::string& path, CurvePoints c) { (*Files)[path] = std::move(c); }
    void Erase(const std::string& path) { Files->erase(path); }
};

// A store with a palette index the test can watch.
struct StoreRig {
    int PaletteIndex = 5;
    MemoryFiles Files;
    AddedCurveStore Store{TestPalette, [this] { PaletteIndex = 0; }};

    StoreRig() { Store.Loader = Files.Loader(); }
    StoreRig(const StoreRig&) = delete; // the palette hook points into this object
    StoreRig& operator=(const StoreRig&) = delete;

    int Add(const std::string& path, CurvePoints c, std::int32_t colour = 0x0000FF) {
        Files.Put(path, c);
        const int s = Store.AddCurve(path, std::move(c), colour);
        if (s >= 0) Store.RecalcAddedCurves(s);
        return s;
    }
};

} // namespace kel::testing
