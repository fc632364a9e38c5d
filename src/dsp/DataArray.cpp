/*
 * Element-wise helpers for arrays of doubles: append, fill, copy, scale, rotate and peak search,
 * with range checks in the three functions that take counts or indices.
 */
#include "dsp/DataArray.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kel {

void AppendValue(DataArray& a, double x) {
    a.push_back(x);
}

void FillDoubleArray(DataArray& a, double x) {
    std::fill(a.begin(), a.end(), x);
}

void ClearDoubleArray(DataArray& a) {
    a.clear();
}

void CopyDoubleArray(const DataArray& src, DataArray& dst) {
    dst.assign(src.begin(), src.end());
}

void CopyDoubleArrayN(const DataArray& src, DataArray& dst, int n) {
    if (n < 1 || static_cast<size_t>(n) > src.size())
        throw std::out_of_range("CopyDoubleArrayN: count outside 1..length");
    dst.assign(src.begin(), src.begin() + n);
}

void ScaleDoubleArray(const DataArray& src, DataArray& dst, double factor) {
    dst.resize(src.size());
    std::transform(src.begin(), src.end(), dst.begin(), [factor](double v) { return v * factor; });
}

// A negative shift is turned into the equal left shift: with 5 elements, -2 becomes 3. An empty
// array accepts only 0.
void RotateArray(DataArray& a, int n) {
    if (n == 0) return;
    const long long len = static_cast<long long>(a.size());
    if (n < -(len - 1) || n > len) throw std::out_of_range("RotateArray: shift outside -(L-1)..L");
    if (n < 0) n = static_cast<int>(len + n);
    if (n == len) return;
    std::rotate(a.begin(), a.begin() + n, a.end());
}

// Because best starts at -1, a range of zeros yields start rather than 0. NaN never compares
// greater, so NaN elements are passed over, and a range of nothing else gives 0. An empty array
// searched from 0 also gives 0, since stop becomes -1.
int IndexOfMaxAbs(const DataArray& a, int start, int stop) {
    if (stop == 0) stop = static_cast<int>(a.size()) - 1;
    if (stop < start) return 0;
    if (start < 0 || static_cast<size_t>(stop) >= a.size())
        throw std::out_of_range("IndexOfMaxAbs: range outside the array");
    double best = -1.0;
    int index = 0;
    for (int i = start; i <= stop; ++i) {
        const double v = std::fabs(a[i]);
        if (v > best) {
            best = v;
            index = i;
        }
    }
    return index;
}

} // namespace kel
