/*
 * Feeds short texts to readAccountNames through namesOf and compares names, warnings and error
 * texts in full. The accepted files cover both formats, headers, byte-order marks and repeated
 * ids; the refused ones each break one rule and fix the line number and wording of its error.
 * Unless a test passes its own filter, everyId keeps each account.
 */
#include "report/read/account_names.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

bool everyId(std::string_view) { return true; }

Result<NamesRead> namesOf(std::string text, const std::function<bool(std::string_view)>& wanted = everyId) {
  auto source = textSource(std::move(text), 3);
  // The name "names.csv" is what the expected warnings and errors begin with; it has no say in the
  // format, which comes from the content.
  return readAccountNames(*source, "names.csv", wanted);
}

// An unquoted comma stays in the name in both formats, and a last line without a line feed still
// counts. The byte-order mark is a literal of its own because a hex escape takes in the hex digits
// after it: the "acc" of "account" would become part of it.
TEST(AccountNamesTest, ReadsCsvAndTheAwsCliTextOutput) {
  const struct {
    std::string text;
    AccountNames expected;
  } cases[] = {
      {"111111111111,Payments prod\n222222222222,\"Data, EU\"\n",
       {{"111111111111", "Payments prod"}, {"222222222222", "Data, EU"}}},
      {"Id,Name\r\n111111111111,Acme, Inc\r\n", {{"111111111111", "Acme, Inc"}}},
      {"\xEF\xBB\xBF" "account id,name\n111111111111,x", {{"111111111111", "x"}}},
      {"111111111111\tPayments prod\n222222222222\tAcme, Inc.\n",
       {{"111111111111", "Payments prod"}, {"222222222222", "Acme, Inc."}}},
      // Tab-separated text has no quoting: quotes are part of the name.
      {"\xEF\xBB\xBF" "Id\tName\r\n111111111111\tAcme \"prod\"\r\n222222222222\t\"Data\"\n333333333333\ta\"b",
       {{"111111111111", "Acme \"prod\""}, {"222222222222", "\"Data\""}, {"333333333333", "a\"b"}}},
      {"111111111111,old\n\n111111111111,new\n", {{"111111111111", "new"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto read = namesOf(c.text);
    // The error text is streamed only when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().text();
    EXPECT_EQ(read->names, c.expected) << c.text;
  }
}

TEST(AccountNamesTest, KeepsOnlyTheAccountsOfTheRunLogsAndWarnsOfWhatLooksAMistake) {
  const auto inLogs = [](std::string_view id) { return id == "111111111111" || id == "222222222222"; };
  auto read = namesOf("111111111111,Payments\n333333333333,Elsewhere\n111111111111,Payments\n111111111111,Billing\n"
                      "444444444444,a\n444444444444,b\n",
                      inLogs);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(read->names, (AccountNames{{"111111111111", "Billing"}}));
  EXPECT_EQ(read->warnings, std::vector<std::string>{
                                "names.csv:4: warning: account 111111111111 is named \"Billing\" here and \"Payments\" on "
                                "line 3; the name \"Billing\" of this line is used"});

  // Both ids are valid and neither is wanted, so the warning counts 2 ids read and no name is
  // kept.
  auto none = namesOf("333333333333\tElsewhere\n444444444444\tFar\n", inLogs);
  ASSERT_TRUE(none.has_value()) << none.error().text();
  EXPECT_TRUE(none->names.empty());
  EXPECT_EQ(none->warnings, std::vector<std::string>{"names.csv: warning: no account id of the names file occurs in "
                                                     "the run logs (2 ids read), so no account is named"});
  // The header is skipped before ids are counted, so the count stays 0 and the warning about
  // missing accounts is not given.
  auto empty = namesOf("Id,Name\n", inLogs);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->warnings.empty()) << "a file of no ids names nothing to miss";
}

// The first line decides how the rest is split: after a line with a tab, a bare id is a missing
// name. A semicolon separates nothing, so id and name arrive as one field. The 1000 commas make
// 1001 fields, well over 64, and the 5000 letters pass 4096 bytes in a single line. The id of 100
// digits is reported by its length instead of being quoted.
TEST(AccountNamesTest, RefusesAMalformedFileNamingTheLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"111111111111,a\n11111111111,b\n",
       "names.csv:2: account id \"11111111111\" has 11 digits, not twelve: a spreadsheet may have dropped its leading "
       "zeros (keep the id column as text)"},
      {"111111111111\t0\n1234\tb\n",
       "names.csv:2: account id \"1234\" has 4 digits, not twelve: a spreadsheet may have dropped its leading zeros "
       "(keep the id column as text)"},
      {"111111111111\n", "names.csv:1: no name for account 111111111111"},
      {"111111111111\ta\n111111111111\n", "names.csv:2: no name for account 111111111111"},
      {"111111111111;Payments\n",
       "names.csv:1: account id \"111111111111;Payments\" is not twelve digits; a names file has an id and a name on "
       "each line"},
      {"111111111111,a\"b\n", "names.csv:1: a double quote inside a field that is not quoted"},
      {"111111111111,\"a\n", "names.csv:1: the last line is incomplete"},
      {std::string(1000, ','), "names.csv:1: a record of more than 64 fields; a names file has an id and a name"},
      {"111111111111\t" + std::string(5000, 'n'), "names.csv:1: line longer than 4096 bytes"},
      {std::string(100, '9') + "\tx\n",
       "names.csv:1: account id of 100 bytes is not twelve digits; a names file has an id and a name on each line"},
  };
  for (const auto& c : cases) {
    auto read = namesOf(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    // Comparing the whole text also pins the source name and line number in front of the message.
    EXPECT_EQ(read.error().text(), c.error);
  }
}

}  // namespace
}  // namespace tv::report
