#include "report/read/account_names.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

Result<AccountNames> namesOf(std::string text) {
  auto source = textSource(std::move(text), 3);
  return readAccountNames(*source, "names.csv");
}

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
      {"111111111111,old\n\n111111111111,new\n", {{"111111111111", "new"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto names = namesOf(c.text);
    ASSERT_TRUE(names.has_value()) << c.text << ": " << names.error().text();
    EXPECT_EQ(*names, c.expected) << c.text;
  }
}

TEST(AccountNamesTest, RefusesAMalformedFileNamingTheLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"111111111111,a\n11111111111,b\n",
       "names.csv:2: account id \"11111111111\" is not twelve digits; a names file has an id and a name on each line"},
      {"111111111111\n", "names.csv:1: no name for account 111111111111"},
      {"111111111111;Payments\n",
       "names.csv:1: account id \"111111111111;Payments\" is not twelve digits; a names file has an id and a name on "
       "each line"},
      {"111111111111,a\"b\n", "names.csv:1: a double quote inside a field that is not quoted"},
      {"111111111111,\"a\n", "names.csv:1: the last line is incomplete"},
      {std::string(1000, ','), "names.csv:1: a record of more than 64 fields; a names file has an id and a name"},
  };
  for (const auto& c : cases) {
    auto names = namesOf(c.text);
    ASSERT_FALSE(names.has_value()) << c.text;
    EXPECT_EQ(names.error().text(), c.error);
  }
}

}  // namespace
}  // namespace tv::report
