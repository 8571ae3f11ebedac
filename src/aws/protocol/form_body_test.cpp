/*
 * Pins the exact body text: which bytes are escaped, with UTF-8 encoded byte by byte and hex in
 * upper case, and how chained adds join, an empty value included.
 */
#include "aws/protocol/form_body.h"

#include <gtest/gtest.h>

namespace tv::aws {
namespace {

TEST(FormBodyTest, EncodesAllButUnreservedCharacters) {
  FormBody body;
  body.add("AZaz09-_.~", "arn:aws:iam::1:role/A b+c=d&e\xC3\xA9\x01");
  EXPECT_EQ(body.str(), "AZaz09-_.~=arn%3Aaws%3Aiam%3A%3A1%3Arole%2FA%20b%2Bc%3Dd%26e%C3%A9%01");
}

TEST(FormBodyTest, JoinsPairsInOrder) {
  FormBody body;
  body.add("Action", "AssumeRole").add("Empty", "").add("Filter.1.Value.1", "a/b");
  EXPECT_EQ(body.str(), "Action=AssumeRole&Empty=&Filter.1.Value.1=a%2Fb");
}

}  // namespace
}  // namespace tv::aws
