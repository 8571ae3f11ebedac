/*
 * Feeds small run logs, held as text, through readRunLog and checks the counts, marks, messages
 * and warnings that come out, or the exact error text. Most tests go through read, which gives one
 * log fresh contents; tests of several logs call readInto repeatedly on the same contents, because
 * the estate and the message counts build up across calls. Counts are looked up with tripleOf,
 * which turns the keys of the estate back into text. Error and warning texts are compared whole,
 * so a change of wording in the reader has to be made here too.
 */
#include "report/read/run_log_reader.h"

#include <gtest/gtest.h>

#include "report_contents.h"

namespace tv::report {
namespace {

// The flag goes to the estate, not to the reader: with true a second count of the same triple
// replaces the first, with false it is an error.
RunLogContents fresh(bool laterWins = false) {
  return {.estate = Estate(laterWins), .messages = {}, .organizationNotListed = {}, .warnings = {}, .unknownTypesSeen = {}};
}

// The contents belong to the caller and are added to, so calling this again with another name acts
// like a further log on the command line. The name is what errors and warnings begin with, as in
// "b.csv:2:".
Status readInto(RunLogContents& contents, std::string text, const std::string& name = "run.csv", bool keepTexts = false) {
  auto source = textSource(std::move(text), 7);
  return readRunLog(*source, name, contents, keepTexts);
}

// On an error the partly filled contents are dropped and the caller gets the error alone, so a
// test that needs the contents of several logs has to use readInto.
Result<RunLogContents> read(std::string text, bool keepTexts = false) {
  RunLogContents contents = fresh();
  TV_TRY(readInto(contents, std::move(text), "run.csv", keepTexts));
  return contents;
}

// The count and failed mark of one triple.
std::optional<std::pair<std::int64_t, bool>> tripleOf(const Estate& estate, std::string_view account,
                                                      std::string_view region, std::string_view type) {
  // Keys hold handles rather than text, so each part is resolved through its own table of the
  // estate before it is compared. A linear search is enough for the few triples of a test.
  for (const auto& [key, entry] : estate.triples()) {
    if (estate.accounts().text(key.account) == account && estate.regions().text(key.region) == region &&
        estate.types().text(key.type) == type) {
      // The failed mark comes along because a count of 0 alone cannot tell "nothing there" from
      // "could not be counted".
      return std::pair{entry.count, entry.failed};
    }
  }
  // An absent triple gives an empty optional, which compares unequal to any expected pair, so the
  // test fails with a message instead of reading a missing entry.
  return std::nullopt;
}

// Seven records on seven lines: four messages and three counts. The failed count is quoted because
// its text holds a comma, and it comes before the zero it explains. Tests below rely on this order
// and on the line numbers, so a record added here shifts their expected values.
constexpr std::string_view kRunLog =
    "Skipping excluded account: 333333333333\n"
    "\"Failed to count AWS::EC2::Volume in account 222222222222, region us-east-1: api error AccessDenied\"\n"
    "222222222222,us-east-1,AWS::EC2::Volume,0\n"
    "222222222222,us-east-1,AWS::S3::Bucket,4\n"
    "Failed to get credentials for account 111111111111 in region us-east-1: api error AccessDenied\n"
    "111111111111,eu-west-1,AWS::EC2::Instance,9\n"
    "Failed to describe account 444444444444: api error TooManyRequestsException\n";

TEST(RunLogReaderTest, TakesCountsAndWhatTheFailureMessagesLeftOut) {
  auto contents = read(std::string(kRunLog));
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  const Estate& estate = contents->estate;
  EXPECT_EQ(estate.triples().size(), 3u);
  EXPECT_EQ(tripleOf(estate, "222222222222", "us-east-1", "AWS::EC2::Volume"), std::pair(std::int64_t{0}, true));
  EXPECT_EQ(tripleOf(estate, "222222222222", "us-east-1", "AWS::S3::Bucket"), std::pair(std::int64_t{4}, false));
  EXPECT_EQ(tripleOf(estate, "111111111111", "eu-west-1", "AWS::EC2::Instance"), std::pair(std::int64_t{9}, false));
  // Missing credentials concern one account in one region: 111111111111 is uncounted in us-east-1
  // yet still has its count of 9 in eu-west-1.
  ASSERT_EQ(estate.uncountedPairs().size(), 1u);
  EXPECT_EQ(estate.accounts().text(estate.uncountedPairs()[0].first), "111111111111");
  EXPECT_EQ(estate.regions().text(estate.uncountedPairs()[0].second), "us-east-1");
  ASSERT_EQ(estate.undescribedAccounts().size(), 1u);
  EXPECT_EQ(estate.accounts().text(estate.undescribedAccounts()[0]), "444444444444");
}

TEST(RunLogReaderTest, CountsMessagesByKindAndKeepsTheirTextsOnlyWhenAsked) {
  const std::string log = std::string(kRunLog) +
                          "\"Unable to list accounts in the organization.\n\nTo scan an organization, the provided "
                          "credentials must have the following permissions:\n  - organizations:ListAccounts\n\"\n"
                          "something else\n";
  // Two messages follow the seven records of kRunLog, which makes 4 + 2 = 6 messages. The first of
  // them is one quoted field that runs over several lines.
  auto counted = read(log);
  ASSERT_TRUE(counted.has_value()) << counted.error().text();
  EXPECT_EQ(counted->messages.all, 6u);
  EXPECT_EQ(counted->messages.byKind[static_cast<std::size_t>(MessageKind::FailedCount)], 1u);
  EXPECT_EQ(counted->messages.byKind[static_cast<std::size_t>(MessageKind::Other)], 1u);
  EXPECT_TRUE(counted->messages.texts.empty());
  EXPECT_FALSE(counted->messages.textsKept);
  // Just the first line of the message is expected here, without the list of permissions after it,
  // and it is there even though message texts were not asked for.
  EXPECT_EQ(counted->organizationNotListed, "Unable to list accounts in the organization.");

  auto kept = read(log, true);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->messages.texts.size(), 6u);
  EXPECT_EQ(kept->messages.texts[0],
            (RunLogMessage{{0, 1}, "Skipping excluded account: 333333333333", MessageKind::ExcludedAccount}));
  EXPECT_EQ(kept->messages.texts[4].place.line, 8u);
  EXPECT_EQ(kept->messages.texts[4].kind, MessageKind::OrganizationNotListed);
  EXPECT_EQ(kept->messages.texts[5], (RunLogMessage{{0, 13}, "something else", MessageKind::Other}));
}

TEST(RunLogReaderTest, WarnsOnceOfEachUnknownResourceType) {
  auto contents = read("111111111111,r,AWS::EC2::Instance,2\n111111111111,r,AWS::Foo::Bar,3\n222222222222,r,AWS::Foo::Bar,4\n333333333333,r,aws::ec2::instance,5\n");
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  EXPECT_EQ(contents->warnings,
            (std::vector<std::string>{
                "run.csv:2: warning: unknown resource type \"AWS::Foo::Bar\": its counts are listed apart and added to "
                "no category",
                "run.csv:4: warning: unknown resource type \"aws::ec2::instance\": its counts are listed apart and "
                "added to no category"}));
}

TEST(RunLogReaderTest, ReadsAnInterruptedRunUpToItsLastCompleteRecord) {
  auto contents = read("111111111111,r,AWS::EC2::Instance,2\n\"Failed to count AWS::S3::Bucket in account 111111111111, region r: a\n");
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  EXPECT_EQ(contents->estate.triples().size(), 1u);
  EXPECT_EQ(contents->messages.all, 0u);
  EXPECT_EQ(contents->warnings, (std::vector<std::string>{"run.csv:2: warning: the last record is incomplete (the run "
                                                          "was cut short?); read up to line 1"}));

  // A count cut short would be a wrong count, not a smaller one: it is left out.
  contents = read("111111111111,r,AWS::EC2::Instance,2\n111111111111,r,AWS::EC2::Volume,1");
  // Without a line break after it, the 1 could be the start of 12 or 100. The record is complete
  // in its four fields, yet the missing line end is enough to leave it out with a warning.
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->estate.triples().size(), 1u);
  EXPECT_EQ(contents->warnings.size(), 1u);
}

TEST(RunLogReaderTest, IgnoresAByteOrderMarkAtTheStart) {
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows, so "\xBF" directly before "111" would be read as one oversized escape. If the mark
  // were kept, it would become part of the account id, which would then not be twelve digits.
  auto contents = read("\xEF\xBB\xBF" "111111111111,r,AWS::S3::Bucket,2\n");
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  EXPECT_EQ(tripleOf(contents->estate, "111111111111", "r", "AWS::S3::Bucket"), std::pair(std::int64_t{2}, false));
}

// Hostile and mistaken inputs: each ends in one clear error naming the input, and the reader
// never holds more than four fields of at most kMaxFieldBytes.
TEST(RunLogReaderTest, RefusesWhatIsNotARunLogNamingFileAndLine) {
  const std::string shape = "a run log record has 1 (a message) or 4 (account, region, resource type, count)";
  // One byte over the limit. A field of exactly kMaxFieldBytes still passes the field check: the
  // case with that many digits below is refused later, for its account id.
  const std::string longField(kMaxFieldBytes + 1, 'x');
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "run.csv: no run-log record: the file is empty (a scan that ended early leaves an empty run log)"},
      {"\xEF\xBB\xBF", "run.csv: no run-log record: the file is empty (a scan that ended early leaves an empty run log)"},
      {"dear customer\nhere are the numbers\n",
       "run.csv: no run-log record: not a run log of aws-tallyvane (2 records, none of them a count or a message of the "
       "scan)"},
      {"account;region;type;count\n1;r;AWS::S3::Bucket;1\n",
       "run.csv: no run-log record: not a run log of aws-tallyvane (2 records, none of them a count or a message of the "
       "scan)"},
      {"\"111111111111,r,AWS::S3::Bu", "run.csv:1: the only record is incomplete (the run was cut short?); no record was read"},
      {std::string("PK\x03\x04\x14\x00\x06\x00\"\x08\x00", 11), "run.csv:1: not a run log: a double quote inside a field that is not quoted"},
      {"a,b,c\n", "run.csv:1: not a run log: a record of 3 fields; " + shape},
      {"msg\n111111111111,r,AWS::EC2::Instance\n", "run.csv:2: not a run log: a record of 3 fields; " + shape},
      {"Skipping excluded account: 111111111111\n1,r\n", "run.csv:2: a record of 2 fields; " + shape},
      {"111111111111,r,AWS::EC2::Instance,4\n111111111111,r,AWS::EC2::Instance,4,extra\n", "run.csv:2: a record of more than 4 fields; " + shape},
      {std::string(1 << 20, ','), "run.csv:1: not a run log: a record of more than 4 fields; " + shape},
      {longField, "run.csv:1: not a run log: field longer than 1048576 bytes"},
      {"\"" + longField + "\"\n", "run.csv:1: not a run log: field longer than 1048576 bytes"},
      {std::string(kMaxFieldBytes + 10, '\0'), "run.csv:1: not a run log: field longer than 1048576 bytes"},
      {"\"a\nb\"\n111111111111,r,AWS::EC2::Instance,\n", "run.csv:3: not a run log: count \"\" is not a whole number"},
      {"111111111111,r,AWS::EC2::Instance,1\n111111111111,r,AWS::EC2::Instance,1.5\n", "run.csv:2: count \"1.5\" is not a whole number"},
      {"111111111111,r,AWS::EC2::Instance,-3\n", "run.csv:1: not a run log: count \"-3\" is not a whole number"},
      {"111111111111,r,AWS::EC2::Instance,+3\n", "run.csv:1: not a run log: count \"+3\" is not a whole number"},
      {"111111111111,r,AWS::EC2::Instance,\" 3\"\n", "run.csv:1: not a run log: count \" 3\" is not a whole number"},
      {"111111111111,r,AWS::Foo::Bar,0x10\n", "run.csv:1: not a run log: count \"0x10\" is not a whole number"},
      {"111111111111,r,AWS::EC2::Instance,99999999999999999999\n", "run.csv:1: not a run log: count 99999999999999999999 is too large"},
      {"111111111111,r,AWS::EC2::Instance,1\n111111111111,r,\"AWS\"::EC2::Instance,1\n", "run.csv:2: text after the closing double quote of a field"},
      // What a record keeps is bounded by the shape of its key, not by the field limit.
      {"1,r,AWS::S3::Bucket,1\n", "run.csv:1: not a run log: account id \"1\" is not twelve digits"},
      {"111111111111,r,AWS::S3::Bucket,1\n1111111111111,r,AWS::S3::Bucket,1\n",
       "run.csv:2: account id \"1111111111111\" is not twelve digits"},
      {std::string(kMaxFieldBytes, '7') + ",r,AWS::S3::Bucket,1\n",
       "run.csv:1: not a run log: account id of 1048576 bytes is not twelve digits"},
      {"111111111111," + std::string(65, 'r') + ",AWS::S3::Bucket,1\n",
       "run.csv:1: not a run log: region of 65 bytes is not 1 to 64 bytes long"},
      {"111111111111,r,,1\n", "run.csv:1: not a run log: resource type \"\" is not 1 to 256 bytes long"},
      {"111111111111,r," + std::string(257, 'T') + ",1\n",
       "run.csv:1: not a run log: resource type of 257 bytes is not 1 to 256 bytes long"},
      {"111111111111,r,AWS::EC2::Instance,1\n222222222222,r,AWS::EC2::Instance,1\n111111111111,r,AWS::EC2::Instance,1\n",
       "run.csv:3: account \"111111111111\", region \"r\", type \"AWS::EC2::Instance\" is counted a second time; the first count is "
       "at run.csv:1 (-latest keeps the later count)"},
  };
  // Some inputs are a megabyte long, so a failure shows just the first 40 bytes. The assertion
  // stops the test at an input that was wrongly accepted, because the next line reads its error.
  for (const auto& c : cases) {
    auto contents = read(c.text);
    ASSERT_FALSE(contents.has_value()) << c.text.substr(0, 40);
    EXPECT_EQ(contents.error().text(), c.error) << c.text.substr(0, 40);
  }
}

TEST(RunLogReaderTest, SeveralLogsAreOneEstateAndACountTwiceIsRefusedUnlessTheLaterWins) {
  const std::string first =
      "\"Failed to count AWS::EC2::Volume in account 111111111111, region r: api error Throttling\"\n"
      "111111111111,r,AWS::EC2::Volume,0\n"
      "111111111111,r,AWS::S3::Bucket,2\n"
      "Failed to get credentials for account 222222222222 in region r: api error AccessDenied\n";
  const std::string second = "222222222222,r,AWS::S3::Bucket,5\n111111111111,r,AWS::EC2::Volume,7\n";

  RunLogContents refused = fresh();
  ASSERT_TRUE(readInto(refused, first, "a.csv").has_value());
  const Status again = readInto(refused, second, "b.csv");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(),
            "b.csv:2: account \"111111111111\", region \"r\", type \"AWS::EC2::Volume\" is counted a second time; the first count "
            "is at a.csv:1 (-latest keeps the later count)");

  RunLogContents latest = fresh(true);
  ASSERT_TRUE(readInto(latest, first, "a.csv").has_value());
  ASSERT_TRUE(readInto(latest, second, "b.csv").has_value());
  // The 7 replaces the failed zero and clears its mark. The bucket count of 5 does the same for
  // the pair 222222222222 and r, whose credentials had failed in the first log.
  EXPECT_EQ(tripleOf(latest.estate, "111111111111", "r", "AWS::EC2::Volume"), std::pair(std::int64_t{7}, false));
  EXPECT_EQ(tripleOf(latest.estate, "222222222222", "r", "AWS::S3::Bucket"), std::pair(std::int64_t{5}, false));
  EXPECT_TRUE(latest.estate.uncountedPairs().empty()) << "a later count of the pair clears its failed credentials";

  // The other way round the failed count is the later record of the triple: the count made
  // earlier stands, and the failure stays among the messages.
  RunLogContents reversed = fresh(true);
  // Here the 7 is read first and the failed zero second. If the later record won blindly, a real
  // count would turn into an unknown one.
  ASSERT_TRUE(readInto(reversed, second, "b.csv").has_value());
  ASSERT_TRUE(readInto(reversed, first, "a.csv").has_value());
  EXPECT_EQ(tripleOf(reversed.estate, "111111111111", "r", "AWS::EC2::Volume"), std::pair(std::int64_t{7}, false));
  EXPECT_EQ(reversed.messages.byKind[static_cast<std::size_t>(MessageKind::FailedCount)], 1u);
  // A failure after a failure is still a failure, and a later count still replaces it.
  RunLogContents failedTwice = fresh(true);
  ASSERT_TRUE(readInto(failedTwice, first, "a.csv").has_value());
  // The same log under two names: the second failed zero is no error when later counts win, and
  // the triple stays a failed 0.
  ASSERT_TRUE(readInto(failedTwice, first, "c.csv").has_value());
  EXPECT_EQ(tripleOf(failedTwice.estate, "111111111111", "r", "AWS::EC2::Volume"), std::pair(std::int64_t{0}, true));
}

TEST(RunLogReaderTest, AnInterruptedScanAndTheSkipOfAnAccountNotDescribedAreToldApart) {
  // The two skip messages have the same wording. Account 444444444444 has a failed description
  // before its skip, 555555555555 has not, so the kind depends on what was read earlier and the
  // order of these lines matters.
  auto contents = read(
      "Failed to describe account 444444444444: api error TooManyRequestsException\n"
      "Skipping suspended account: 444444444444\n"
      "Skipping suspended account: 555555555555\n"
      "111111111111,r,AWS::S3::Bucket,1\n"
      "Scan interrupted: the run log is incomplete\n");
  ASSERT_TRUE(contents.has_value()) << contents.error().text();
  // Five records give four messages of four different kinds. The interruption is a complete record
  // of its own and is counted as a message, unlike a record that is cut off in the middle, which
  // gives a warning.
  const auto& byKind = contents->messages.byKind;
  EXPECT_EQ(byKind[static_cast<std::size_t>(MessageKind::UndescribedAccount)], 1u);
  EXPECT_EQ(byKind[static_cast<std::size_t>(MessageKind::SkippedUndescribedAccount)], 1u);
  EXPECT_EQ(byKind[static_cast<std::size_t>(MessageKind::SuspendedAccount)], 1u);
  EXPECT_EQ(byKind[static_cast<std::size_t>(MessageKind::Interrupted)], 1u);
}

}  // namespace
}  // namespace tv::report
