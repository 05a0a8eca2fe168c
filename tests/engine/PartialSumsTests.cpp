// The engine's partial sums against the order they promise, one term at a
// time: the detector's band, body and loudness sums and the output stage's
// loudness sums all rely on it, so a vectorised path that reorders a single
// addition changes the detector's verdicts in the last bit.

#include "engine/PartialSums.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

using namespace sorvane::engine;
namespace test = sorvane::test;

namespace
{
/** Terms first..last: part j takes the (k - first) % 4 == j terms of the whole
    quads, part 0 also the rest, and the total is (p0 + p1) + (p2 + p3). */
template <typename Term>
double referenceSum (int first, int last, Term term)
{
    double parts[4] = { 0.0, 0.0, 0.0, 0.0 };
    const int n = last - first + 1, whole = n / 4 * 4;
    for (int i = 0; i < n; ++i)
        parts[i < whole ? i % 4 : 0] += term (first + i);
    return (parts[0] + parts[1]) + (parts[2] + parts[3]);
}
} // namespace

TEST (PartialSums, RangesAndWeightedRangesEqualTheDocumentedOrderToTheBit)
{
    // Every range within 129 bins, over powers spanning 60 dB, so that a
    // reordered addition would show in the last bits.
    constexpr uint64_t seed = 20261213;
    SCOPED_TRACE ("seed " + std::to_string (seed));
    test::Noise noise (seed);
    std::array<float, 129> p {};
    std::array<double, 129> w {};
    for (size_t k = 0; k < p.size(); ++k)
    {
        p[k] = std::pow (10.0f, 3.0f * noise.next()) * (1.0f + 1.0e-3f * noise.next());
        w[k] = (double) (float) (1.0 + 0.5 * noise.next());
    }
    for (int first = 0; first < 129; ++first)
        for (int last = first - 1; last < 129; ++last)
        {
            const double wantSum = referenceSum (first, last, [&] (int k) { return (double) p[(size_t) k]; });
            const double wantDot = referenceSum (first, last, [&] (int k) { return (double) p[(size_t) k] * w[(size_t) k]; });
            ASSERT_EQ (sumRange (p.data(), first, last), wantSum) << "bins " << first << ".." << last;
            ASSERT_EQ (dotRange (p.data(), w.data(), first, last), wantDot) << "bins " << first << ".." << last;
        }
}
