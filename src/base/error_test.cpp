/*
 * Checks how wrapped errors read, how AWS details are found through the chain, and how
 * TV_TRY_ASSIGN returns early.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(ErrorTest, WrappingJoinsMessagesOutermostFirst) {
  Error root("api error AccessDenied: nope", AwsErrorDetails{"AccessDenied", 403, "req-1"});
  Error mid = Error::wrap(root, "failed to list images in repository {}", "repo");
  Error top = Error::wrap(mid, "failed to list ECR repositories");
  EXPECT_EQ(top.text(), "failed to list ECR repositories: failed to list images in repository repo: api error AccessDenied: nope");
  EXPECT_EQ(fmt::format("{}", top), top.text());
  ASSERT_NE(top.awsDetails(), nullptr);
  // Neither wrapper carries details of its own, so the lookup passes top and mid and finds those
  // of root.
  EXPECT_EQ(top.awsCode(), "AccessDenied");
  EXPECT_EQ(top.awsDetails()->http_status, 403);
  EXPECT_EQ(top.awsDetails()->request_id, "req-1");
}

TEST(ErrorTest, PlainErrorHasNoAwsDetails) {
  Error e("failed to initialize AWS session");
  EXPECT_EQ(e.text(), "failed to initialize AWS session");
  EXPECT_EQ(e.awsDetails(), nullptr);
  EXPECT_EQ(e.awsCode(), "");
}

Result<int> half(int n) {
  if (n % 2 != 0) return failf("{} is odd", n);
  return n / 2;
}

Result<int> quarter(int n) {
  // quarter(8) goes from 8 to 4 to 2. quarter(6) gets 3 from this line, and the next one returns
  // the error of half(3).
  TV_TRY_ASSIGN(int h, half(n));
  TV_TRY_ASSIGN(int q, half(h));
  return q;
}

TEST(ErrorTest, TryReturnsTheFirstError) {
  EXPECT_EQ(quarter(8).value(), 2);
  ASSERT_FALSE(quarter(6).has_value());
  EXPECT_EQ(quarter(6).error().text(), "3 is odd");
}

}  // namespace
}  // namespace tv
