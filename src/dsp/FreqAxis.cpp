/*
 * Builds logarithmic, fractional-octave and linear frequency axes, and maps FFT spectra onto such
 * axes by summing and averaging bins. Octave grids are computed completely before they reach a
 * DisplayGrid, so a rejected request changes nothing. The three public mappings share one routine
 * and differ by a variant that selects the lower band edge, the floor and the tone scaling. That
 * routine fills bands from low to high, lets empty points borrow from the next filled one, and
 * then replaces the coarse low end with a spline. Grid, rate and edge ratio come from a context
 * taken beforehand.
 */
#include "dsp/FreqAxis.h"

#include "dsp/DataMath.h"
#include "dsp/DisplayGrid.h"
#include "dsp/RateConfig.h"
#include "dsp/Spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kel {
namespace {

bool ValidLimits(double FLow, double FHigh) {
    return std::isfinite(FLow) && std::isfinite(FHigh) && FLow > 0.0 && FLow < FHigh;
}

// Builds a top-anchored fractional-octave grid into Axis; false (Axis untouched) when the limits are bad
// or the grid would be too large.
bool BuildOctaveGrid(DataArray& Axis, double FHigh, double FLow, double ratio, double root) {
    if (!ValidLimits(FLow, FHigh) || !std::isfinite(ratio) || !(ratio > 1.0)) return false;
    // Estimates the point count before any looping: 20 Hz to 20000 Hz at 1/24 octave gives 239.2 +
    // 2 = 241.2, and the loop arrives at 241. The negated test also rejects NaN and infinity.
    const double expected = std::log(FHigh / FLow) / std::log(ratio) + 2.0;
    if (!(expected < MaxGridPoints)) return false;

    const double step = 1.0 / ratio;
    const double bottom = FLow / root;
    double v = FHigh / root;
    std::size_t n = 1;
    // Counts with the same multiplications that fill the grid below, so the array size fits
    // exactly. With FHigh = 8, FLow = 1.5 and ratio 2 the points are 5.657, 2.828, 1.414 and
    // 0.707, the last being the first at or below 1.061.
    while (v > bottom) {
        v = v * step;
        ++n;
        if (n > static_cast<std::size_t>(MaxGridPoints)) return false;
    }
    DataArray grid(n);
    grid[n - 1] = FHigh / root;
    for (std::size_t i = n - 1; i > 0; --i) grid[i - 1] = grid[i] * step;
    Axis = std::move(grid);
    return true;
}

// Sum of Spectrum[lo..hi], each band summed on its own: a running sum that subtracts the bins leaving
// the band loses the small bands of a spectrum with a wide dynamic range.
double BandSum(const DataArray& Spectrum, std::int64_t lo, std::int64_t hi) {
    long double s = 0.0L;
    for (std::int64_t i = lo; i <= hi; ++i) s += Spectrum[static_cast<std::size_t>(i)];
    return static_cast<double>(s);
}

// Bin spacing in Hz, taking the spectrum as half a transform: 4096 bins at 48000 Hz give 48000 /
// 8192 = 5.859 Hz.
double SpectrumBinWidth(const AxisMapContext& Ctx, std::size_t length) {
    return Ctx.SampleRateF / (2.0 * static_cast<double>(NearestPowerOf2(static_cast<double>(length))));
}

struct BandEdges {
    std::int64_t lo;
    std::int64_t hi;
    bool empty;
};

// Bins lo..hi of the band of axis frequency f (lowerPlusOne: the lower edge bin is excluded).
BandEdges BandOf(double f, double w, double ratio, std::size_t length, bool lowerPlusOne) {
    // For f = 1000, ratio 1.0595 and w = 5.859 the edges fall at 161.09 and 180.8, so the band is
    // bins 161..180, or 162..180 with lowerPlusOne. At f = 10 the latter gives 2..1, an empty
    // band.
    double lo = std::trunc(f * (1.0 / ratio) / w) + (lowerPlusOne ? 1.0 : 0.0);
    double hi = std::trunc(f * ratio / w);
    // Bin 0 (DC) is kept out of every band. Limits stay in double until they are known to lie
    // inside the spectrum, because converting an out-of-range double to an integer is undefined.
    if (!(lo >= 1.0)) lo = 1.0;
    const double last = static_cast<double>(length) - 1.0;
    if (hi > last) hi = last;
    if (!(hi >= lo) || !(hi >= 1.0)) return {0, -1, true};
    return {static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi), false};
}

// WF leaves out the lower edge bin and applies the floor; Display keeps that bin, applies the
// floor and can scale for tones; Raw keeps the bin and has no floor.
enum class Variant { WF, Display, Raw };

void MapSpectrum(const DataArray& Spectrum, DataArray& Out, const DataArray& Axis, const AxisMapContext& Ctx,
                 Variant variant) {
    const std::size_t n = Axis.size();
    if (Out.size() < n) throw std::out_of_range("spectrum mapping: output shorter than the axis");
    if (n == 0) return;

    const bool lowerPlusOne = variant == Variant::WF;
    const bool floor = variant != Variant::Raw;
    const std::size_t length = Spectrum.size();
    const double w = SpectrumBinWidth(Ctx, length);
    // Bins behind each output value; zero marks a point that is still empty. Dividing waits until
    // the end because the tone branch needs the undivided sums.
    std::vector<std::int64_t> count(n, 0);

    std::int64_t prevLo = -1;
    std::int64_t prevHi = -1;
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const BandEdges band = BandOf(Axis[j], w, Ctx.BandEdgeRatio, length, lowerPlusOne);
        if (band.empty) {
            Out[j] = EmptyAxisValue;
            continue;
        }
        count[j] = band.hi - band.lo + 1;
        // Neighbouring points on a dense axis often share the same bins, so the sum is reused. The
        // initial -1 cannot match a real band, whose lo is at least 1.
        if (band.lo != prevLo || band.hi != prevHi) sum = BandSum(Spectrum, band.lo, band.hi);
        prevLo = band.lo;
        prevHi = band.hi;
        // The floor acts on the sum, before the division: a silent band of ten bins ends at 1e-21.
        Out[j] = floor ? std::max(sum, 1e-20) : sum;
        // Empty points below take this point's value. They are known by their zero count: a value test
        // would also catch real band sums (a band of unwrapped phase in degrees easily sums below the
        // empty mark).
        for (std::size_t k = j; k > 0 && count[k - 1] == 0; --k) {
            Out[k - 1] = Out[k];
            // The count is copied along so the borrowed sum is divided alike: a sum of 6 over 2
            // bins gives a mean of 3 at the filled point and at the empty ones below it.
            count[k - 1] = count[k];
        }
    }

    if (variant == Variant::Display && Ctx.ShowsTones) {
        const double bins = BandBinCount(Spectrum, Ctx);
        if (bins > 0.0) {
            // One factor for all points keeps a single tone at the same height wherever it lies,
            // while a mean would lower it as bands widen. With no reference bins the totals stay
            // undivided.
            const double factor = 1.0 / bins;
            for (std::size_t j = 0; j < n; ++j)
                if (count[j] > 0) Out[j] = Out[j] * factor;
        }
        return;
    }

    // Below the first band of five bins a band mean is too coarse: those points come from the spline
    // through the low bins.
    std::size_t first = n;
    for (std::size_t j = 0; j < n; ++j)
        if (count[j] >= 5) {
            first = j;
            break;
        }
    std::size_t meanFrom = 0;
    if (first < n) {
        // The point just below the first wide band remains a mean; the spline covers indices 0 to
        // first - 2. If no band has five bins, first equals n and all filled points are means.
        meanFrom = first > 0 ? first - 1 : 0;
        // Finds the smallest m with m·w at or above Axis[first]; the two loops correct rounding in
        // the division. For 100 Hz and w = 5.859, m is 18 and the spline gets the 17 bins from 0
        // to 93.75 Hz.
        double m = std::ceil(Axis[first] / w);
        while (m > 0.0 && (m - 1.0) * w >= Axis[first]) m -= 1.0;
        while (m * w < Axis[first]) m += 1.0;
        const double lowBins = std::min(m - 1.0, static_cast<double>(length));
        if (first >= 2 && lowBins >= 1.0) {
            const std::size_t bins = static_cast<std::size_t>(lowBins);
            DataArray x(bins);
            DataArray y(Spectrum.begin(), Spectrum.begin() + static_cast<std::ptrdiff_t>(bins));
            for (std::size_t i = 0; i < bins; ++i) x[i] = static_cast<double>(i) * w;
            const DataArray newX(Axis.begin(), Axis.begin() + static_cast<std::ptrdiff_t>(first - 1));
            DataArray newY;
            SplineOnLogAxis(x, y, newX, newY);
            // Spline values are already per bin, so they replace the sums and skip the division
            // below.
            for (std::size_t j = 0; j + 1 < first; ++j) Out[j] = newY[j];
        }
    }
    for (std::size_t j = meanFrom; j < n; ++j)
        if (count[j] > 0) Out[j] = Out[j] / static_cast<double>(count[j]);
}

// A fractional-octave grid and its step ratios, built before anything is published.
struct OctaveGrid {
    SharedArray freqs;
    double ratio = 0.0;
    double root = 0.0;
};

std::optional<OctaveGrid> OctaveGridFor(double FHigh, double FLow, double Fraction) {
    if (std::isnan(Fraction)) return std::nullopt;
    const double fraction = Fraction <= 0.0 ? 1.0 / 24.0 : Fraction;
    const double ratio = std::pow(2.0, fraction);
    const double root = std::sqrt(ratio);
    DataArray grid;
    if (!BuildOctaveGrid(grid, FHigh, FLow, ratio, root)) return std::nullopt;
    return OctaveGrid{std::make_shared<const DataArray>(std::move(grid)), ratio, root};
}

void SetGrid(DisplayGrid& G, const OctaveGrid& Grid, double Fraction) {
    G.GridStepRatio = Grid.ratio;
    G.GridStepRoot = Grid.root;
    // The pointer is swapped and the old array is not modified, so a context that still holds the
    // previous grid can go on reading it.
    G.OctaveFreqs = Grid.freqs;
    if (Fraction > 0.0) G.GridOctaveFraction = Fraction;
}

const DataArray& GridOf(const AxisMapContext& Ctx) {
    // Static, so the returned reference stays valid when the context has no grid; the mapping then
    // sees zero points and returns at once.
    static const DataArray empty;
    return Ctx.Grid ? *Ctx.Grid : empty;
}

} // namespace

bool MakeLogAxis(int N, DataArray& Axis, double FLow, double FHigh) {
    if (N < 2 || !ValidLimits(FLow, FHigh)) return false;
    const double r = std::exp(std::log(FHigh / FLow) / (N - 1));
    DataArray a(static_cast<std::size_t>(N));
    a[0] = FLow;
    for (int i = 1; i < N - 1; ++i) a[i] = a[i - 1] * r;
    // Assigned directly, since repeated multiplication by r gathers rounding error. For N = 4 from
    // 20 to 20000, r is 10 and the points are 20, 200, 2000 and 20000.
    a[N - 1] = FHigh;
    Axis = std::move(a);
    return true;
}

bool BuildOctaveBands(DisplayGrid& G, double FHigh, double FLow, double Fraction) {
    const std::optional<OctaveGrid> grid = OctaveGridFor(FHigh, FLow, Fraction);
    if (!grid) return false;
    SetGrid(G, *grid, Fraction);
    return true;
}

bool MakeOctaveBands(double FHigh, double FLow, double Fraction) {
    const std::optional<OctaveGrid> grid = OctaveGridFor(FHigh, FLow, Fraction);
    if (!grid) return false;
    UpdateGrid([&](DisplayGrid& g) { SetGrid(g, *grid, Fraction); });
    return true;
}

bool MakeFreqAxis(DataArray& Axis, double FHigh, double FLow, double Fraction, const RateConfig& Rate) {
    if (std::isnan(Fraction)) return false;
    // The linear axis ignores FHigh and FLow; its length depends on RateFactor alone.
    if (Fraction <= 0.0) {
        const int last = 13654 * Rate.RateFactor;
        const double rate = Rate.SampleRate;
        const double block = Rate.BlockLength;
        UpdateRate([last](RateConfig& c) { c.LiveMaxIndex = last; });
        Axis.resize(static_cast<std::size_t>(last) + 1);
        for (int i = 0; i <= last; ++i) Axis[i] = i * rate / block;
        return true;
    }
    const double ratio = std::pow(2.0, Fraction);
    if (!BuildOctaveGrid(Axis, FHigh, FLow, ratio, std::sqrt(ratio))) return false;
    // Published after the axis has been built, so bad limits leave the fraction alone. The stored
    // GridSmoother is not redesigned here; DesignFirstOrderFilter uses the new fraction when it
    // next runs.
    UpdateGrid([Fraction](DisplayGrid& g) { g.GridOctaveFraction = Fraction; });
    return true;
}

AxisMapContext AxisMapContextOf(const DisplayGrid& G, const RateConfig& Rate) {
    AxisMapContext c;
    c.Grid = G.OctaveFreqs;
    c.SampleRateF = Rate.SampleRateF;
    c.BandEdgeRatio = G.BandEdgeRatio;
    return c;
}

void SpectrumToAxisWF(const DataArray& Spectrum, DataArray& Out, const DataArray& Axis,
                      const AxisMapContext& Ctx) {
    MapSpectrum(Spectrum, Out, Axis, Ctx, Variant::WF);
}

void SpectrumToDisplayAxis(const DataArray& Spectrum, DataArray& Out, const AxisMapContext& Ctx) {
    MapSpectrum(Spectrum, Out, GridOf(Ctx), Ctx, Variant::Display);
}

void SpectrumToDisplayAxisRaw(const DataArray& Spectrum, DataArray& Out, const AxisMapContext& Ctx) {
    MapSpectrum(Spectrum, Out, GridOf(Ctx), Ctx, Variant::Raw);
}

double BandBinCount(const DataArray& Spectrum, const AxisMapContext& Ctx) {
    const DataArray& grid = GridOf(Ctx);
    std::size_t i = 1;
    while (i < grid.size() && grid[i] < 999.9) ++i;
    // Zero tells the tone branch that there is no reference band. With a grid point at 1000 Hz and
    // the band 162..180 the count is 19.
    if (i >= grid.size()) return 0.0;
    const BandEdges band =
        BandOf(grid[i], SpectrumBinWidth(Ctx, Spectrum.size()), Ctx.BandEdgeRatio, Spectrum.size(), true);
    return band.empty ? 0.0 : static_cast<double>(band.hi - band.lo + 1);
}

} // namespace kel
