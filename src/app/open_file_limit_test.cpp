/*
 * Changes the real descriptor limits of the test process, calls raiseOpenFileLimit and reads the
 * limits back. Both tests put the original limits back at their end, as the limits apply to the
 * whole process.
 */
#include "app/open_file_limit.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(OpenFileLimit, RaisesTheSoftLimitToTheHardOne) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  // The hard limit has to be above 256, or lowering the soft limit to 256 leaves nothing to raise.
  if (original.rlim_max != RLIM_INFINITY && original.rlim_max <= 256) GTEST_SKIP() << "hard limit too low";

  rlimit lowered = original;
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  const rlim_t raised = raiseOpenFileLimit();
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, raised);
  EXPECT_GT(now.rlim_cur, 256U);
  if (original.rlim_max != RLIM_INFINITY) {
    EXPECT_EQ(now.rlim_cur, original.rlim_max);
  }
  EXPECT_EQ(now.rlim_max, original.rlim_max);

  ::setrlimit(RLIMIT_NOFILE, &original);
}

TEST(OpenFileLimit, LeavesALimitAlreadyAtTheHardOne) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  raiseOpenFileLimit();
  rlimit first{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &first), 0);
  // The first call has already raised the limit, so the second has to report the same value.
  EXPECT_EQ(raiseOpenFileLimit(), first.rlim_cur);
  ::setrlimit(RLIMIT_NOFILE, &original);
}

}  // namespace
}  // namespace tv
