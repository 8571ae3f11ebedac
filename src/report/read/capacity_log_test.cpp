/*
 * Checks the capacity log reader against a small estate built from two run logs, so that a row can
 * belong to the log's own run log, to the other one, or to neither. sizesRead puts the header
 * before a test's rows and reads the text seven bytes at a time. The tests compare the whole map
 * of sizes or the exact error text, line number included.
 */
#include "report/read/capacity_log.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

constexpr std::string_view kCapacityLogHeader = "Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\n";

// Two run logs: the first counts volumes and buckets of one account, the second the tables of another.
Estate twoRunLogs() {
  // A count refers to its run log by index, 0 for the first source added and 1 for the second. The
  // sources are therefore added before the counts.
  Estate estate;
  estate.addSource("a/aws-tallyvane.csv");
  estate.addSource("b/aws-tallyvane.csv");
  (void)estate.addCount("111111111111", "us-east-1", "AWS::EC2::Volume", 3, {.source = 0, .line = 2});
  (void)estate.addCount("111111111111", "us-east-1", "AWS::S3::Bucket", 2, {.source = 0, .line = 3});
  (void)estate.addCount("222222222222", "eu-west-1", "AWS::DynamoDB::Table", 1, {.source = 1, .line = 2});
  return estate;
}

Result<CapacitySizes> sizesRead(const Estate& estate, std::string body, std::uint32_t besideSource = 0) {
  auto source = textSource(std::string(kCapacityLogHeader) + std::move(body), 7);
  CapacitySizes sizes;
  TV_TRY(readCapacityLog(*source, "capacity.csv", estate, [&](std::uint32_t s) { return s == besideSource; }, sizes));
  return sizes;
}

// The lookups are dereferenced unchecked, so the three names must already be in the estate.
TripleKey keyOf(const Estate& estate, std::string_view account, std::string_view region, std::string_view type) {
  return {*estate.accounts().find(account), *estate.regions().find(region), *estate.types().find(type)};
}

TEST(CapacityLogReaderTest, KeepsTheBytesOfItsOwnRunLogsTriplesAndAFailedSizeAsNone) {
  const Estate estate = twoRunLogs();
  auto sizes = sizesRead(estate,
                         "111111111111,us-east-1,AWS::EC2::Volume,provisioned bytes,9223372036854775807,,,\n"
                         "\n"
                         "111111111111,us-east-1,AWS::S3::Bucket,stored bytes,,,,\"AccessDenied, \"\"no\"\"\nsecond\"\n"
                         // counted by the other run log: not this capacity log's to give
                         "222222222222,eu-west-1,AWS::DynamoDB::Table,stored bytes,5,,,,extra");
  ASSERT_TRUE(sizes.has_value()) << sizes.error().text();
  EXPECT_TRUE(sizes->read);
  // The bucket has an entry without bytes, so a size that could not be had differs from a triple
  // with no row.
  EXPECT_EQ(sizes->byTriple,
            (std::unordered_map<TripleKey, CapacityEntry, TripleKeyHash>{
                {keyOf(estate, "111111111111", "us-east-1", "AWS::EC2::Volume"),
                 {.bytes = 9223372036854775807, .line = 2}},
                {keyOf(estate, "111111111111", "us-east-1", "AWS::S3::Bucket"), {.bytes = std::nullopt, .line = 4}}}));
}

TEST(CapacityLogReaderTest, ARowThatIsNotOfTheShapeOrNotOfTheseRunLogsNamesItsLine) {
  const Estate estate = twoRunLogs();
  // One byte over the limit of 256 for a resource type.
  const std::string longType(257, 'T');
  // A valid row up to its Bytes column: adding a value and ",,,\n" completes the eight fields, so
  // such a case differs from a good row only in its size.
  const std::string volume = "111111111111,us-east-1,AWS::EC2::Volume,provisioned bytes,";
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"111111111111,us-east-1,AWS::EC2::Volume,provisioned bytes,1\n",
       "capacity.csv:2: a row of 5 fields; a capacity log has Account, Region, ResourceType, Measure, Bytes, As of, "
       "Objects and Reason"},
      {"11111111111,us-east-1,AWS::EC2::Volume,m,1,,,\n", "capacity.csv:2: account id \"11111111111\" is not twelve digits"},
      {"111111111111," + std::string(65, 'r') + ",AWS::EC2::Volume,m,1,,,\n",
       "capacity.csv:2: region of 65 bytes is not 1 to 64 bytes long"},
      {"111111111111,us-east-1,,m,1,,,\n", "capacity.csv:2: resource type \"\" is not 1 to 256 bytes long"},
      {"111111111111,us-east-1," + longType + ",m,1,,,\n",
       "capacity.csv:2: resource type of 257 bytes is not 1 to 256 bytes long"},
      {volume + "-1,,,\n", "capacity.csv:2: bytes \"-1\" is not a whole number"},
      {volume + "1.5,,,\n", "capacity.csv:2: bytes \"1.5\" is not a whole number"},
      {volume + "9223372036854775808,,,\n", "capacity.csv:2: bytes \"9223372036854775808\" is too large"},
      {"111111111111,eu-west-1,AWS::EC2::Volume,m,1,,,\n",
       "capacity.csv:2: AWS::EC2::Volume in eu-west-1 of account 111111111111 has a size but no count in the run "
       "logs: the capacity log is not of the scan that wrote them"},
      {volume + "1,,,\n" + volume + "2,,,\n",
       "capacity.csv:3: AWS::EC2::Volume in us-east-1 of account 111111111111 is measured again (first on line 2)"},
      {volume + "1,,,\n\"" + volume, "capacity.csv:3: the last line is incomplete"},
  };
  // The whole message is compared, so changing its wording or the line it names fails the test.
  for (const auto& c : cases) {
    auto sizes = sizesRead(estate, c.body);
    ASSERT_FALSE(sizes.has_value()) << c.body;
    EXPECT_EQ(sizes.error().text(), c.error) << c.body;
  }
}

TEST(CapacityLogReaderTest, AFileWithoutTheHeaderIsNoCapacityLog) {
  const Estate estate = twoRunLogs();
  for (std::string text : {std::string(), std::string("Account,Name,State,OU id,OU path\n")}) {
    auto source = textSource(text);
    CapacitySizes sizes;
    const Status read = readCapacityLog(*source, "c.csv", estate, [](std::uint32_t) { return true; }, sizes);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "c.csv:1: not a capacity log: the first line is not "
                                   "\"Account,Region,ResourceType,Measure,Bytes,As of,Objects,Reason\"");
    // A refused header leaves the flag unset, so the caller does not take the log as read.
    EXPECT_FALSE(sizes.read);
  }
}

}  // namespace
}  // namespace tv::report
