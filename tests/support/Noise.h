#pragma once
// White Gaussian noise of unit variance for tests: the same seed gives the same samples on every run
// and machine (64-bit Mersenne twister), so results computed from it can be pinned.

#include "dsp/DataArray.h"

#include <cstdint>
#include <random>

namespace kel::test {

inline DataArray Noise(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> dist;
    DataArray x(n);
    for (double& v : x) v = dist(gen);
    return x;
}

} // namespace kel::test
