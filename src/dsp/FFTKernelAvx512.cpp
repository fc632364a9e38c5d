// The kernel built for AVX-512 (eight doubles per vector); chosen at run time when the processor has it.
#include "dsp/FFT.h"

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx512f")
#define KEL_FFT_WIDTH 8
#include "dsp/FFTKernelImpl.h"

namespace kel {
void FFTKernelAvx512(double* re, double* im, const TSineTable& table, bool negative) {
    Kernel<v8d>(re, im, table, negative);
}
} // namespace kel
#pragma GCC pop_options
#endif
