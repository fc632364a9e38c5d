// The kernel built for AVX2 (four doubles per vector); chosen at run time when the processor has it.
#include "dsp/FFT.h"

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define KEL_FFT_WIDTH 4
#include "dsp/FFTKernelImpl.h"

namespace kel {
void FFTKernelAvx2(double* re, double* im, const TSineTable& table, bool negative) {
    Kernel<v4d>(re, im, table, negative);
}
void FFTKernelInterleavedAvx2(const double* x, double* re, double* im, const TSineTable& table,
                              bool negative) {
    KernelInterleaved<v4d>(x, re, im, table, negative);
}
void FFTRealViaHalfAvx2(double* re, double* im, double* z, const TSineTable& full, const TSineTable& half) {
    RealViaHalf<v4d>(re, im, z, full, half);
}
} // namespace kel
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
