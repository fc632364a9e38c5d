#include "dsp/FFT.h"

#include "dsp/RateConfig.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace kel {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// The table in slot fitted to `points`; when the slot holds none or one of another size (a rate
// change), a fitting one is built and published. The caller keeps the returned pointer for its whole
// transform, so a table published meanwhile by another thread never disturbs it.
SineTablePtr TableFor(AtomicSharedPtr<const TSineTable>& slot, int points) {
    SineTablePtr t = slot.load();
    if (t && t->Points == points) return t;
    t = MakeSineTable(points);
    slot.store(t);
    return t;
}

// The short-table slot serving m points at rate factor k (m/k in 256..32768), or nullptr.
AtomicSharedPtr<const TSineTable>* ShortSlot(std::size_t m, int k) {
    if (m % static_cast<std::size_t>(k) != 0) return nullptr;
    switch (m / static_cast<std::size_t>(k)) {
    case 256:
        return &SineTables().SinTable256;
    case 512:
        return &SineTables().SinTable512;
    case 1024:
        return &SineTables().SinTable1k;
    case 2048:
        return &SineTables().SinTable2k;
    case 4096:
        return &SineTables().SinTable4k;
    case 8192:
        return &SineTables().SinTable8k;
    case 16384:
        return &SineTables().SinTable16k;
    case 32768:
        return &SineTables().SinTableBlock;
    default:
        return nullptr;
    }
}

bool ClosingNow() {
    return IsClosing();
}

// Real input: im becomes m zeros, then the forward kernel.
void RealForward(DataArray& re, DataArray& im, const TSineTable& t) {
    im.assign(re.size(), 0.0);
    FFTKernel(re.data(), im.data(), t, true);
}

// Real input through a complex transform of half the size (see FFTRealViaHalf): this roughly halves
// the work of the real transform; the result differs from that of the full-size kernel on (x, 0) only
// by rounding (a few parts in 1e16 of the spectrum's RMS).
//
// The half-size transform runs in working room of this thread's own, aligned to 64 bytes: the arrays
// callers hand in are aligned to 16 bytes only (large ones start 16 bytes past a cache line, after the
// allocator's header), so in them every vector of eight doubles would straddle two cache lines, which
// makes the kernel about 1.4 times slower. The room is kept for the thread's next transform (M
// doubles, 2 MB for 262144 points, 4 MB at the double rate), so it costs no allocation and no fresh
// pages per call.
void RealForwardViaHalf(DataArray& re, DataArray& im, const TSineTable& full, const TSineTable& half) {
    constexpr std::size_t kLine = 64;
    constexpr std::size_t kSlack = kLine / sizeof(double);
    thread_local DataArray room;
    if (room.size() < re.size() + kSlack) room.resize(re.size() + kSlack);
    const auto at = reinterpret_cast<std::uintptr_t>(room.data());
    double* z = room.data() + (kLine - at % kLine) % kLine / sizeof(double);
    im.resize(re.size());
    FFTRealViaHalf(re.data(), im.data(), z, full, half);
}

bool ComplexSizesMatch(const DataArray& re, const DataArray& im) {
    return re.size() == im.size();
}

// Fixed-size real forward transform on the given slot (length checked, im sized).
bool RealFixed(DataArray& re, DataArray& im, AtomicSharedPtr<const TSineTable>& slot, int points) {
    if (re.size() != static_cast<std::size_t>(points)) return false;
    RealForward(re, im, *TableFor(slot, points));
    return true;
}

// Power (and phase) of the BlockLength-point forward transform of x, cut to the M/2 + 1 bins.
bool BlockSpectrum(DataArray& x, DataArray* phase, const RateConfig& rc) {
    const int m = rc.BlockLength;
    if (x.size() != static_cast<std::size_t>(m)) return false;
    DataArray im;
    RealForwardViaHalf(x, im, *TableFor(SineTables().SinTableBlock, m),
                       *TableFor(SineTables().SinTable16k, m / 2));
    const int bins = m / 2 + 1;
    if (phase) {
        phase->resize(bins);
        for (int j = 0; j < bins; ++j) (*phase)[j] = std::atan2(im[j], x[j]) * 57.29577951308232;
    }
    for (int j = 0; j < bins; ++j) x[j] = x[j] * x[j] + im[j] * im[j];
    x.resize(bins);
    return true;
}

} // namespace

TSineTables& SineTables() {
    static TSineTables tables;
    return tables;
}

SineTablePtr MakeSineTable(int points) {
    auto t = std::make_shared<TSineTable>();
    t->Points = points;
    const int q = points / 4;
    t->Sin.resize(q + 1);
    for (int i = 0; i <= q; ++i) {
        const long double x = static_cast<long double>(2 * i) * kPiL / static_cast<long double>(points);
        const long double s = sinl(x);
        t->Sin[i] = std::isfinite(s) ? static_cast<double>(s) : 0.0;
    }
    // Per-stage twiddles exactly as the plain kernel reads them: group j of stage h has the angle
    // pi j / h, table index m = j M/(2h) for j < h/2 (c = T[M/4 - m]) and m = (h - j) M/(2h) for
    // j >= h/2 (c = -T[M/4 - m]); stage 1 uses s = T[0], c = T[M/4].
    t->StageCos.assign(points, 0.0);
    t->StageSin.assign(points, 0.0);
    t->StageCos[1] = t->Sin[q];
    t->StageSin[1] = t->Sin[0];
    for (int h = 2; h < points; h *= 2) {
        const int step = q / (h / 2);
        for (int j = 0; j < h; ++j) {
            if (j < h / 2) {
                const int m = j * step;
                t->StageSin[h + j] = t->Sin[m];
                t->StageCos[h + j] = t->Sin[q - m];
            } else {
                const int m = (h - j) * step;
                t->StageSin[h + j] = t->Sin[m];
                t->StageCos[h + j] = -t->Sin[q - m];
            }
        }
    }
    return t;
}

void BuildMainFftSineTable(const RateConfig& rc) {
    TableFor(SineTables().FFTSinTable, 262144 * rc.RateFactor);
}

void BuildHalfFftSineTable(const RateConfig& rc) {
    TableFor(SineTables().FFTSinTableHalf, 131072 * rc.RateFactor);
}

void BuildSineTables(const RateConfig& rc) {
    const int k = rc.RateFactor;
    TSineTables& t = SineTables();
    const std::pair<AtomicSharedPtr<const TSineTable>*, int> slots[] = {
        {&t.SinTableBlock, rc.BlockLength}, {&t.SinTable8k, 8192 * k},  {&t.SinTable4k, 4096 * k},
        {&t.SinTable2k, 2048 * k},          {&t.SinTable1k, 1024 * k},  {&t.SinTable512, 512 * k},
        {&t.SinTable256, 256 * k},          {&t.SinTable16k, 16384 * k}};
    bool fit = true;
    for (const auto& [slot, points] : slots) {
        const SineTablePtr have = slot->load();
        fit = fit && have && have->Points == points;
    }
    if (fit) return;
    for (const auto& [slot, points] : slots) slot->store(MakeSineTable(points));
}

bool FFTReal(DataArray& re, DataArray& im, const RateConfig& rc) {
    const int m = 262144 * rc.RateFactor;
    if (re.size() != static_cast<std::size_t>(m)) return false;
    const SineTablePtr t = TableFor(SineTables().FFTSinTable, m);
    const SineTablePtr half = TableFor(SineTables().FFTSinTableHalf, m / 2);
    if (ClosingNow()) {
        // Cancelled: Re stays as it is, but Im has the size every caller indexes.
        im.assign(re.size(), 0.0);
        return false;
    }
    RealForwardViaHalf(re, im, *t, *half);
    return true;
}

bool FFTComplex(DataArray& re, DataArray& im, const RateConfig& rc) {
    if (ClosingNow()) return false;
    const int m = 262144 * rc.RateFactor;
    if (re.size() != static_cast<std::size_t>(m) || !ComplexSizesMatch(re, im)) return false;
    const SineTablePtr t = TableFor(SineTables().FFTSinTable, m);
    FFTKernel(re.data(), im.data(), *t, false);
    return true;
}

bool FFTComplexForward(DataArray& re, DataArray& im, const RateConfig& rc) {
    // Only the size its table serves: any other power of two would give no transform at all.
    const int m = 262144 * rc.RateFactor;
    if (re.size() != static_cast<std::size_t>(m) || !ComplexSizesMatch(re, im)) return false;
    const SineTablePtr t = TableFor(SineTables().FFTSinTable, m);
    FFTKernel(re.data(), im.data(), *t, true);
    return true;
}

bool FFTRealHalf(DataArray& re, DataArray& im, const RateConfig& rc) {
    return RealFixed(re, im, SineTables().FFTSinTableHalf, 131072 * rc.RateFactor);
}

bool FFTRealAnySize(DataArray& re, DataArray& im, const RateConfig& rc) {
    const int k = rc.RateFactor;
    if (re.size() == static_cast<std::size_t>(262144 * k)) return FFTReal(re, im, rc);
    AtomicSharedPtr<const TSineTable>* slot = ShortSlot(re.size(), k);
    if (!slot) {
        im.assign(re.size(), 0.0);
        return false;
    }
    RealForward(re, im, *TableFor(*slot, static_cast<int>(re.size())));
    return true;
}

bool FFTComplexAnySize(DataArray& re, DataArray& im, const RateConfig& rc) {
    const int k = rc.RateFactor;
    if (re.size() == static_cast<std::size_t>(262144 * k)) return FFTComplex(re, im, rc);
    AtomicSharedPtr<const TSineTable>* slot = ShortSlot(re.size(), k);
    if (!slot || !ComplexSizesMatch(re, im)) return false;
    FFTKernel(re.data(), im.data(), *TableFor(*slot, static_cast<int>(re.size())), false);
    return true;
}

bool FFTComplexDirect(DataArray& re, DataArray& im, const RateConfig& rc) {
    const int m = rc.BlockLength;
    if (re.size() != static_cast<std::size_t>(m) || !ComplexSizesMatch(re, im)) return false;
    FFTKernel(re.data(), im.data(), *TableFor(SineTables().SinTableBlock, m), false);
    return true;
}

bool FFTShortTable(DataArray& re, DataArray& im, const RateConfig& rc) {
    const int m = rc.BlockLength;
    if (re.size() != static_cast<std::size_t>(m)) return false;
    SineTablePtr t = SineTables().SinTableBlock.load();
    if (!t || t->Sin.size() != static_cast<std::size_t>(m / 4 + 1)) BuildSineTables(rc);
    RealForwardViaHalf(re, im, *TableFor(SineTables().SinTableBlock, m),
                       *TableFor(SineTables().SinTable16k, m / 2));
    return true;
}

bool FFTRealTableA(DataArray& re, DataArray& im, const RateConfig& rc) {
    return RealFixed(re, im, SineTables().SinTable8k, 8192 * rc.RateFactor);
}

bool FFTRealTableB(DataArray& re, DataArray& im, const RateConfig& rc) {
    return RealFixed(re, im, SineTables().SinTable4k, 4096 * rc.RateFactor);
}

bool FFTRealTableC(DataArray& re, DataArray& im, const RateConfig& rc) {
    return RealFixed(re, im, SineTables().SinTable16k, 16384 * rc.RateFactor);
}

bool EnergyStorageFFT(DataArray& re, DataArray& im, const RateConfig& rc) {
    const int k = rc.RateFactor;
    AtomicSharedPtr<const TSineTable>* slot = ShortSlot(re.size(), k);
    if (!slot || !ComplexSizesMatch(re, im)) return false;
    const std::size_t m = re.size();
    re[0] = 0.0;
    im[0] = 0.0;
    for (std::size_t j = m / 2; j < m; ++j) {
        re[j] = 0.0;
        im[j] = 0.0;
    }
    FFTKernel(re.data(), im.data(), *TableFor(*slot, static_cast<int>(m)), false);
    return true;
}

bool PowerSpectrumBlock(DataArray& x, const RateConfig& rc) {
    return BlockSpectrum(x, nullptr, rc);
}

bool PhaseSpectrumPow2(DataArray& x, DataArray& phase, const RateConfig& rc) {
    return BlockSpectrum(x, &phase, rc);
}

} // namespace kel
