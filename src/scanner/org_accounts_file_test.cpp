/*
 * Checks the accounts file at two levels: the rows built from plain values, and the bytes written
 * to a temporary file with a mocked Organizations client. The client's expectations also pin which
 * tree requests are made: only the roots when that first request fails, and no roots request when
 * no account is listed. Diagnostic lines are caught by a sink so that their number and text can be
 * compared.
 */
#include "scanner/org_accounts_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/diag_sink.h"
#include "mocks.h"

namespace tv {
namespace {

using ::testing::_;
using ::testing::Return;
namespace org = aws::organizations;

// The e-mail address is filled in so that the exact comparisons would show it if it reached a row
// or the file.
OrgAccount listedAccount(std::string id, std::optional<std::string> name) {
  OrgAccount account;
  account.Id = std::move(id);
  account.Name = std::move(name);
  account.Email = "owner@example.com";
  account.State = "ACTIVE";
  return account;
}

// Keeps each diagnostic line in memory. fatal() must not return, so it aborts the test program.
struct CollectedLines final : diag::Sink {
  std::vector<std::string> lines;
  void line(std::string text) override { lines.push_back(std::move(text)); }
  [[noreturn]] void fatal(std::string) override { std::abort(); }
};

// The second account has neither a name nor a state, and the third is missing from the tree; both
// must still get a row, with the unknown columns empty.
TEST(OrgAccountsFileTest, RowsFollowTheListingWithTheFiltersStatesAndTheTreesPlaces) {
  const std::vector<OrgAccount> listed = {listedAccount("111111111111", "main"),
                                          listedAccount("222222222222", std::nullopt),
                                          listedAccount("333333333333", "joined after the tree was read")};
  const std::vector<std::string> states = {"ACTIVE", "", "SUSPENDED"};
  const AccountPlacements placements = {{"111111111111", {"r-ab12", ""}},
                                        {"222222222222", {"ou-ab12-11111111", "Sales / EMEA"}}};

  EXPECT_EQ(accountsFileRows(listed, states, &placements),
            (std::vector<AccountsFileRow>{{"111111111111", "main", "ACTIVE", "r-ab12", ""},
                                          {"222222222222", "", "", "ou-ab12-11111111", "Sales / EMEA"},
                                          {"333333333333", "joined after the tree was read", "SUSPENDED", "", ""}}));
  // Without placements the names and states stay as they were and only the two OU columns are
  // emptied.
  EXPECT_EQ(accountsFileRows(listed, states, nullptr),
            (std::vector<AccountsFileRow>{{"111111111111", "main", "ACTIVE", "", ""},
                                          {"222222222222", "", "", "", ""},
                                          {"333333333333", "joined after the tree was read", "SUSPENDED", "", ""}}));
}

TEST(OrgAccountsFileTest, ATreeThatCannotBeReadLeavesTheOuColumnsEmptyAndSaysSoOnOneLine) {
  // The process id in the name keeps test programs running at the same time from sharing a file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / fmt::format("tv-org-accounts-{}.csv", ::getpid());
  testing::MockOrganizationsClient client;
  // The message holds a line break, which must come out as a space in the diagnostic line.
  EXPECT_CALL(client, ListRoots(_))
      .WillOnce(Return(std::unexpected(Error("api error AccessDeniedException: You don't\nhave permissions",
                                             AwsErrorDetails{"AccessDeniedException", 400, "r"}))));
  EXPECT_CALL(client, ListOrganizationalUnitsForParent(_)).Times(0);
  EXPECT_CALL(client, ListAccountsForParent(_)).Times(0);
  CollectedLines collected;
  {
    // The sink lives only for this call, and the lines it fills are declared outside the block so
    // that they outlast it.
    diag::ScopedSink sink(&collected);
    writeOrgAccountsFile(path.string(), {listedAccount("111111111111", "main, \"prod\"")}, {"ACTIVE"}, client);
  }

  std::stringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  std::filesystem::remove(path);
  // The name holds a comma and quotes, so it is written in quotes with its own quotes doubled. The
  // row ends in two empty OU columns.
  EXPECT_EQ(bytes.str(), "Account,Name,State,OU id,OU path\n111111111111,\"main, \"\"prod\"\"\",ACTIVE,,\n");
  ASSERT_EQ(collected.lines.size(), 1u);
  // Only the end is compared, so anything the log puts before the message is left open.
  EXPECT_THAT(collected.lines[0],
              ::testing::EndsWith(
                  "The organizational units could not be read, so aws-tallyvane-accounts.csv gives no OU id or "
                  "path: api error AccessDeniedException: You don't have permissions. Reading them needs the "
                  "permissions organizations:ListRoots, organizations:ListOrganizationalUnitsForParent and "
                  "organizations:ListAccountsForParent.\n"));
}

// An empty listing must still produce a file, with the header alone.
TEST(OrgAccountsFileTest, NoListedAccountAsksNothingOfTheTreeAndWritesTheHeader) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / fmt::format("tv-org-accounts-none-{}.csv", ::getpid());
  testing::MockOrganizationsClient client;
  EXPECT_CALL(client, ListRoots(_)).Times(0);

  writeOrgAccountsFile(path.string(), {}, {}, client);

  std::stringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  std::filesystem::remove(path);
  EXPECT_EQ(bytes.str(), "Account,Name,State,OU id,OU path\n");
}

}  // namespace
}  // namespace tv
