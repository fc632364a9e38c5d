/*
 * Judges whether an impulse peak stands out by comparing its square with the mean power of a given
 * stretch of the response.
 */
#include "engine/analysis/PassNoiseTest.h"

#include <algorithm>

namespace kel {

double TailNoisePower(const DataArray& IR, int Start, int Count) {
    if (Count <= 0) return 0.0;
    // Widened to 64 bits so that Start + Count cannot overflow; a stretch wholly outside the array
    // sums to 0.
    const long long first = std::max<long long>(Start, 0);
    const long long last =
        std::min<long long>(static_cast<long long>(Start) + Count, static_cast<long long>(IR.size()) - 1);
    double sum = 0.0;
    for (long long i = first; i <= last; ++i)
        sum += IR[static_cast<std::size_t>(i)] * IR[static_cast<std::size_t>(i)];
    return sum / Count;
}

bool ImpulseClearOfNoise(const DataArray& IR, int Start, int Count, double Peak) {
    return Peak * Peak > ImpulseNoiseRatio * TailNoisePower(IR, Start, Count);
}

} // namespace kel
