/*
 * Checks the budget's arithmetic with made-up time points, so idle limits pass without waiting,
 * and the process ceiling by really lowering the open-file limit for a moment.
 */
#include "aws/http/connection_budget.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace tv::aws {
namespace {

using namespace std::chrono_literals;
using BudgetClock = ConnectionBudget::Clock;

TEST(ConnectionBudgetTest, KeepsForEveryHostTheMostRequestsItHadInFlightAtOnce) {
  ConnectionBudget budget(50s, 1000);
  const auto t0 = BudgetClock::time_point{} + 1h;
  for (int i = 0; i < 7; ++i) budget.started("cloudcontrolapi.us-east-1", t0);
  budget.started("ecs.us-east-1", t0);
  for (int i = 0; i < 7; ++i) budget.finished("cloudcontrolapi.us-east-1", t0 + 1s);
  budget.finished("ecs.us-east-1", t0 + 1s);
  // One at a time afterwards does not lower what the host may need again.
  budget.started("cloudcontrolapi.us-east-1", t0 + 2s);
  budget.finished("cloudcontrolapi.us-east-1", t0 + 3s);
  // The peaks add up: 7 for the first host and 1 for the second.
  EXPECT_EQ(budget.connectionsToKeep(t0 + 3s), 8u);
}

TEST(ConnectionBudgetTest, AHostStopsCountingOnceIdleLongerThanTheLimitButNeverWhileBusy) {
  ConnectionBudget budget(50s, 1000);
  const auto t0 = BudgetClock::time_point{} + 1h;
  budget.started("quiet", t0);
  budget.started("quiet", t0);
  budget.finished("quiet", t0 + 1s);
  budget.finished("quiet", t0 + 1s);
  budget.started("busy", t0);  // still in flight however long it takes
  budget.started("recent", t0 + 40s);
  budget.finished("recent", t0 + 41s);
  // quiet has been idle for 49 s and still counts its peak of 2, plus 1 each for busy and recent.
  EXPECT_EQ(budget.connectionsToKeep(t0 + 50s), 4u);
  // At 51 s idle, quiet is dropped; busy and recent remain.
  EXPECT_EQ(budget.connectionsToKeep(t0 + 52s), 2u);
  // recent has now been idle for 59 s, so only busy counts.
  EXPECT_EQ(budget.connectionsToKeep(t0 + 100s), 1u);
  // The quiet host starts over from what it needs now.
  budget.started("quiet", t0 + 100s);
  EXPECT_EQ(budget.connectionsToKeep(t0 + 100s), 2u);
}

TEST(ConnectionBudgetTest, StaysBetweenOneAndTheCeiling) {
  ConnectionBudget budget(50s, 10);
  const auto t0 = BudgetClock::time_point{} + 1h;
  // No host is known, so the sum of 0 is raised to 1.
  EXPECT_EQ(budget.connectionsToKeep(t0), 1u);
  // Four requests for each of 16 hosts sum to 64, which the ceiling cuts to 10.
  for (int i = 0; i < 64; ++i) budget.started("host-" + std::to_string(i % 16), t0);
  EXPECT_EQ(budget.connectionsToKeep(t0), 10u);
  budget.finished("never-started", t0);  // ignored
  EXPECT_EQ(budget.connectionsToKeep(t0), 10u);
}

TEST(ConnectionBudgetTest, TheProcessCeilingLeavesHalfTheOpenFileLimitFree) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The soft limit cannot be set above the hard one, so 300 must fit under it.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 300) GTEST_SKIP() << "the open-file limit is too low";
  rlimit lowered = saved;
  lowered.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t ceiling = connectionCeilingForProcess();
  // Restored before the expectation, since the limit applies to the whole process and later tests
  // share it.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(ceiling, 150u);
}

}  // namespace
}  // namespace tv::aws
