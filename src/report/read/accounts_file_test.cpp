/*
 * Checks the accounts file reader on texts held in memory, handed over five bytes at a time so
 * that fields and line ends fall across reads. The tests go through directoryRead, which gives
 * back either the filled directory or the reader's error. They cover which accounts are kept and
 * in which map, the leniencies for files edited by hand, and the exact text of the refusals with
 * their line.
 */
#include "report/read/accounts_file.h"

#include <set>

#include <gtest/gtest.h>

namespace tv::report {
namespace {

constexpr std::string_view kAccountsFileHeader = "Account,Name,State,OU id,OU path\n";

// An empty `wanted` keeps every account, so a test that is not about the selection can leave it
// out.
Result<AccountDirectory> directoryRead(std::string text, std::set<std::string, std::less<>> wanted = {}) {
  auto source = textSource(std::move(text), 5);
  AccountDirectory directory;
  const auto keep = [&](std::string_view account) { return wanted.empty() || wanted.contains(account); };
  // A failed read returns from here with the reader's error, so a partly filled directory does not
  // reach the test.
  TV_TRY(readAccountsFile(*source, "accounts.csv", keep, directory));
  return directory;
}

TEST(AccountsFileTest, KeepsEveryByteOfNamesAndPathsAndTheWantedAccountsOnly) {
  const std::string file = std::string(kAccountsFileHeader) +
                           "111111111111,\"Pay, \"\"EU\"\"\nline two\",ACTIVE,ou-ab12-x1,\"Sales / Nörd, \"\"x\"\"\"\n"
                           "222222222222,Mgmt,ACTIVE,r-ab12,\n"
                           "333333333333,Old,SUSPENDED,ou-ab12-x1,Sales\n"
                           "444444444444,Closing,PENDING_CLOSURE,r-ab12,\n"
                           "555555555555,Undecided,,,\n"
                           "666666666666,Not scanned,ACTIVE,,\n";
  // 777777777777 is wanted but has no row, and gets no entry. 555555555555 has no state and
  // 666666666666 is ACTIVE, and neither is wanted, so both are absent from the two maps.
  auto directory = directoryRead(file, {"111111111111", "222222222222", "777777777777"});
  ASSERT_TRUE(directory.has_value()) << directory.error().text();
  EXPECT_TRUE(directory->read);
  EXPECT_EQ(directory->entries,
            (std::unordered_map<std::string, AccountEntry>{
                {"111111111111", {.name = "Pay, \"EU\"\nline two", .ouId = "ou-ab12-x1", .ouPath = "Sales / Nörd, \"x\""}},
                {"222222222222", {.name = "Mgmt", .ouId = "r-ab12", .ouPath = ""}}}));
  // Of the accounts the run logs do not name, only those that were not active, by state.
  EXPECT_EQ(directory->inactive, (std::map<std::string, std::string, std::less<>>{
                                     {"333333333333", "SUSPENDED"}, {"444444444444", "PENDING_CLOSURE"}}));
}

TEST(AccountsFileTest, ReadsWhatAHandOrASpreadsheetLeaves) {
  // A byte-order mark, CRLF, a column added after the fifth, no last line end, a later row of the
  // same account, a blank line.
  auto directory = directoryRead(
      "\xEF\xBB\xBF" "Account,Name,State,OU id,OU path,Email\r\n111111111111,a,ACTIVE,r-x,,\r\n\r\n111111111111,b,ACTIVE,ou-x-1,Dev,");
  ASSERT_TRUE(directory.has_value()) << directory.error().text();
  // The later row replaces all three fields of the earlier one, so nothing of "a" or "r-x" is
  // left.
  EXPECT_EQ(directory->entries.at("111111111111"), (AccountEntry{.name = "b", .ouId = "ou-x-1", .ouPath = "Dev"}));
  // A header with no rows is a valid file without accounts, not an error.
  ASSERT_TRUE(directoryRead(std::string(kAccountsFileHeader)).has_value());
}

TEST(AccountsFileTest, RefusesAMalformedFileNamingTheLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "accounts.csv:1: not an accounts file: the first line is not \"Account,Name,State,OU id,OU path\""},
      {"Id,Name\n111111111111,a\n",
       "accounts.csv:1: not an accounts file: the first line is not \"Account,Name,State,OU id,OU path\""},
      {std::string(kAccountsFileHeader) + "111111111111,a,ACTIVE\n",
       "accounts.csv:2: a row of 3 fields; an accounts file has Account, Name, State, OU id and OU path"},
      {std::string(kAccountsFileHeader) + "111111111111,a,ACTIVE,r-1,\n11111111111,b,ACTIVE,r-1,\n",
       "accounts.csv:3: account id \"11111111111\" is not twelve digits"},
      {std::string(kAccountsFileHeader) + "111111111111,a,ACTIVE,x-1,\n",
       "accounts.csv:2: OU id \"x-1\" is neither a root (r-...) nor an OU (ou-...)"},
      {std::string(kAccountsFileHeader) + "111111111111,a,ACTIVE,r-1,Sales\n", "accounts.csv:2: OU path \"Sales\" without the id of an OU"},
      {std::string(kAccountsFileHeader) + "111111111111,\"a,ACTIVE,r-1,\n", "accounts.csv:2: the last line is incomplete"},
      {std::string(kAccountsFileHeader) + "111111111111,a\"b,ACTIVE,r-1,\n",
       "accounts.csv:2: a double quote inside a field that is not quoted"},
  };
  for (const auto& c : cases) {
    auto directory = directoryRead(c.text);
    ASSERT_FALSE(directory.has_value()) << c.text;
    EXPECT_EQ(directory.error().text(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tv::report
