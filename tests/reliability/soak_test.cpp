// A short soak: the long one's round of play for about a quarter of an hour of game time.
#include <gtest/gtest.h>

#include <limits>

#include "tests/reliability/soak.h"

TEST(SoakTest, QuarterHourOfPlayKeepsEveryRuleAndAFlatHeap) {
  const SoakReport report = runSoak(60000, 20000);
  ASSERT_EQ(report.problem, "") << describe(report);
  EXPECT_LE(report.heapAtEnd, report.heapAfterWarmUp) << describe(report);
  EXPECT_EQ(report.counterAtTop, std::numeric_limits<std::int32_t>::max());
  EXPECT_TRUE(report.refillRuleAtTop) << describe(report);
  EXPECT_GT(report.boostSteps, 1000u);
  EXPECT_GT(report.refills, 500u);
  EXPECT_GT(report.switchedOn, 10u);
  EXPECT_GT(report.switchedOff, 10u);
  EXPECT_EQ(report.lowestReserve, 0.0f);
  EXPECT_EQ(report.highestReserve, 100.0f);
}
