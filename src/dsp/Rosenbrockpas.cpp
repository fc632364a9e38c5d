#include "dsp/Rosenbrockpas.h"

#include <cmath>
#include <stdexcept>

namespace kel {
namespace {

constexpr double kTinyNorm = 1e-25;

// N, checked against the set and every direction, so that no operation indexes past an array.
int CheckedCount(const tRosenSet& Set, int RosenCount) {
    const int n = RosenCount;
    if (n < 1 || Set.size() < static_cast<std::size_t>(n) + 1)
        throw std::out_of_range("Rosenbrock: the set does not hold RosenCount parameters");
    for (int i = 1; i <= n; ++i)
        if (Set[i].Dir.size() < static_cast<std::size_t>(n) + 1)
            throw std::out_of_range("Rosenbrock: a direction is shorter than RosenCount");
    return n;
}

void CheckRow(int n, int Row) {
    if (Row < 1 || Row > n) throw std::out_of_range("Rosenbrock: row outside 1..RosenCount");
}

} // namespace

void RosenbrockInit(RosenPar& Par, int RosenCount) {
    const int n = RosenCount;
    if (Par.Index < 1 || Par.Index > n)
        throw std::out_of_range("RosenbrockInit: Index outside 1..RosenCount");
    Par.Dir.assign(static_cast<std::size_t>(n) + 1, 0.0);
    Par.Dir[Par.Index] = 1.0;
    Par.Trial = Par.Value;
    switch (Par.StepMode) {
    case 0:
        Par.Step = Par.Value / 30.0;
        break;
    case 1:
        Par.Step = 1.0;
        break;
    case 2:
        Par.Step = 0.1;
        break;
    default:
        break;
    }
    Par.Succeeded = false;
    Par.Failed = false;
}

void RosenbrockTrialPoint(tRosenSet& Set, int RosenCount, int Row) {
    const int n = CheckedCount(Set, RosenCount);
    CheckRow(n, Row);
    const RosenPar& r = Set[Row];
    for (int i = 1; i <= n; ++i) Set[i].Trial = Set[i].Value + r.Step * r.Dir[i];
}

void RosenbrockSuccess(tRosenSet& Set, int RosenCount, int Row) {
    const int n = CheckedCount(Set, RosenCount);
    CheckRow(n, Row);
    Set[Row].Step *= kRosenExpansion;
    for (int i = 1; i <= n; ++i) Set[i].Value = Set[i].Trial;
    Set[Row].Succeeded = true;
}

void RosenbrockFailure(tRosenSet& Set, int RosenCount, int Row) {
    const int n = CheckedCount(Set, RosenCount);
    CheckRow(n, Row);
    Set[Row].Step *= -kRosenContraction;
    for (int i = 1; i <= n; ++i) Set[i].Trial = Set[i].Value;
    Set[Row].Failed = true;
}

bool RosenbrockAllTried(const tRosenSet& Set, int RosenCount) {
    const int n = CheckedCount(Set, RosenCount);
    for (int i = 1; i <= n; ++i)
        if (!Set[i].Succeeded || !Set[i].Failed) return false;
    return true;
}

// Palmer's form of the Gram-Schmidt rotation. With L[r] the step along old direction D[r], A[i] is the
// combined move of directions i..N: A[i] = sum over k >= i of L[k] * D[k]. The new first direction is
// A[1] normalised; each later one is the part of A[t] orthogonal to the new directions before it,
// which Palmer writes with the old D[t-1] and the running sums S[t] = sum over k >= t of L[k]^2 only.
// A direction whose normaliser vanishes (no step along it or after it) keeps its old components, and
// the directions stay orthonormal either way.
void RosenbrockRotate(tRosenSet& Set, int RosenCount) {
    const int n = CheckedCount(Set, RosenCount);
    std::vector<DataArray> a(static_cast<std::size_t>(n) + 2,
                             DataArray(static_cast<std::size_t>(n) + 1, 0.0));
    for (int i = n; i >= 1; --i)
        for (int j = 1; j <= n; ++j) a[i][j] = a[i + 1][j] + Set[i].Step * Set[i].Dir[j];

    DataArray s(static_cast<std::size_t>(n) + 2, 0.0);
    for (int i = n; i >= 1; --i) s[i] = Set[i].Step * Set[i].Step + s[i + 1];

    for (int t = n; t >= 2; --t) {
        const double b = std::sqrt(s[t - 1] * s[t]);
        if (!(std::fabs(b) > kTinyNorm)) continue;
        // D[t-1] is still the old direction here: t runs downwards.
        for (int j = 1; j <= n; ++j)
            Set[t].Dir[j] = (Set[t - 1].Step * a[t][j] - Set[t - 1].Dir[j] * s[t]) / b;
    }
    const double b = std::sqrt(s[1]);
    if (std::fabs(b) > kTinyNorm)
        for (int j = 1; j <= n; ++j) Set[1].Dir[j] = a[1][j] / b;
}

} // namespace kel
