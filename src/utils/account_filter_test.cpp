/*
 * Runs the account filter against a mock Organizations client and a recording logger, and compares
 * kept records, outcomes, states and log lines with the listing. Listed and described records are
 * built to differ, so a test can tell which of the two the filter used. Because requests may come
 * from several threads, the scripted answers go by account id and take a lock, and the requests
 * are compared sorted or by count. The last test holds answers back to see how many run at once.
 */
#include "utils/account_filter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Invoke;
using testing::MockOrganizationsClient;
using testing::RecordingLogger;
namespace org = aws::organizations;

OrgAccount listed(std::string id, std::optional<std::string> status) {
  OrgAccount a;
  a.Id = std::move(id);
  a.Status = std::move(status);
  a.Name = "listed-" + *a.Id;
  a.Email = *a.Id + "@example.com";
  return a;
}

// DescribeAccount answers by account id; every request is kept (the descriptions run side by
// side, so `described` is in the order they happened to be asked).
struct DescribeScript {
  std::shared_ptr<MockOrganizationsClient> client = std::make_shared<MockOrganizationsClient>();
  std::mutex mutex;
  std::vector<std::string> described;

  // Copies under the lock and sorts, because the order in which the threads reach the mock can
  // change from run to run.
  std::vector<std::string> describedSorted() {
    std::lock_guard lock(mutex);
    std::vector<std::string> sorted = described;
    std::ranges::sort(sorted);
    return sorted;
  }

  // The mock's action keeps this object's address, so the script must outlive the calls and stay
  // in place; its mutex already rules out copying and moving.
  explicit DescribeScript(std::map<std::string, Result<org::DescribeAccountResponse>> answers) {
    // The filter is handed its listing and must not ask for another.
    EXPECT_CALL(*client, ListAccounts(_)).Times(0);
    EXPECT_CALL(*client, DescribeAccount(_))
        .WillRepeatedly(Invoke([this, answers = std::move(answers)](const org::DescribeAccountRequest& request) {
          std::lock_guard lock(mutex);
          described.push_back(request.AccountId);
          // An id without a scripted answer makes at throw, so an unexpected request cannot pass
          // unnoticed.
          return answers.at(request.AccountId);
        }));
  }
};

// The id and name match no listed record, so a filter that returned the described record in place
// of the listed one would fail the comparison of kept accounts.
Result<org::DescribeAccountResponse> describedAs(std::optional<std::string> status) {
  OrgAccount a;
  a.Id = "ignored";
  a.Status = std::move(status);
  a.Name = "described";
  return org::DescribeAccountResponse{a};
}

// The nine accounts cover exclusion, a failed call, an answer without an account, an answer
// without a status, and states that are or are not exactly "ACTIVE". In the first two the listed
// status contradicts the described one, so the test shows that the description decides.
TEST(AccountFilterTest, KeepsListedRecordsOfAccountsDescribedAsActive) {
  DescribeScript script({
      {"100000000001", describedAs("SUSPENDED")},  // listed ACTIVE, described otherwise
      {"100000000002", describedAs("ACTIVE")},     // listed SUSPENDED, described ACTIVE
      {"100000000004", std::unexpected(Error("api error TooManyRequestsException: Rate exceeded, slow down",
                                             AwsErrorDetails{"TooManyRequestsException", 400, "r"}))},
      {"100000000005", describedAs(std::nullopt)},
      {"100000000006", describedAs("active")},
      {"100000000007", describedAs("PENDING_CLOSURE")},
      {"100000000008", describedAs("ACTIVE")},
      {"100000000009", org::DescribeAccountResponse{}},
  });
  auto logger = std::make_shared<RecordingLogger>();
  std::vector<OrgAccount> accounts = {
      listed("100000000001", "ACTIVE"),    listed("100000000002", "SUSPENDED"), listed("100000000003", "ACTIVE"),
      listed("100000000004", "ACTIVE"),    listed("100000000005", "ACTIVE"),    listed("100000000006", "ACTIVE"),
      listed("100000000007", "ACTIVE"),    listed("100000000008", std::nullopt), listed("100000000009", "ACTIVE"),
  };
  // Exclusion is by exact text: the blank-led and shortened entries exclude nothing.
  std::vector<std::string> exclude = {" 100000000002", "100000000003", "10000000000", "100000000008 "};

  accountFilter filter = NewAccountFilter(accounts, script.client, logger, exclude);
  auto kept = filter.FilterActiveAccounts();

  // Accounts 2 and 8 remain, just as the listing had them: account 2 keeps its listed "SUSPENDED"
  // although it was described as "ACTIVE".
  EXPECT_EQ(kept, (std::vector<OrgAccount>{accounts[1], accounts[7]}));
  using enum AccountOutcome;
  EXPECT_EQ(filter.Outcomes(), (std::vector<AccountOutcome>{Suspended, Kept, Excluded, DescriptionFailed, Suspended,
                                                            Suspended, Suspended, Kept, Suspended}));
  // The described state, the listed one for the excluded account, none where the description failed
  // or told none; exactly as told ("active" is no ACTIVE).
  EXPECT_EQ(filter.States(), (std::vector<std::string>{"SUSPENDED", "ACTIVE", "ACTIVE", "", "", "active",
                                                       "PENDING_CLOSURE", "ACTIVE", ""}));
  // Account 3 is absent because an excluded account costs no request.
  EXPECT_EQ(script.describedSorted(),
            (std::vector<std::string>{"100000000001", "100000000002", "100000000004", "100000000005", "100000000006",
                                      "100000000007", "100000000008", "100000000009"}));
  // The failed account 4 leaves two records, the cause and then the skip, while the kept accounts
  // 2 and 8 leave none.
  std::vector<std::vector<std::string>> expected = {
      {"Skipping suspended account: 100000000001"},
      {"Skipping excluded account: 100000000003"},
      {"Failed to describe account 100000000004: api error TooManyRequestsException: Rate exceeded, slow down"},
      {"Skipping suspended account: 100000000004"},
      {"Skipping suspended account: 100000000005"},
      {"Skipping suspended account: 100000000006"},
      {"Skipping suspended account: 100000000007"},
      {"Skipping suspended account: 100000000009"},
  };
  EXPECT_EQ(logger->records, expected);
}

// Organizations retired Status for State: State decides, Status only where State is absent.
TEST(AccountFilterTest, StateDecidesAndTheRetiredStatusOnlyWhenStateIsAbsent) {
  struct Shape {
    std::optional<std::string> state, status;
    bool kept;
  };
  // The last shape has a State that is present but empty; it hides the "ACTIVE" Status, so the
  // account is dropped.
  const std::vector<Shape> shapes = {
      {"ACTIVE", std::nullopt, true},       {"ACTIVE", "SUSPENDED", true},        {"SUSPENDED", "ACTIVE", false},
      {"PENDING_ACTIVATION", std::nullopt, false}, {"PENDING_CLOSURE", std::nullopt, false},
      {"CLOSED", std::nullopt, false},      {std::nullopt, "ACTIVE", true},       {std::nullopt, "SUSPENDED", false},
      {std::nullopt, std::nullopt, false},  {"", "ACTIVE", false},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.state.value_or("(no State)") + " / " + shape.status.value_or("(no Status)"));
    org::Account described;
    described.Id = "100000000001";
    described.State = shape.state;
    described.Status = shape.status;
    DescribeScript script({{"100000000001", org::DescribeAccountResponse{described}}});
    auto logger = std::make_shared<RecordingLogger>();

    accountFilter filter = NewAccountFilter({listed("100000000001", "ACTIVE")}, script.client, logger, {});
    auto kept = filter.FilterActiveAccounts();

    EXPECT_EQ(kept.size(), shape.kept ? 1u : 0u);
    EXPECT_EQ(filter.States(), std::vector<std::string>{shape.state ? *shape.state : shape.status.value_or("")});
    using Records = std::vector<std::vector<std::string>>;
    EXPECT_EQ(logger->records, shape.kept ? Records{} : Records{{"Skipping suspended account: 100000000001"}});
  }
}

// The filter works by position and not by id, so a repeated id gives two requests and two kept
// records.
TEST(AccountFilterTest, AccountListedTwiceIsDescribedAndKeptTwice) {
  DescribeScript script({{"100000000001", describedAs("ACTIVE")}});
  auto logger = std::make_shared<RecordingLogger>();
  std::vector<OrgAccount> accounts = {listed("100000000001", "ACTIVE"), listed("100000000001", "ACTIVE")};

  auto kept = NewAccountFilter(accounts, script.client, logger, {}).FilterActiveAccounts();

  EXPECT_EQ(kept.size(), 2u);
  // Read without the lock, since FilterActiveAccounts has joined its helper threads by the time it
  // returns.
  EXPECT_EQ(script.described.size(), 2u);
  EXPECT_TRUE(logger->records.empty());
}

// Descriptions go side by side, never more than kDescriptionsInFlight at once, and the run log
// and the kept accounts keep the listing's order whatever order the answers come in.
TEST(AccountFilterTest, DescriptionsGoAFewAtATimeAndOutcomesKeepTheListingOrder) {
  constexpr int kAccounts = 13;
  auto client = std::make_shared<MockOrganizationsClient>();
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t inFlight = 0;
  std::size_t mostInFlight = 0;
  // The ten-second limit ends the wait if too few calls ever overlap, so the test then fails on
  // the peak count instead of hanging.
  EXPECT_CALL(*client, DescribeAccount(_)).WillRepeatedly(Invoke([&](const org::DescribeAccountRequest& request) {
    std::unique_lock lock(mutex);
    // The peak is raised before the wait and never falls, so once it reaches 4 the waiting calls
    // are released and later ones go straight through.
    mostInFlight = std::max(mostInFlight, ++inFlight);
    changed.notify_all();
    // Each answer waits until the most allowed are in flight (or the listing runs short), so
    // answers come back in an order of their own.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return mostInFlight == kDescriptionsInFlight; });
    --inFlight;
    // The last three digits of the id are the account's number: "100000000006" gives 6, a multiple
    // of 3, so that account is suspended.
    const bool active = std::stoi(request.AccountId.substr(9)) % 3 != 0;
    return describedAs(active ? "ACTIVE" : "SUSPENDED");
  }));
  std::vector<OrgAccount> accounts;
  std::vector<OrgAccount> expectedKept;
  std::vector<std::vector<std::string>> expectedLog;
  // Of the numbers 1 to 13, the multiples 3, 6, 9 and 12 are expected in the log and the other
  // nine among the kept.
  for (int i = 1; i <= kAccounts; ++i) {
    accounts.push_back(listed(fmt::format("100000000{:03}", i), "ACTIVE"));
    if (i % 3 != 0) {
      expectedKept.push_back(accounts.back());
    } else {
      expectedLog.push_back({"Skipping suspended account: " + *accounts.back().Id});
    }
  }
  auto logger = std::make_shared<RecordingLogger>();

  auto kept = NewAccountFilter(accounts, client, logger, {}).FilterActiveAccounts();

  // Equality catches a filter that goes over the limit as well as one that asks for fewer at a
  // time.
  EXPECT_EQ(mostInFlight, kDescriptionsInFlight);
  EXPECT_EQ(kept, expectedKept);
  EXPECT_EQ(logger->records, expectedLog);
}

}  // namespace
}  // namespace tv
