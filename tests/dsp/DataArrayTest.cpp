/*
 * Checks the helpers that fill, copy, scale, clear, rotate and search a DataArray. The first test
 * hands dst from one helper to the next, so its steps depend on their order; the others build a
 * fresh array per case.
 */
#include "dsp/DataArray.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kel {
namespace {

TEST(DataArray, AppendFillClearCopy) {
    DataArray a;
    AppendValue(a, 2.5);
    EXPECT_EQ(a, DataArray({2.5}));

    for (size_t len : {0u, 1u, 7u}) {
        DataArray b(len, 3.0);
        FillDoubleArray(b, 0.0);
        EXPECT_EQ(b, DataArray(len, 0.0));
        FillDoubleArray(b, -1.5);
        EXPECT_EQ(b, DataArray(len, -1.5));
    }

    DataArray dst{1, 2, 3};
    CopyDoubleArray(DataArray{}, dst);
    EXPECT_TRUE(dst.empty());

    DataArray src{1, 2, 3, 4};
    // dst is empty here, so the copy has to grow it. A count of 0 throws just as 5 does.
    CopyDoubleArrayN(src, dst, 2);
    EXPECT_EQ(dst, DataArray({1, 2}));
    EXPECT_THROW(CopyDoubleArrayN(src, dst, 0), std::out_of_range);
    EXPECT_THROW(CopyDoubleArrayN(src, dst, 5), std::out_of_range);

    ScaleDoubleArray(src, dst, -2.0);
    EXPECT_EQ(dst, DataArray({-2, -4, -6, -8}));
    ClearDoubleArray(dst);
    EXPECT_TRUE(dst.empty());
}

TEST(DataArray, RotateArrayTable) {
    struct Case {
        int n;
        DataArray expected;
    } cases[] = {
        {0, {1, 2, 3, 4}},  {4, {1, 2, 3, 4}},  {1, {2, 3, 4, 1}},
        {-1, {4, 1, 2, 3}}, {-3, {2, 3, 4, 1}}, {3, {4, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        DataArray a{1, 2, 3, 4};
        // Positive n rotates left and negative n right; 4 is a full turn, while -4 is already out
        // of range.
        RotateArray(a, c.n);
        EXPECT_EQ(a, c.expected) << "n=" << c.n;
    }
    for (int bad : {-4, 5, -100}) {
        DataArray a{1, 2, 3, 4};
        EXPECT_THROW(RotateArray(a, bad), std::out_of_range) << bad;
        EXPECT_EQ(a, DataArray({1, 2, 3, 4}));
    }
}

TEST(DataArray, IndexOfMaxAbs) {
    // -2 and 2 tie in magnitude, and the first wins.
    EXPECT_EQ(IndexOfMaxAbs({0.5, -2, 2}, 0, 0), 1);
    EXPECT_EQ(IndexOfMaxAbs({0.0, 0.0}, 0, 1), 0);
    EXPECT_EQ(IndexOfMaxAbs({1, 5, 9, 3}, 0, 0), 2);
    // The result counts from the third argument: 9 is at index 2, so a start of 1 gives 1.
    EXPECT_EQ(IndexOfMaxAbs({1, 5, 9, 3}, 0, 1), 1);
    EXPECT_EQ(IndexOfMaxAbs({1, 5, 9, 3}, 3, 2), 0);
    EXPECT_THROW(IndexOfMaxAbs({1, 5}, 0, 4), std::out_of_range);
}

} // namespace
} // namespace kel
