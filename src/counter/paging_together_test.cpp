#include "counter/paging_together.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tv::counter {
namespace {

struct ListingRequest {
  std::string Name;
  std::optional<std::string> NextToken;
};

struct ListingResponse {
  int items = 0;
  std::optional<std::string> NextToken;
};

// Listing name -> its pages in order.
using Scripts = std::map<std::string, std::vector<Result<ListingResponse>>>;

// Listing "<name>" answers page after page from its script; every batch it was sent is recorded
// as "<name>@<token>" entries.
struct ScriptedListings {
  Scripts scripts;
  std::map<std::string, std::size_t> asked;
  std::vector<std::vector<std::string>> batches;

  std::vector<Result<ListingResponse>> send(std::span<const ListingRequest> requests) {
    auto& batch = batches.emplace_back();
    std::vector<Result<ListingResponse>> answers;
    for (const auto& request : requests) {
      batch.push_back(request.Name + "@" + request.NextToken.value_or("-"));
      answers.push_back(scripts.at(request.Name).at(asked[request.Name]++));
    }
    return answers;
  }
  auto sender() {
    return [this](std::span<const ListingRequest> requests) { return send(requests); };
  }
};

Result<ListingResponse> page(int items, std::optional<std::string> next = std::nullopt) {
  return ListingResponse{items, std::move(next)};
}

// Names listings r0, r1, ... one page long each, until a test scripts one otherwise.
std::vector<std::string> onePageListings(ScriptedListings& fake, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back("r" + std::to_string(i));
    fake.scripts[names.back()] = {page(1)};
  }
  return names;
}

std::vector<ListingRequest> requestsFor(const std::vector<std::string>& names) {
  std::vector<ListingRequest> requests;
  for (const auto& name : names) requests.push_back({name, std::nullopt});
  return requests;
}

const Listing kImages{"ECR", "DescribeImages", EmptyToken::Continues};
const Listing kImageIds{"ECR", "ListImages", EmptyToken::Ends};

TEST(ForEachPageTogetherTest, PagesInRoundsOfTheListingsThatHaveMoreEightAtATime) {
  ScriptedListings fake;
  const std::vector<std::string> names = onePageListings(fake, 10);
  fake.scripts["r0"] = {page(1, "x"), page(2, "y"), page(3)};
  fake.scripts["r9"] = {page(10, ""), page(20)};
  std::map<std::string, std::vector<int>> handed;
  auto outcome = forEachPageTogether(
      requestsFor(names), kImages, fake.sender(),
      [&](std::size_t listing, const ListingResponse& response) -> Status {
        handed[names[listing]].push_back(response.items);
        return {};
      });
  ASSERT_TRUE(outcome);
  using Batch = std::vector<std::string>;
  EXPECT_THAT(fake.batches, ::testing::ElementsAre(Batch{"r0@-", "r1@-", "r2@-", "r3@-", "r4@-", "r5@-", "r6@-", "r7@-"},
                                                   Batch{"r8@-", "r9@-"}, Batch{"r0@x", "r9@"}, Batch{"r0@y"}));
  EXPECT_EQ(handed["r0"], (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(handed["r9"], (std::vector<int>{10, 20}));
  EXPECT_EQ(handed.size(), 10u);
}

struct FailureCase {
  std::string name;
  Scripts scripts;  // for listings a, b, c, d
  std::string rejectedPage;  // onPage fails for this listing's first page
  std::size_t listing;       // the one whose failure is reported
  std::string error;
  std::vector<std::vector<std::string>> batches;
};

class ForEachPageTogetherFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The failure reported is the one the listings would have met one after another.
TEST_P(ForEachPageTogetherFailureTest, ReportsTheFirstListingThatFailed) {
  const FailureCase& c = GetParam();
  ScriptedListings fake{c.scripts, {}, {}};
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  auto outcome = forEachPageTogether(
      requestsFor(names), kImages, fake.sender(),
      [&](std::size_t listing, const ListingResponse&) -> Status {
        if (names[listing] == c.rejectedPage) return fail("rejected page");
        return {};
      });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().listing, c.listing);
  EXPECT_EQ(outcome.error().error.text(), c.error);
  EXPECT_EQ(fake.batches, c.batches);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ForEachPageTogetherFailureTest,
    ::testing::Values(
        // b fails on its second page, after c failed on its first: b's is the one; d stops with
        // c, and only b goes on.
        FailureCase{"AnEarlierListingFailingLater",
                    {{"a", {page(1)}}, {"b", {page(1, "t"), fail("b throttled")}}, {"c", {fail("c denied")}},
                     {"d", {page(1, "u")}}},
                    "",
                    1,
                    "b throttled",
                    {{"a@-", "b@-", "c@-", "d@-"}, {"b@t"}}},
        FailureCase{"APageItsHandlerRejects",
                    {{"a", {page(1)}}, {"b", {page(1)}}, {"c", {page(1)}}, {"d", {fail("d denied")}}},
                    "b",
                    1,
                    "rejected page",
                    {{"a@-", "b@-", "c@-", "d@-"}}},
        FailureCase{"ATokenThatComesBack",
                    {{"a", {page(1, "t"), page(1, "t")}}, {"b", {page(1)}}, {"c", {page(1)}}, {"d", {page(1)}}},
                    "",
                    0,
                    "ECR DescribeImages returned a page token it had returned before",
                    {{"a@-", "b@-", "c@-", "d@-"}, {"a@t"}}}),
    [](const auto& testCase) { return testCase.param.name; });

// Group 0 describes images of a, b, c; group 1 lists those of x, y, z after them.
struct GroupsCase {
  std::string name;
  Scripts scripts;
  std::vector<std::optional<std::pair<std::size_t, std::string>>> failures;  // per group: listing, error
  std::vector<std::string> handed;                                           // "<group>/<listing>"
  std::vector<std::vector<std::string>> batches;
};

class ForEachPageTogetherGroupsTest : public ::testing::TestWithParam<GroupsCase> {};

TEST_P(ForEachPageTogetherGroupsTest, ReportsEachGroupsFirstFailure) {
  const GroupsCase& c = GetParam();
  ScriptedListings fake{c.scripts, {}, {}};
  std::vector<ListingGroup<ListingRequest>> groups = {{kImages, requestsFor({"a", "b", "c"})},
                                                      {kImageIds, requestsFor({"x", "y", "z"})}};
  std::vector<std::string> handed;
  auto failures = forEachPageTogether(
      std::move(groups), fake.sender(),
      [&](std::size_t group, std::size_t listing, const ListingResponse&) -> Status {
        handed.push_back(std::to_string(group) + "/" + std::to_string(listing));
        return {};
      });
  std::vector<std::optional<std::pair<std::size_t, std::string>>> reported;
  for (const auto& failure : failures) {
    reported.push_back(failure ? std::optional(std::pair(failure->listing, failure->error.text())) : std::nullopt);
  }
  EXPECT_EQ(reported, c.failures);
  EXPECT_EQ(handed, c.handed);
  EXPECT_EQ(fake.batches, c.batches);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ForEachPageTogetherGroupsTest,
    ::testing::Values(
        // y fails first, then x, earlier in listing order; z ends with y, while a pages on to its end.
        GroupsCase{"ALaterGroupFailingLeavesTheEarlierGoing",
                   {{"a", {page(1, "t"), page(1, "t2"), page(1)}}, {"b", {page(1)}}, {"c", {page(1)}},
                    {"x", {page(1, "u"), fail("x throttled")}}, {"y", {fail("y denied")}}, {"z", {page(1, "v")}}},
                   {std::nullopt, std::pair<std::size_t, std::string>{0, "x throttled"}},
                   {"0/0", "0/1", "0/2", "1/0", "0/0", "0/0"},
                   {{"a@-", "b@-", "c@-", "x@-", "y@-", "z@-"}, {"a@t", "x@u"}, {"a@t2"}}},
        // b's failure ends c and the whole later group, the listings before b going on.
        GroupsCase{"AnEarlierGroupFailingEndsTheLaterOnes",
                   {{"a", {page(1, "t"), page(1)}}, {"b", {fail("b denied")}}, {"c", {page(1, "w")}},
                    {"x", {page(1, "u")}}, {"y", {page(1)}}, {"z", {page(1)}}},
                   {std::pair<std::size_t, std::string>{1, "b denied"}, std::nullopt},
                   {"0/0", "0/0"},
                   {{"a@-", "b@-", "c@-", "x@-", "y@-", "z@-"}, {"a@t"}}},
        // Both fail, the later group first. Its own listing rules its tokens: y's empty one ends
        // it, and z's repeated one names ListImages.
        GroupsCase{"BothGroupsFailing",
                   {{"a", {page(1, "t"), page(1, "t2"), fail("a throttled")}}, {"b", {page(1)}}, {"c", {page(1)}},
                    {"x", {page(1)}}, {"y", {page(1, "")}}, {"z", {page(1, "v"), page(1, "v")}}},
                   {std::pair<std::size_t, std::string>{0, "a throttled"},
                    std::pair<std::size_t, std::string>{2, "ECR ListImages returned a page token it had returned before"}},
                   {"0/0", "0/1", "0/2", "1/0", "1/1", "1/2", "0/0"},
                   {{"a@-", "b@-", "c@-", "x@-", "y@-", "z@-"}, {"a@t", "z@v"}, {"a@t2"}}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(ForEachPageTogetherTest, AFailureLeavesTheLaterSlicesUnsent) {
  ScriptedListings fake;
  const std::vector<std::string> names = onePageListings(fake, 20);
  fake.scripts["r3"] = {fail("r3 denied")};
  auto outcome = forEachPageTogether(
      requestsFor(names), kImages, fake.sender(),
      [](std::size_t, const ListingResponse&) -> Status { return {}; });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().listing, 3u);
  ASSERT_EQ(fake.batches.size(), 1u);
  EXPECT_EQ(fake.batches[0].size(), kRequestsInFlight);
}

}  // namespace
}  // namespace tv::counter
