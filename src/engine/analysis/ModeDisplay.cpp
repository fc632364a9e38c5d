/*
 * Builds the frequency grid and matching smoother for the current PrepMode and smoothing width.
 * PrepareModeDisplay reads both from the shared analysis state, changes the grid inside one
 * UpdateGrid call per mode, and then records the width it prepared. In each of these calls the
 * axis is set before DesignGridSmoother runs on it.
 */
#include "engine/analysis/ModeDisplay.h"

#include "dsp/DisplayGrid.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"

#include <memory>

namespace kel {

// A step table with exclusive upper bounds: v = 1/12 falls below 0.1 and gives 37.1322 * 0.9547,
// about 35.45, while 0.5 and wider keep the initial 125.82.
double SmoothingBandFactor(double v) {
    double c = 125.82;
    if (v < 0.01)
        c = 6.4528;
    else if (v < 0.02)
        c = 13.3276;
    else if (v < 0.04)
        c = 18.6102;
    else if (v < 1.0 / 15.0)
        c = 26.2876;
    else if (v < 0.1)
        c = 37.1322;
    else if (v < 0.2)
        c = 53.058;
    else if (v < 0.5)
        c = 74.9464;
    return c * 0.9547;
}

namespace {

// The fractional-octave grid at 1/8 of the smoothing width, up to 20 kHz (40 kHz at 96000 Hz).
void BuildSmoothingGrid(DisplayGrid& g, double v, const RateConfig& rc) {
    // A third-octave width gives a spacing of 1/24 octave, so the smoother has several points
    // within its width.
    BuildOctaveBands(g, 20000.0 * rc.RateFactor, 5.0, v / 8.0);
}

} // namespace

void PrepareModeDisplay() {
    const int mode = Analysis().PrepMode.load();
    const double v = Analysis().WorkerSmoothOctaves.load();
    const RateSnapshot rc = CurrentRate();
    double prepared = v;
    // Each preparation publishes its grid and the smoother designed for it as one record.
    switch (mode) {
    case 2:
        UpdateGrid([&](DisplayGrid& g) {
            if (v < 0.5) {
                BuildSmoothingGrid(g, v, *rc);
            } else {
                // An ERB axis already present in the grid is reused, not built again.
                if (!g.LogFreqs800) BuildERBAxis(g, *rc);
                g.OctaveFreqs = g.LogFreqs800; // both immutable: the grid is the ERB axis itself
            }
            DesignGridSmoother(g, v);
        });
        break;
    case 0:
        UpdateGrid([&](DisplayGrid& g) {
            BuildSmoothingGrid(g, v, *rc);
            DesignGridSmoother(g, v);
        });
        Analysis().SpectrumBandFactor.store(SmoothingBandFactor(v));
        break;
    case 3:
        UpdateGrid([&](DisplayGrid& g) {
            BuildSmoothingGrid(g, v, *rc);
            DesignGridSmoother(g, v);
            const std::size_t n = g.OctaveFreqs ? g.OctaveFreqs->size() : 0;
            // Each kernel row gets the length of the new grid, so the rows have to be made again
            // whenever the axis changes; they start as zeros.
            g.SmoothKernels = std::make_shared<const TDAArray>(6 * rc->RateFactor, DataArray(n, 0.0));
        });
        break;
    case 5:
        // This mode ignores the requested width, and the fixed one is what gets recorded below.
        prepared = 1.0 / 12.0;
        UpdateGrid([&](DisplayGrid& g) {
            BuildOctaveBands(g, 510.0, 4.8, 1.0 / 96.0);
            DesignGridSmoother(g, prepared);
        });
        break;
    default:
        Analysis().PreparedSmoothOctaves.store(prepared);
        return;
    }
    // Stored after the grid is published, because FrequencyResponsePass skips preparation when
    // this width matches its own and then draws on the current grid.
    Analysis().PreparedSmoothOctaves.store(prepared);
}

} // namespace kel
