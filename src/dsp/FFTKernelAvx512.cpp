// The kernel built for AVX-512 (eight doubles per vector); chosen at run time when the processor has it.
#include "dsp/FFT.h"

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
#define KEL_FFT_WIDTH 8
#include "dsp/FFTKernelImpl.h"

namespace kel {
void FFTKernelAvx512(double* re, double* im, const TSineTable& table, bool negative) {
    Kernel<v8d>(re, im, table, negative);
}
void FFTKernelInterleavedAvx512(const double* x, double* re, double* im, const TSineTable& table,
                                bool negative) {
    KernelInterleaved<v8d>(x, re, im, table, negative);
}
void FFTRealViaHalfAvx512(double* re, double* im, double* z, const TSineTable& full, const TSineTable& half) {
    RealViaHalf<v8d>(re, im, z, full, half);
}
} // namespace kel
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
