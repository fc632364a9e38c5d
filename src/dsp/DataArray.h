#pragma once
// Sample arrays: every curve, spectrum, axis and block of samples is a plain growable array of doubles.

#include <cstdint>
#include <string>
#include <vector>

namespace kel {

using DataArray = std::vector<double>;
using TDAArray = std::vector<DataArray>;
using ArrIntV = std::vector<std::int32_t>;
using TStrArray = std::vector<std::string>;

// A complex spectrum or signal held as split real and imaginary arrays of equal length.
struct FDomArray {
    DataArray Re;
    DataArray Im;
};

void AppendValue(DataArray& a, double x);
void FillDoubleArray(DataArray& a, double x);
void ClearDoubleArray(DataArray& a);
void CopyDoubleArray(const DataArray& src, DataArray& dst);
// The caller guarantees 1 <= n <= src.size(); violations throw std::out_of_range.
void CopyDoubleArrayN(const DataArray& src, DataArray& dst, int n);
void ScaleDoubleArray(const DataArray& src, DataArray& dst, double factor);
// Circular rotation to the left by n places; n must lie in -(L-1)..L, anything else throws
// std::out_of_range and leaves the array unchanged.
void RotateArray(DataArray& a, int n);
// Index of the largest |a[i]| over start..stop (stop == 0 means the last element); first wins on
// ties; 0 when stop < start.
int IndexOfMaxAbs(const DataArray& a, int start, int stop);

} // namespace kel
