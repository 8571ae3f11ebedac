/*
 * Feeds short run logs held in strings to readRunLog and checks everything it returns: rows and
 * totals for each grouping, messages with their lines, unknown types, warnings and error texts. A
 * shared log, kRunLog, serves the tests of folding and of messages, so a line added to it or
 * removed shifts both the sums and the line numbers they expect. The other tests write their own
 * few records next to the result they call for.
 */
#include "report/run_log_reader.h"

#include <gtest/gtest.h>

namespace tv::report {
namespace {

// Every input is called "run.csv", which is why the expected warnings and errors start with that
// name. The source is a local that outlives the call reading from it.
Result<RunLogContents> read(std::string text, Grouping grouping = Grouping::Account) {
  auto source = textSource(std::move(text));
  return readRunLog(*source, "run.csv", grouping);
}

// Two accounts, two regions, a type of every category, in the order a scan writes them.
constexpr std::string_view kRunLog =
    "Skipping excluded account: 333333333333\n"
    "222222222222,us-east-1,AWS::DynamoDB::Table,2\n"
    "222222222222,us-east-1,AWS::RDS::DBInstance,3\n"
    "222222222222,us-east-1,AWS::S3::Bucket,1\n"
    "222222222222,eu-west-1,AWS::EC2::Volume,5\n"
    "222222222222,eu-west-1,AWS::EFS::FileSystem,1\n"
    "Failed to get credentials for account 111111111111 in region us-east-1: api error AccessDenied\n"
    "111111111111,eu-west-1,AWS::ECR::Repository,7\n"
    "111111111111,eu-west-1,AWS::EKS::Cluster,4\n"
    "111111111111,eu-west-1,AWS::ECS::Cluster,6\n"
    "111111111111,eu-west-1,AWS::Lambda::Function,8\n"
    "111111111111,eu-west-1,AWS::EC2::Instance,9\n"
    "111111111111,eu-west-1,AWS::ECR::PublicRepository,10\n";

// The expected sums come from kRunLog by hand. The 17 registry images are 7 from the repository
// and 10 from the public repository, the 5 databases are 2 DynamoDB tables and 3 RDS instances,
// and the 6 disks are 5 volumes and 1 EFS file system.
TEST(RunLogReaderTest, FoldsEachResourceTypeIntoItsCategoryPerGroup) {
  ResourceTotals first{.ContainerHosts = 4, .ContainerRegistryImages = 17, .ServerlessContainers = 6,
                       .ServerlessFunctions = 8, .VirtualMachines = 9};
  ResourceTotals secondEast{.Buckets = 1, .Databases = 5};
  ResourceTotals secondWest{.NonOsDisks = 6};
  ResourceTotals secondBoth{.Buckets = 1, .Databases = 5, .NonOsDisks = 6};
  // Account 111111111111 has records in eu-west-1 alone, so that region holds all of its counts
  // plus the 6 disks of the other account.
  ResourceTotals west = first;
  west.NonOsDisks = 6;
  // One total serves the three groupings: the way rows are grouped must not change what they add
  // up to.
  const ResourceTotals total{.Buckets = 1, .ContainerHosts = 4, .ContainerRegistryImages = 17, .Databases = 5,
                             .NonOsDisks = 6, .ServerlessContainers = 6, .ServerlessFunctions = 8, .VirtualMachines = 9};

  // Rows are expected in the order of their keys, not of the log: 111111111111 comes first
  // although the log counts 222222222222 before it.
  const struct {
    Grouping grouping;
    std::vector<BreakdownRow> rows;
  } cases[] = {
      {Grouping::Account, {{{"111111111111"}, first}, {{"222222222222"}, secondBoth}}},
      {Grouping::Region, {{{"eu-west-1"}, west}, {{"us-east-1"}, secondEast}}},
      {Grouping::AccountRegion,
       {{{"111111111111", "eu-west-1"}, first},
        {{"222222222222", "eu-west-1"}, secondWest},
        {{"222222222222", "us-east-1"}, secondEast}}},
  };
  for (const auto& c : cases) {
    auto contents = read(std::string(kRunLog), c.grouping);
    // Stops the test before contents is dereferenced, and prints the reader's own error.
    ASSERT_TRUE(contents.has_value()) << contents.error().text();
    EXPECT_EQ(contents->breakdown.rows(), c.rows);
    EXPECT_EQ(contents->breakdown.total(), total);
    EXPECT_TRUE(contents->warnings.empty());
    EXPECT_TRUE(contents->unknownTypes.empty());
  }
}

TEST(RunLogReaderTest, KeepsMessagesApartWithTheirKindAndLine) {
  auto contents = read(std::string(kRunLog) +
                       "\"Unable to list accounts in the organization.\n\nTo scan an organization, the provided "
                       "credentials must have the following permissions:\n  - organizations:ListAccounts\n\"\n"
                       "something else\n");
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  ASSERT_EQ(contents->messages.size(), 4u);
  EXPECT_EQ(contents->messages[0],
            (RunLogMessage{1, "Skipping excluded account: 333333333333", MessageKind::ExcludedAccount}));
  EXPECT_EQ(contents->messages[1].line, 7u);
  EXPECT_EQ(contents->messages[1].kind, MessageKind::FailedCredentials);
  EXPECT_EQ(contents->messages[2].line, 14u);
  EXPECT_EQ(contents->messages[2].kind, MessageKind::OrganizationNotListed);
  EXPECT_EQ(contents->messages[3], (RunLogMessage{19, "something else", MessageKind::Other}));
}

// Type names are compared with case, so "aws::ec2::instance" is unknown although
// "AWS::EC2::Instance" is not. Four records with two unknown names must give two warnings, each at
// the line where its name is first met.
TEST(RunLogReaderTest, ListsUnknownTypesWithAWarningAndFoldsThemNowhere) {
  auto contents = read(
      "1,r,AWS::EC2::Instance,2\n"
      "1,r,AWS::Foo::Bar,3\n"
      "2,r,AWS::Foo::Bar,4\n"
      "3,r,aws::ec2::instance,5\n");
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  // Just the first record counts here; the 3, 4 and 5 of the unknown types stay out of the total.
  EXPECT_EQ(contents->breakdown.total(), (ResourceTotals{.VirtualMachines = 2}));
  EXPECT_EQ(contents->breakdown.rows().size(), 3u) << "an account with unknown types alone still has its row";
  EXPECT_EQ(contents->unknownTypes, (std::vector<UnknownResourceType>{{"AWS::Foo::Bar", 2, 2, 7},
                                                                      {"aws::ec2::instance", 4, 1, 5}}));
  EXPECT_EQ(contents->warnings,
            (std::vector<std::string>{
                "run.csv:2: warning: unknown resource type \"AWS::Foo::Bar\": its counts are listed apart and added to "
                "no category",
                "run.csv:4: warning: unknown resource type \"aws::ec2::instance\": its counts are listed apart and "
                "added to no category"}));
}

// Two ways for a log to break off: a quoted message whose closing quote never comes, and a last
// line without its newline. In both, the complete record before the break still counts.
TEST(RunLogReaderTest, ReadsAnInterruptedRunUpToItsLastCompleteRecord) {
  auto contents = read("1,r,AWS::EC2::Instance,2\n\"Failed to count AWS::S3::Bucket in account 1, region r: a\n");
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  EXPECT_EQ(contents->breakdown.total(), (ResourceTotals{.VirtualMachines = 2}));
  // The text after the open quote must not turn up as a message, not even in part.
  EXPECT_TRUE(contents->messages.empty());
  EXPECT_EQ(contents->warnings, (std::vector<std::string>{"run.csv:2: warning: the last record is incomplete (the run "
                                                          "was cut short?); read up to line 1"}));

  // A count cut short would be a wrong count, not a smaller one: it is left out.
  contents = read("1,r,AWS::EC2::Instance,2\n1,r,AWS::EC2::Volume,1");
  ASSERT_TRUE(contents.has_value());
  // Had the volume record been read, NonOsDisks would be 1 here.
  EXPECT_EQ(contents->breakdown.total(), (ResourceTotals{.VirtualMachines = 2}));
  EXPECT_EQ(contents->warnings.size(), 1u);
}

// No input at all is neither an error nor an unfinished record, so there is no warning either.
TEST(RunLogReaderTest, AnEmptyRunLogGivesAnEmptyBreakdown) {
  auto contents = read("");
  ASSERT_TRUE(contents.has_value());
  EXPECT_TRUE(contents->breakdown.rows().empty());
  EXPECT_EQ(contents->breakdown.total(), ResourceTotals{});
  EXPECT_TRUE(contents->warnings.empty());
}

TEST(RunLogReaderTest, RefusesBadRecordsNamingFileAndLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"msg\n1,r,AWS::EC2::Instance\n",
       "run.csv:2: a record of 3 fields; a run log record has 1 (a message) or 4 (account, region, resource type, count)"},
      {"1,r\n", "run.csv:1: a record of 2 fields; a run log record has 1 (a message) or 4 (account, region, resource "
                "type, count)"},
      {"1,r,AWS::EC2::Instance,4,extra\n",
       "run.csv:1: a record of 5 fields; a run log record has 1 (a message) or 4 (account, region, resource type, count)"},
      {"\"a\nb\"\n1,r,AWS::EC2::Instance,\n", "run.csv:3: count \"\" is not a whole number"},
      {"1,r,AWS::EC2::Instance,1.5\n", "run.csv:1: count \"1.5\" is not a whole number"},
      {"1,r,AWS::EC2::Instance,-3\n", "run.csv:1: count \"-3\" is not a whole number"},
      {"1,r,AWS::EC2::Instance,+3\n", "run.csv:1: count \"+3\" is not a whole number"},
      {"1,r,AWS::EC2::Instance,\" 3\"\n", "run.csv:1: count \" 3\" is not a whole number"},
      {"1,r,AWS::EC2::Instance,four\n", "run.csv:1: count \"four\" is not a whole number"},
      {"1,r,AWS::Foo::Bar,0x10\n", "run.csv:1: count \"0x10\" is not a whole number"},
      {"1,r,AWS::EC2::Instance,99999999999999999999\n", "run.csv:1: count 99999999999999999999 is too large"},
      {"1,r,AWS::EC2::Instance,9223372036854775807\n2,r,AWS::EC2::Instance,1\n",
       "run.csv:2: the counts add up to more than 9223372036854775807"},
      {"1,r,AWS::Foo::Bar,9223372036854775807\n2,r,AWS::Foo::Bar,1\n",
       "run.csv:2: the counts add up to more than 9223372036854775807"},
      {"1,r,AWS::EC2::Instance,1\n1,r,\"AWS\"::EC2::Instance,1\n", "run.csv:2: text after the closing double quote of a field"},
  };
  for (const auto& c : cases) {
    auto contents = read(c.text);
    // A run log wrongly accepted has no error to read, so the test stops here and prints the
    // input.
    ASSERT_FALSE(contents.has_value()) << c.text;
    EXPECT_EQ(contents.error().text(), c.error);
  }
}

}  // namespace
}  // namespace tv::report
