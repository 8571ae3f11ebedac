/*
 * Tests the tree walk against an organization held in memory. Each test fills the `units` and
 * `accounts` maps, calls readAccountPlacements, and compares the placements, the error or the
 * number of requests. The maps must be complete before that call, since the walk's threads read
 * them without a lock; the request counter is the one thing they change, and it has its own mutex.
 * Page tokens are plain list positions, so the expected request counts can be worked out by hand.
 */
#include "scanner/org_tree.h"

#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

namespace tv {
namespace {

namespace org = aws::organizations;

// An organization held in memory: the OUs and accounts under each parent, answered in pages of
// the size asked for (at most `largestPage`), with every request counted.
class TreeOrganization final : public OrganizationsClient {
 public:
  struct Unit {
    std::string id, name;
  };
  std::map<std::string, std::vector<Unit>> units;              // by parent id
  std::map<std::string, std::vector<std::string>> accounts;    // by parent id
  std::string rootId = "r-ab12";
  std::size_t largestPage = 20;
  std::set<std::string> failingParents;  // their account listings fail

  // Returns a copy taken under the lock, so looking up an operation with [] on the result leaves
  // the real counts alone.
  std::map<std::string, int> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  Result<org::DescribeAccountResponse> DescribeAccount(const org::DescribeAccountRequest&) override {
    return fail("not used");
  }
  Result<org::ListAccountsResponse> ListAccounts(const org::ListAccountsRequest&) override { return fail("not used"); }

  Result<org::ListRootsResponse> ListRoots(const org::ListRootsRequest&) override {
    count("ListRoots");
    org::ListRootsResponse page;
    // An empty rootId stands for an organization that answers with no root. The name "Root" is
    // given so that a path wrongly starting with it would show.
    if (!rootId.empty()) page.Roots.push_back(org::Root{std::nullopt, rootId, "Root"});
    return page;
  }

  Result<org::ListOrganizationalUnitsForParentResponse> ListOrganizationalUnitsForParent(
      const org::ListOrganizationalUnitsForParentRequest& request) override {
    count("ListOrganizationalUnitsForParent");
    org::ListOrganizationalUnitsForParentResponse page;
    const std::vector<Unit>& listed = under(units, request.ParentId);
    auto [from, to] = pageOf(listed.size(), request.NextToken, request.MaxResults, page.NextToken);
    for (std::size_t i = from; i < to; ++i) {
      const Unit& unit = listed[i];
      page.OrganizationalUnits.push_back(org::OrganizationalUnit{std::nullopt, unit.id, unit.name});
    }
    return page;
  }

  Result<org::ListAccountsForParentResponse> ListAccountsForParent(
      const org::ListAccountsForParentRequest& request) override {
    count("ListAccountsForParent");
    // Checked after counting, so a refused request still counts as one sent. The OU listing of the
    // same parent goes on working.
    if (failingParents.contains(request.ParentId)) {
      return std::unexpected(Error("api error TooManyRequestsException: Rate exceeded",
                                   AwsErrorDetails{"TooManyRequestsException", 400, "r"}));
    }
    org::ListAccountsForParentResponse page;
    const std::vector<std::string>& listed = under(accounts, request.ParentId);
    auto [from, to] = pageOf(listed.size(), request.NextToken, request.MaxResults, page.NextToken);
    for (std::size_t i = from; i < to; ++i) {
      org::Account account;
      account.Id = listed[i];
      page.Accounts.push_back(account);
    }
    return page;
  }

 private:
  // The listings are read from several threads at once: looked up, never added to (as operator[] would).
  template <typename T>
  static const std::vector<T>& under(const std::map<std::string, std::vector<T>>& byParent, const std::string& parent) {
    // Static, so that the reference returned for an unknown parent stays valid after the call.
    static const std::vector<T> none;
    const auto found = byParent.find(parent);
    return found == byParent.end() ? none : found->second;
  }

  void count(const std::string& operation) {
    std::lock_guard lock(mutex_);
    ++requests_[operation];
  }

  // Gives the half-open range [from, to) of the page and sets `next` when items remain. With 7
  // items and pages of 5, the first call gives 0 to 5 and token "5", the second 5 to 7 and no
  // token.
  std::pair<std::size_t, std::size_t> pageOf(std::size_t items, const std::optional<std::string>& token,
                                             std::optional<int> maxResults, std::optional<std::string>& next) {
    // The smaller of the two limits wins. A request that leaves out its page size gets pages of 1,
    // which would show in the request counts.
    const std::size_t size = std::min(largestPage, static_cast<std::size_t>(maxResults.value_or(1)));
    const std::size_t from = token ? std::stoul(*token) : 0;
    const std::size_t to = std::min(items, from + size);
    if (to < items) next = std::to_string(to);
    return {from, to};
  }

  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

// Consecutive ids, padded with zeros to 12 digits: first 1 and count 3 end with 000000000003.
std::vector<std::string> accountIds(int first, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(fmt::format("{:012}", first + i));
  return ids;
}

// Accounts sit directly under the root, one level down and three levels down. The OU without
// accounts must leave no trace in the result.
TEST(OrgTreeTest, PlacesEveryAccountUnderItsParentWithThePathOfNamesFromTheFirstLevel) {
  TreeOrganization tree;
  // The first name itself holds a comma, quotes, the separator and a non-ASCII letter. It must
  // come through unchanged, so a path cannot in general be split back into names.
  tree.units["r-ab12"] = {{"ou-ab12-sales001", "Sales, \"EMEA\" / Z\xc3\xbcrich"}, {"ou-ab12-eng00001", "Eng"},
                          {"ou-ab12-empty001", "Empty"}};
  tree.units["ou-ab12-eng00001"] = {{"ou-ab12-platform", "Platform"}};
  tree.units["ou-ab12-platform"] = {{"ou-ab12-core0001", "Core"}};
  tree.accounts["r-ab12"] = {"100000000001"};
  tree.accounts["ou-ab12-sales001"] = {"100000000002"};
  tree.accounts["ou-ab12-core0001"] = {"100000000003", "100000000004"};

  auto placements = readAccountPlacements(tree);

  ASSERT_TRUE(placements) << placements.error().text();
  EXPECT_EQ(*placements, (AccountPlacements{
                             {"100000000001", {"r-ab12", ""}},
                             {"100000000002", {"ou-ab12-sales001", "Sales, \"EMEA\" / Z\xc3\xbcrich"}},
                             {"100000000003", {"ou-ab12-core0001", "Eng / Platform / Core"}},
                             {"100000000004", {"ou-ab12-core0001", "Eng / Platform / Core"}},
                         }));
}

// Some hundreds of accounts in a few dozen OUs, in small pages: one request per parent and
// listing, plus one per further page, never one per account.
TEST(OrgTreeTest, CostsARequestPerParentAndListingAndPerFurtherPage) {
  TreeOrganization tree;
  int nextAccount = 1;
  for (int top = 0; top < 6; ++top) {
    const std::string topId = fmt::format("ou-ab12-top{:05}", top);
    tree.units["r-ab12"].push_back({topId, fmt::format("Top {}", top)});
    for (int sub = 0; sub < 5; ++sub) {
      const std::string subId = fmt::format("ou-ab12-sub{}{:04}", top, sub);
      tree.units[topId].push_back({subId, fmt::format("Sub {}", sub)});
      // Ten accounts for each of the 30 sub-OUs, with ids running on from 1 to 300.
      tree.accounts[subId] = accountIds(nextAccount, 10);
      nextAccount += 10;
    }
  }
  // Replaces the ten accounts the loop gave to the first sub-OU, so ids 1 to 10 belong to nobody
  // and 29 sub-OUs keep their ten.
  tree.accounts["ou-ab12-sub00000"] = accountIds(nextAccount, 45);  // three pages of 20
  nextAccount += 45;
  tree.units["r-ab12"].push_back({"ou-ab12-last0000", "Last"});  // 7 OUs under the root: pages of 5 below
  // Lower than the page size the walk asks for, so this limit decides how many pages each listing
  // takes.
  tree.largestPage = 5;

  auto placements = readAccountPlacements(tree);

  ASSERT_TRUE(placements) << placements.error().text();
  EXPECT_EQ(placements->size(), 29u * 10 + 45);
  // The highest id, 345, is the last of the 45 and arrives on the final page, so finding it shows
  // that paging ran to the end.
  EXPECT_EQ(placements->at(fmt::format("{:012}", nextAccount - 1)).ouPath, "Top 0 / Sub 0");
  // The root, its 7 OUs and the 30 sub-OUs: 38 parents, which makes 39 OU requests and 1 + 7 + 58
  // + 9 = 75 account requests.
  const int parents = 1 + 7 + 30;
  // Pages of 5: the root's 7 OUs take 2 pages, every other parent's OUs 1 (an empty page included);
  // a sub-OU's 10 accounts 2 pages, the 45 of one of them 9, every other parent's none 1.
  EXPECT_EQ(tree.requests(), (std::map<std::string, int>{
                                 {"ListRoots", 1},
                                 {"ListOrganizationalUnitsForParent", parents + 1},
                                 {"ListAccountsForParent", 1 + 7 + 29 * 2 + 9},
                             }));
}

TEST(OrgTreeTest, OneFailedListingFailsTheWholeTree) {
  TreeOrganization tree;
  tree.units["r-ab12"] = {{"ou-ab12-a0000001", "A"}};
  tree.units["ou-ab12-a0000001"] = {{"ou-ab12-b0000001", "B"}};
  tree.accounts["ou-ab12-a0000001"] = accountIds(1, 3);
  // The failure sits at the deepest level, while accounts under its parent can be listed. Those
  // must not come back as a partial result.
  tree.failingParents = {"ou-ab12-b0000001"};

  auto placements = readAccountPlacements(tree);

  ASSERT_FALSE(placements);
  // The service's error arrives unchanged, with no text added by the walk.
  EXPECT_EQ(placements.error().text(), "api error TooManyRequestsException: Rate exceeded");
}

TEST(OrgTreeTest, AnOuMetAgainIsWalkedOnceAndNoRootIsAFailure) {
  TreeOrganization tree;
  // A service that answers an OU as its own grandchild must not send the walk round forever.
  tree.units["r-ab12"] = {{"ou-ab12-a0000001", "A"}};
  tree.units["ou-ab12-a0000001"] = {{"ou-ab12-b0000001", "B"}};
  tree.units["ou-ab12-b0000001"] = {{"ou-ab12-a0000001", "A again"}};
  tree.accounts["ou-ab12-b0000001"] = {"100000000001"};

  auto placements = readAccountPlacements(tree);

  ASSERT_TRUE(placements) << placements.error().text();
  // The account's path is the one of the first way down; "A again" appears nowhere, as the second
  // meeting queues nothing.
  EXPECT_EQ(*placements, (AccountPlacements{{"100000000001", {"ou-ab12-b0000001", "A / B"}}}));
  // One request each for the root, A and B; walking A a second time would make it at least 4.
  EXPECT_EQ(tree.requests()["ListOrganizationalUnitsForParent"], 3);

  TreeOrganization rootless;
  // ListRoots succeeds here with an empty page, so the error comes from the walk's own check and
  // not from the client.
  rootless.rootId = "";
  auto none = readAccountPlacements(rootless);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "Organizations ListRoots returned no root");
}

}  // namespace
}  // namespace tv
