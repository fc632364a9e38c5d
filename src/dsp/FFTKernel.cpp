// Chooses the widest kernel the processor supports; all of them give bit-identical results.
#include "dsp/FFTKernelImpl.h"

namespace kel {

// With two lanes the in-place kernel skips the fused tile permutation (it needs W >= 4): it runs
// the plain bit reversal, then every stage from h = 1.
void FFTKernelPortable(double* re, double* im, const TSineTable& table, bool negative) {
    Kernel<v2d>(re, im, table, negative);
}

void FFTKernelInterleavedPortable(const double* x, double* re, double* im, const TSineTable& table,
                                  bool negative) {
    // Here two lanes do suffice for the tile path: any table of at least 4 points (W * W) takes
    // it.
    KernelInterleaved<v2d>(x, re, im, table, negative);
}
// half.Points must be exactly full.Points / 2: the inner transform takes its length from half,
// while the split that follows indexes z by full.
void FFTRealViaHalfPortable(double* re, double* im, double* z, const TSineTable& full,
                            const TSineTable& half) {
    RealViaHalf<v2d>(re, im, z, full, half);
}

#if defined(__x86_64__)
namespace {
using KernelFn = void (*)(double*, double*, const TSineTable&, bool);
using InterleavedFn = void (*)(const double*, double*, double*, const TSineTable&, bool);
using RealFn = void (*)(double*, double*, double*, const TSineTable&, const TSineTable&);
// The widest build the processor runs: 2 for AVX-512, 1 for AVX2, 0 for the portable one.
int ChooseWidth() {
    __builtin_cpu_init();
    // Widest first: a processor with AVX-512 reports AVX2 as well and would otherwise stop at 1.
    if (__builtin_cpu_supports("avx512f")) return 2;
    if (__builtin_cpu_supports("avx2")) return 1;
    return 0;
}
} // namespace

void FFTKernel(double* re, double* im, const TSineTable& table, bool negative) {
    // The order must match the values of ChooseWidth: index 1 is the AVX2 build, 2 the AVX-512
    // one.
    static const KernelFn kernels[] = {&FFTKernelPortable, &FFTKernelAvx2, &FFTKernelAvx512};
    // Chosen once, on the first call; C++ makes this initialization thread-safe, so concurrent
    // first transforms are fine.
    static const KernelFn kernel = kernels[ChooseWidth()];
    kernel(re, im, table, negative);
}

void FFTKernelInterleaved(const double* x, double* re, double* im, const TSineTable& table, bool negative) {
    static const InterleavedFn kernels[] = {&FFTKernelInterleavedPortable, &FFTKernelInterleavedAvx2,
                                            &FFTKernelInterleavedAvx512};
    static const InterleavedFn kernel = kernels[ChooseWidth()];
    kernel(x, re, im, table, negative);
}

void FFTRealViaHalf(double* re, double* im, double* z, const TSineTable& full, const TSineTable& half) {
    static const RealFn kernels[] = {&FFTRealViaHalfPortable, &FFTRealViaHalfAvx2, &FFTRealViaHalfAvx512};
    static const RealFn kernel = kernels[ChooseWidth()];
    kernel(re, im, z, full, half);
}
#else
// Other processors have no AVX builds to link, so the choice is fixed at compile time.
void FFTKernel(double* re, double* im, const TSineTable& table, bool negative) {
    FFTKernelPortable(re, im, table, negative);
}

void FFTKernelInterleaved(const double* x, double* re, double* im, const TSineTable& table, bool negative) {
    FFTKernelInterleavedPortable(x, re, im, table, negative);
}

void FFTRealViaHalf(double* re, double* im, double* z, const TSineTable& full, const TSineTable& half) {
    FFTRealViaHalfPortable(re, im, z, full, half);
}
#endif

} // namespace kel
