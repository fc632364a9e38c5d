#include "engine/analysis/ModeDisplay.h"

#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/RateConfig.h"

#include <memory>

namespace kel {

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
void MakeSmoothingGrid(double v) {
    MakeOctaveBands(20000.0 * CurrentRate()->RateFactor, 5.0, v / 8.0);
}

} // namespace

void PrepareModeDisplay() {
    const int mode = Analysis().PrepMode.load();
    const double v = Analysis().WorkerSmoothOctaves.load();
    double prepared = v;
    switch (mode) {
    case 2:
        if (v < 0.5) {
            MakeSmoothingGrid(v);
        } else {
            if (!LogFreqs800.load()) MakeERBAxis();
            if (auto erb = LogFreqs800.load()) OctaveFreqs.store(std::make_shared<const DataArray>(*erb));
        }
        DesignFirstOrderFilter(v);
        break;
    case 0:
        MakeSmoothingGrid(v);
        DesignFirstOrderFilter(v);
        Analysis().SpectrumBandFactor.store(SmoothingBandFactor(v));
        break;
    case 3: {
        MakeSmoothingGrid(v);
        DesignFirstOrderFilter(v);
        const auto grid = OctaveFreqs.load();
        const std::size_t n = grid ? grid->size() : 0;
        SmoothKernels.store(
            std::make_shared<const TDAArray>(6 * CurrentRate()->RateFactor, DataArray(n, 0.0)));
        break;
    }
    case 5:
        MakeOctaveBands(510.0, 4.8, 1.0 / 96.0);
        prepared = 1.0 / 12.0;
        DesignFirstOrderFilter(prepared);
        break;
    default:
        Analysis().PreparedSmoothOctaves.store(prepared);
        return;
    }
    Analysis().PreparedSmoothOctaves.store(prepared);
}

} // namespace kel
