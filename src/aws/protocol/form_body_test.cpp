#include "aws/protocol/form_body.h"

#include <gtest/gtest.h>

namespace tv::aws {
namespace {

TEST(PercentEncodeTest, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(percentEncode("AZaz09-_.~"), "AZaz09-_.~");
  EXPECT_EQ(percentEncode("arn:aws:iam::1:role/A b+c=d&e"), "arn%3Aaws%3Aiam%3A%3A1%3Arole%2FA%20b%2Bc%3Dd%26e");
  EXPECT_EQ(percentEncode("\xC3\xA9\x01"), "%C3%A9%01");
}

TEST(FormBodyTest, JoinsPairsInOrder) {
  FormBody body;
  body.add("Action", "AssumeRole").add("Empty", "").add("Filter.1.Value.1", "a/b");
  EXPECT_EQ(body.str(), "Action=AssumeRole&Empty=&Filter.1.Value.1=a%2Fb");
}

}  // namespace
}  // namespace tv::aws
