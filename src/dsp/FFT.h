#pragma once
// Fast Fourier transforms on split (real, imaginary) arrays, in place and unscaled.
//
// Forward variants use the negative exponent, X[j] = sum x[n] e^(-2 pi i nj/M); the inverse-direction
// variants the positive one; nothing is scaled, so forward then inverse multiplies by M. Every
// transform returns all M bins (bin j at index j, negative frequencies above M/2) except the two
// power/phase spectra, which keep the M/2 + 1 non-negative bins.
//
// Twiddles come from quarter-wave sine tables (M/4 + 1 values, element i = sin(2 pi i / M)), one per
// size. A table is immutable once built and is published whole through an atomic shared pointer: a
// transform holds the table it started with until it returns, so a rebuild for a new rate on another
// thread never pulls a table from under a running transform.
//
// Every transform returns true when it transformed the arrays and false when it did not: a length it
// does not accept (the arrays are then left as documented per variant) or, for the long transforms, a
// closing program (IsClosing), so a running analysis pass can stop at that point.

#include "dsp/DataArray.h"

#include "dsp/AtomicSharedPtr.h"
#include "dsp/RateConfig.h"

#include <memory>

namespace kel {

// One quarter-wave sine table and the per-stage twiddles the kernel reads, all derived from Sin.
struct TSineTable {
    int Points = 0; // M, the transform size the table serves
    DataArray Sin;  // M/4 + 1 values: Sin[i] = sin(2 pi i / M), computed in long double
    // Twiddles of stage h (half-span h = 1, 2, ..., M/2), butterfly group j (0..h-1) at index h + j:
    // StageCos = c and StageSin = s exactly as read from Sin (s before the negation of the forward
    // variants). Index 0 is unused.
    DataArray StageCos;
    DataArray StageSin;
};
using SineTablePtr = std::shared_ptr<const TSineTable>;

// Builds the table of an M-point transform (M a power of two, at least 4).
SineTablePtr MakeSineTable(int points);

// The published tables, one slot per transform role (empty until built); readers load once and keep
// the pointer for the call. They are process-wide, not members of an owner: a table depends on nothing
// but its size, is immutable once built and serves every transform of the program on every thread, so
// a second owner would only hold a second copy of the same megabytes. The slots are atomic, so a rebuild
// for a new rate never pulls a table from under a running transform.
struct TSineTables {
    AtomicSharedPtr<const TSineTable> FFTSinTable;     // 262144 * RateFactor
    AtomicSharedPtr<const TSineTable> FFTSinTableHalf; // 131072 * RateFactor
    AtomicSharedPtr<const TSineTable> SinTableBlock;   // BlockLength = 32768 * RateFactor
    AtomicSharedPtr<const TSineTable> SinTable16k;
    AtomicSharedPtr<const TSineTable> SinTable8k;
    AtomicSharedPtr<const TSineTable> SinTable4k;
    AtomicSharedPtr<const TSineTable> SinTable2k;
    AtomicSharedPtr<const TSineTable> SinTable1k;
    AtomicSharedPtr<const TSineTable> SinTable512;
    AtomicSharedPtr<const TSineTable> SinTable256;
};
TSineTables& SineTables();

// Table builders, for the rate rc.
void BuildMainFftSineTable(const RateConfig& rc); // FFTSinTable for 262144 * RateFactor (kept if it fits)
void BuildHalfFftSineTable(const RateConfig& rc); // FFTSinTableHalf for 131072 * RateFactor (same)
// Builds the short tables for rc (BlockLength and 256..16384 times RateFactor) unless they already fit.
void BuildSineTables(const RateConfig& rc);

// Transforms. "Real" variants take real samples in re, set im to M zeros and return the full complex
// spectrum. The length accepted is given per variant; k = RateFactor and BlockLength of rc, the rate
// snapshot of the caller's pass.
bool FFTReal(DataArray& re, DataArray& im, const RateConfig& rc);    // 262144k, negative; cancels on closing
bool FFTComplex(DataArray& re, DataArray& im, const RateConfig& rc); // 262144k, positive; cancels on closing
bool FFTComplexForward(DataArray& re, DataArray& im, const RateConfig& rc); // 262144k, negative
bool FFTRealHalf(DataArray& re, DataArray& im, const RateConfig& rc);       // 131072k, negative
bool FFTRealAnySize(DataArray& re, DataArray& im,
                    const RateConfig& rc); // k*{256..32768} or 262144k, negative
bool FFTComplexAnySize(DataArray& re, DataArray& im,
                       const RateConfig& rc); // k*{256..32768} or 262144k, positive
bool FFTComplexDirect(DataArray& re, DataArray& im, const RateConfig& rc); // BlockLength, positive
bool FFTShortTable(DataArray& re, DataArray& im, const RateConfig& rc);    // BlockLength, negative
bool FFTRealTableA(DataArray& re, DataArray& im, const RateConfig& rc);    // 8192k, negative
bool FFTRealTableB(DataArray& re, DataArray& im, const RateConfig& rc);    // 4096k, negative
bool FFTRealTableC(DataArray& re, DataArray& im, const RateConfig& rc);    // 16384k, negative
bool EnergyStorageFFT(DataArray& re, DataArray& im,
                      const RateConfig& rc); // k*{256..32768}, positive, top half 0
// BlockLength: x -> |X[j]|^2, j = 0..M/2; the second also gives the phase in degrees.
bool PowerSpectrumBlock(DataArray& x, const RateConfig& rc);
bool PhaseSpectrumPow2(DataArray& x, DataArray& phase, const RateConfig& rc);

// The radix-2 kernel on raw arrays of table.Points elements: bit-reversal, then every butterfly
// stage; negative selects the exponent sign. Exposed for the tests and the benchmark.
void FFTKernel(double* re, double* im, const TSineTable& table, bool negative);
// The instruction-set builds FFTKernel chooses from (the AVX ones only on x86-64 processors that have
// the instructions); the tests check that they agree bit for bit.
void FFTKernelPortable(double* re, double* im, const TSineTable& table, bool negative);
void FFTKernelAvx2(double* re, double* im, const TSineTable& table, bool negative);
void FFTKernelAvx512(double* re, double* im, const TSineTable& table, bool negative);
// The same transform of the table.Points complex points held interleaved in x (point p is x[2p] +
// i x[2p + 1]), written to re and im, which must not overlap x: bit for bit what de-interleaving
// into re and im and then FFTKernel would give, without the extra pass over the data.
void FFTKernelInterleaved(const double* x, double* re, double* im, const TSineTable& table, bool negative);
void FFTKernelInterleavedPortable(const double* x, double* re, double* im, const TSineTable& table,
                                  bool negative);
void FFTKernelInterleavedAvx2(const double* x, double* re, double* im, const TSineTable& table,
                              bool negative);
void FFTKernelInterleavedAvx512(const double* x, double* re, double* im, const TSineTable& table,
                                bool negative);
// The forward transform of full.Points real samples in re through the complex transform of half the
// size (half.Points = full.Points / 2): all full.Points bins to re and im (which has room for them,
// and whose contents are not read). z is working room for full.Points doubles that does not overlap
// re: im itself, or room of its own, which runs faster at a 64-byte boundary (the vectors of the
// kernel then never straddle two cache lines). It agrees with FFTKernel on (re, 0) to rounding (a few
// parts in 1e16 of the spectrum's RMS); its builds agree with each other bit for bit.
void FFTRealViaHalf(double* re, double* im, double* z, const TSineTable& full, const TSineTable& half);
void FFTRealViaHalfPortable(double* re, double* im, double* z, const TSineTable& full,
                            const TSineTable& half);
void FFTRealViaHalfAvx2(double* re, double* im, double* z, const TSineTable& full, const TSineTable& half);
void FFTRealViaHalfAvx512(double* re, double* im, double* z, const TSineTable& full, const TSineTable& half);

} // namespace kel
