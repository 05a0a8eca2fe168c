#pragma once

#include "engine/Learn.h"

#include <gtest/gtest.h>

namespace sorvane::test
{
/** Two LEARN runs that must agree: both succeeded, with the same figures. */
inline void expectSameLearnFigures (const engine::LearnResult& a, const engine::LearnResult& b)
{
    ASSERT_TRUE (a.succeeded());
    ASSERT_TRUE (b.succeeded());
    EXPECT_EQ (a.bandLoHz, b.bandLoHz);
    EXPECT_EQ (a.bandHiHz, b.bandHiHz);
    EXPECT_EQ (a.amountPct, b.amountPct);
    EXPECT_EQ (a.refCalDb, b.refCalDb);
    EXPECT_EQ (a.confidentFrames, b.confidentFrames);
}
} // namespace sorvane::test
