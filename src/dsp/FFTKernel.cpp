// Chooses the widest kernel the processor supports; all of them give bit-identical results.
#include "dsp/FFTKernelImpl.h"

namespace kel {

void FFTKernelPortable(double* re, double* im, const TSineTable& table, bool negative) {
    Kernel<v2d>(re, im, table, negative);
}

#if defined(__x86_64__)
namespace {
using KernelFn = void (*)(double*, double*, const TSineTable&, bool);
KernelFn ChooseKernel() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return &FFTKernelAvx512;
    if (__builtin_cpu_supports("avx2")) return &FFTKernelAvx2;
    return &FFTKernelPortable;
}
} // namespace

void FFTKernel(double* re, double* im, const TSineTable& table, bool negative) {
    static const KernelFn kernel = ChooseKernel();
    kernel(re, im, table, negative);
}
#else
void FFTKernel(double* re, double* im, const TSineTable& table, bool negative) {
    FFTKernelPortable(re, im, table, negative);
}
#endif

} // namespace kel
