/*
 * Computes a weighted median by halving an index range instead of scanning a running sum.
 * WeightedMedian sorts the values, carries each weight along through an index permutation and
 * scales the weights to sum to 1. WeightedMedianRange then narrows the range until one value or a
 * weighted pair is left, relying on that sorted order without checking it.
 */
#include "dsp/GeometricMedian.h"

#include "dsp/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace kel {

double WeightedMedianRange(const DataArray& Values, const DataArray& Weights, int Lo, int Hi) {
    const int n = static_cast<int>(std::min(Values.size(), Weights.size()));
    if (Lo < 0 || Hi < Lo || Hi >= n)
        throw std::out_of_range("WeightedMedianRange: Lo..Hi outside the arrays");
    for (;;) {
        if (Lo == Hi) return Values[Lo];
        if (Hi == Lo + 1) {
            const double w = Weights[Lo] + Weights[Hi];
            if (w == 0.0) return (Values[Lo] + Values[Hi]) / 2.0;
            return (Values[Lo] * Weights[Lo] + Values[Hi] * Weights[Hi]) / w;
        }
        // At least three elements remain here, so mid lies strictly between Lo and Hi whichever
        // way a half rounds. Both branches therefore shrink the range and the loop ends.
        const int mid = static_cast<int>(RoundToInt((Lo + Hi) / 2.0));
        // Both sums run over the whole array, not only over Lo..Hi.
        const double left = std::accumulate(Weights.begin(), Weights.begin() + mid + 1, 0.0);
        const double right = std::accumulate(Weights.begin() + mid + 1, Weights.begin() + n, 0.0);
        // Weights 0.2, 0.2, 0.6 give mid = 1, left 0.4 and right 0.6, so Lo becomes 2 and the
        // third value is returned.
        if (left > right)
            Hi = mid;
        else
            Lo = mid + 1;
    }
}

double WeightedMedian(DataArray Values, DataArray Weights) {
    if (Values.size() != Weights.size())
        throw std::invalid_argument("WeightedMedian: values and weights differ in length");
    const std::size_t n = Values.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();

    // Ascending and stable, so equal values keep their order (as an exchange sort of neighbours
    // does); a NaN sorts last instead of breaking the ordering.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double x = Values[a], y = Values[b];
        if (std::isnan(y)) return !std::isnan(x);
        return x < y;
    });
    DataArray v(n), w(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = Values[order[i]];
        w[i] = Weights[order[i]];
    }

    const double total = std::accumulate(w.begin(), w.end(), 0.0);
    // A NaN total fails the first comparison and also ends in equal weights.
    if (total > 0.0 && std::isfinite(total)) {
        for (double& x : w) x /= total;
    } else {
        std::fill(w.begin(), w.end(), 1.0 / static_cast<double>(n));
    }
    return WeightedMedianRange(v, w, 0, static_cast<int>(n) - 1);
}

} // namespace kel
