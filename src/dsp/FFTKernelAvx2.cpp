// The kernel built for AVX2 (four doubles per vector); chosen at run time when the processor has it.
#include "dsp/FFT.h"

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define KEL_FFT_WIDTH 4
#include "dsp/FFTKernelImpl.h"

namespace kel {
void FFTKernelAvx2(double* re, double* im, const TSineTable& table, bool negative) {
    Kernel<v4d>(re, im, table, negative);
}
} // namespace kel
#pragma GCC pop_options
#endif
