#include "utils/account_filter.h"

#include <map>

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

// DescribeAccount answers by account id; every request is kept.
struct DescribeScript {
  std::shared_ptr<MockOrganizationsClient> client = std::make_shared<MockOrganizationsClient>();
  std::vector<std::string> described;

  explicit DescribeScript(std::map<std::string, Result<org::DescribeAccountResponse>> answers) {
    EXPECT_CALL(*client, ListAccounts(_)).Times(0);
    EXPECT_CALL(*client, DescribeAccount(_))
        .WillRepeatedly(Invoke([this, answers = std::move(answers)](const org::DescribeAccountRequest& request) {
          described.push_back(request.AccountId);
          return answers.at(request.AccountId);
        }));
  }
};

Result<org::DescribeAccountResponse> describedAs(std::optional<std::string> status) {
  OrgAccount a;
  a.Id = "ignored";
  a.Status = std::move(status);
  a.Name = "described";
  return org::DescribeAccountResponse{a};
}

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

  EXPECT_EQ(kept, (std::vector<OrgAccount>{accounts[1], accounts[7]}));
  // Only the failed description is a failure; excluded and inactive accounts were never to be scanned.
  EXPECT_EQ(filter.UndescribedAccounts(), 1u);
  EXPECT_EQ(script.described,
            (std::vector<std::string>{"100000000001", "100000000002", "100000000004", "100000000005", "100000000006",
                                      "100000000007", "100000000008", "100000000009"}));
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

    auto kept = NewAccountFilter({listed("100000000001", "ACTIVE")}, script.client, logger, {}).FilterActiveAccounts();

    EXPECT_EQ(kept.size(), shape.kept ? 1u : 0u);
    using Records = std::vector<std::vector<std::string>>;
    EXPECT_EQ(logger->records, shape.kept ? Records{} : Records{{"Skipping suspended account: 100000000001"}});
  }
}

TEST(AccountFilterTest, AccountListedTwiceIsDescribedAndKeptTwice) {
  DescribeScript script({{"100000000001", describedAs("ACTIVE")}});
  auto logger = std::make_shared<RecordingLogger>();
  std::vector<OrgAccount> accounts = {listed("100000000001", "ACTIVE"), listed("100000000001", "ACTIVE")};

  auto kept = NewAccountFilter(accounts, script.client, logger, {}).FilterActiveAccounts();

  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(script.described.size(), 2u);
  EXPECT_TRUE(logger->records.empty());
}

}  // namespace
}  // namespace tv
