/*
 * Runs forEachPage over scripted answers, without a service client. The parameterized test records
 * the token of each request and counts the pages handed on, covering both rules for empty tokens
 * and tokens that come back; a separate test covers a failing request.
 */
#include "counter/paging.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tv::counter {
namespace {

using ::testing::ElementsAreArray;

// The loop needs no more of a request or response than a NextToken member, so these two stand in
// for the AWS messages.
struct FakeRequest {
  std::optional<std::string> NextToken;
};

struct FakeResponse {
  int items = 0;
  std::optional<std::string> NextToken;
};

struct TokenCase {
  std::string name;
  EmptyToken emptyToken;
  std::vector<std::optional<std::string>> answered;  // the NextToken of each answer, in order
  std::vector<std::optional<std::string>> sent;      // the NextToken of each request the loop sends
  int pagesHandled;
  bool comesBack;  // the listing ends with the repeated-token error
};

class ForEachPageTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ForEachPageTest, FollowsTokensAndStopsAtOneThatComesBack) {
  const TokenCase& c = GetParam();
  std::vector<std::optional<std::string>> sent;
  int handled = 0;
  Status status = forEachPage(
      FakeRequest{}, Listing{"ECS", "ListServices", c.emptyToken},
      [&](const FakeRequest& request) -> Result<FakeResponse> {
        sent.push_back(request.NextToken);
        // The token was recorded just before, so size() - 1 is the index of this request's answer.
        // at() throws if the loop asks for more pages than the case scripts.
        return FakeResponse{1, c.answered.at(sent.size() - 1)};
      },
      [&handled](FakeResponse& page) -> Status {
        // Each answer holds one item, so the sum equals the number of pages handed on.
        handled += page.items;
        return {};
      });

  EXPECT_THAT(sent, ElementsAreArray(c.sent));
  EXPECT_EQ(handled, c.pagesHandled);
  if (c.comesBack) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "ECS ListServices returned a page token it had returned before");
  } else {
    EXPECT_TRUE(status);
  }
}

const std::nullopt_t kEnd = std::nullopt;

// In AnEarlierToken the third answer repeats "a": three requests were sent, but that page is
// refused before its handler runs, so only 2 are handled. In EmptyTokenIsSentOnce the empty token
// is sent back like any other, giving three requests and 3 pages.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ForEachPageTest,
    ::testing::Values(
        TokenCase{"DistinctTokens", EmptyToken::Ends, {"a", "b", kEnd}, {kEnd, "a", "b"}, 3, false},
        TokenCase{"TheTokenJustSent", EmptyToken::Ends, {"a", "a"}, {kEnd, "a"}, 1, true},
        TokenCase{"AnEarlierToken", EmptyToken::Continues, {"a", "b", "a"}, {kEnd, "a", "b"}, 2, true},
        TokenCase{"EmptyTokenEnds", EmptyToken::Ends, {"a", ""}, {kEnd, "a"}, 2, false},
        TokenCase{"EmptyTokenIsSentOnce", EmptyToken::Continues, {"", "a", kEnd}, {kEnd, "", "a"}, 3, false},
        TokenCase{"EmptyTokenThatComesBack", EmptyToken::Continues, {"", ""}, {kEnd, ""}, 1, true}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(ForEachPageTest, FailuresPassThroughUnchanged) {
  int requests = 0;
  Status status = forEachPage(
      FakeRequest{}, Listing{"Cloud Control", "ListResources", EmptyToken::Continues},
      [&requests](const FakeRequest&) -> Result<FakeResponse> {
        // The first answer carries a token, so a second request follows and fails; its text must
        // come back without a prefix, and no third request may be sent.
        if (++requests == 2) return fail("throttled");
        return FakeResponse{1, "a"};
      },
      [](FakeResponse&) -> Status { return {}; });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "throttled");
  EXPECT_EQ(requests, 2);
}

}  // namespace
}  // namespace tv::counter
