#include "views3d/Csd.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/FFT.h"
#include "dsp/FirstOrderFilter.h"
#include "dsp/FreqAxis.h"
#include "dsp/Rounding.h"
#include "dsp/TimeWindows.h"

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

int Round(double x) {
    return static_cast<int>(RoundHalfEven(x));
}

bool AllFinite(const DataArray& a) {
    return std::all_of(a.begin(), a.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

CsdGeometry CsdGeometryFor(const WaterfallSettings& S, int IRLength) {
    const double rate = S.Rate->SampleRate;
    CsdGeometry g;
    g.Offset = Round(rate / 1000.0);
    const int w = Round(rate * S.WindowRight / 1000.0);
    g.End = std::min(std::max(g.Offset + w, w + 41), IRLength - 1);
    g.Start = g.Offset - 5 * S.Rate->RateFactor;
    // Clamped: a long window would otherwise read past the response.
    g.Last = std::min(g.End + 2 * g.Start, IRLength - 1);
    g.Span = std::min(Round(rate * S.TimeSpan), g.End);
    g.Step = std::max(1.0, rate * S.TimeSpan / 39.0);
    return g;
}

WaterfallResultPtr computeCsd(const DataArray& IR, const WaterfallSettings& S) {
    if (!S.Rate) return nullptr;
    const RateConfig& rc = *S.Rate;
    if (IR.size() != static_cast<std::size_t>(rc.BlockLength) || !AllFinite(IR)) return nullptr;
    if (!(S.CSDSmoothing > 0.0 && S.CSDSmoothing <= 1.0) || !(S.TimeSpan > 0.0 && S.TimeSpan <= 10.0) ||
        !(S.WindowRight >= 0.0 && S.WindowRight < 1e6))
        return nullptr;

    // Axis and smoother of our own: the live views' grid stays as it is.
    DisplayGrid grid;
    if (!BuildOctaveBands(grid, 40000.0, 12.0, S.CSDSmoothing / 8.0)) return nullptr;
    DesignGridSmoother(grid, S.CSDSmoothing);
    const AxisMapContext ctx = AxisMapContextOf(grid, rc);

    auto R = std::make_shared<WaterfallResult>();
    R->Type = kWaterfallCsd;
    R->Settings = S;
    R->Freqs = *grid.OctaveFreqs;
    const DataArray& freqs = R->Freqs;
    const std::size_t nf = freqs.size();

    const double rate = rc.SampleRate;
    const CsdGeometry g = CsdGeometryFor(S, static_cast<int>(IR.size()));
    const bool eq = S.EQFlat;
    DataArray reference(eq ? nf : 0, 0.0);
    DataArray re, im, power, onAxis(nf), smooth;
    double firstMax = kUnresolvedDB;

    for (int k = 0;; ++k) {
        const int s = k == 0 ? g.Start : Round(k * g.Step + g.Start);
        if (s >= g.Span + g.Start) break;
        const int n = g.Last - s + 1;
        if (s < 0 || n < 4) break;

        re.assign(IR.begin() + s, IR.begin() + g.Last + 1);
        // The first half is kept and the second half falls (the same call for the first slice and the
        // later ones: the window always keeps the first half flat).
        ApplyTimeWindow(re, 0, n - 1, 5, true);

        const double fLow = 3.0 / (n / rate);
        const std::size_t i0 =
            static_cast<std::size_t>(std::lower_bound(freqs.begin(), freqs.end(), fLow) - freqs.begin());

        long long N = NextPowerOf2(3LL * n);
        N = std::max<long long>(std::min<long long>(N, rc.BlockLength), 4096LL * rc.RateFactor);
        re.resize(static_cast<std::size_t>(N), 0.0);
        if (!FFTRealAnySize(re, im, rc)) return nullptr;
        power.resize(static_cast<std::size_t>(N / 2 + 1));
        for (std::size_t i = 0; i < power.size(); ++i) power[i] = re[i] * re[i] + im[i] * im[i];

        SpectrumToAxisWF(power, onAxis, freqs, ctx);
        // Axis points above the Nyquist frequency hold no bin: they stay unresolved and out of the
        // smoothing, which would otherwise spread the empty mark over the whole slice.
        std::size_t filled = nf;
        while (filled > 0 && onAxis[filled - 1] == EmptyAxisValue) --filled;
        smooth.assign(onAxis.begin(), onAxis.begin() + static_cast<std::ptrdiff_t>(filled));
        ApplyFirstOrderFilter(smooth, grid);

        R->SliceTimes.push_back(k * g.Step / rate);
        DataArray levels(nf, kUnresolvedDB);
        for (std::size_t j = i0; j < filled; ++j) levels[j] = PowerToDB(smooth[j]);

        if (k == 0) {
            for (std::size_t j = i0; j < filled; ++j) firstMax = std::max(firstMax, levels[j]);
            if (eq)
                for (std::size_t j = i0; j < filled; ++j) reference[j] = levels[j];
        } else if (eq) {
            for (std::size_t j = i0; j < filled; ++j) reference[j] = std::max(reference[j], levels[j]);
        }
        R->CSDSlices.push_back(std::move(levels));
    }

    if (eq) {
        // Each frequency peaks at 0 dB; unresolved points keep their mark.
        for (DataArray& slice : R->CSDSlices)
            for (std::size_t j = 0; j < nf; ++j)
                if (slice[j] != kUnresolvedDB) slice[j] -= reference[j];
        R->LevelOffset = 0.0;
    } else {
        R->LevelOffset = -firstMax;
    }
    R->FreqCount = static_cast<int>(nf);
    R->SliceCount = static_cast<int>(R->CSDSlices.size());
    return R;
}

} // namespace kel
