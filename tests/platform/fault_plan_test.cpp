/*
 * Checks that a planned fault comes back from exactly one call of one operation, counted from
 * zero, while other calls get the empty value, 0 or false. Calls of one operation do not advance
 * the count of another.
 */
#include "platform/file/fault_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Call { kFirst, kSecond, kLast };

TEST(FaultPlan, ThePlannedCallOfAnOperationFailsOnceAndNoOtherDoes) {
  const struct {
    int callIndex;
    std::vector<int> first;  // what each call of kFirst gets
  } cases[] = {
      {0, {5, 0, 0}},
      {2, {0, 0, 5}},
      {3, {0, 0, 0}},
  };
  // Index 3 lies past the three calls made, so that plan does not fire.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callIndex);
    FaultPlan<Call, Call::kLast, int> plan;
    plan.Plan(Call::kFirst, c.callIndex, 5);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      got.push_back(plan.Check(Call::kFirst));
      EXPECT_EQ(plan.Check(Call::kSecond), 0);
      EXPECT_EQ(plan.Check(Call::kLast), 0);
    }
    EXPECT_EQ(got, c.first);
  }
}

TEST(FaultPlan, CountsFromThePlanAndClearDisarms) {
  FaultPlan<Call, Call::kLast, bool> plan;
  EXPECT_FALSE(plan.Check(Call::kLast));
  // The Check above is not counted: index 1 means the second call from here.
  plan.Plan(Call::kLast, 1, true);
  EXPECT_FALSE(plan.Check(Call::kLast));
  EXPECT_TRUE(plan.Check(Call::kLast));
  plan.Plan(Call::kSecond, 0, true);
  plan.Clear();
  EXPECT_FALSE(plan.Check(Call::kSecond));
}

}  // namespace
