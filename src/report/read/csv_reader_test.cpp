/*
 * Checks the CSV reader in three ways: against files the run log's writer really writes, against
 * texts cut into small chunks, and against malformed or cut-off input. readAll drives a reader to
 * its end and gathers the records, the error and the unfinished line into one value, which the
 * tests then compare. Readers here demand a line end after the last record, unlike those of the
 * capacity log.
 */
#include "report/read/csv_reader.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "logger/csv_logger.h"

namespace tv::report {
namespace {

namespace fs = std::filesystem;

// What one whole reading gave. Records read before an error are kept, and after an error
// `unfinishedLine` stays empty.
struct ReadAll {
  std::vector<CsvRecord> records;
  std::optional<std::string> error;
  std::optional<std::size_t> unfinishedLine;
};

ReadAll readAll(ByteSource& source, std::size_t maxFields = 4) {
  CsvReader reader(source, "log.csv", {.maxFields = maxFields, .maxFieldBytes = 1 << 20, .recordHint = {},
                                       .lastLineEndOptional = false});
  ReadAll result;
  for (;;) {
    auto record = reader.next();
    if (!record) {
      result.error = record.error().text();
      return result;
    }
    // The outer result carries a failure and the inner optional the end of the input, so both are
    // tested before the record is used.
    if (!*record) break;
    result.records.push_back(std::move(**record));
  }
  // Has a meaning only after next() has returned nothing, hence after the loop.
  result.unfinishedLine = reader.unfinishedRecordLine();
  return result;
}

ReadAll readText(std::string text, std::size_t chunk = SIZE_MAX) {
  auto source = textSource(std::move(text), chunk);
  return readAll(*source);
}

// Records that the run log's writer must carry through unchanged, the awkward ones above all.
const std::vector<std::vector<std::string>> kWrittenRecords = {
    {"123456789012", "eu-west-1", "AWS::EC2::Instance", "4"},
    {"Skipping excluded account: 111111111111"},
    {"Unable to list accounts in the organization.\n\nTo scan an organization, the provided credentials must have "
     "the following permissions:\n  - organizations:ListAccounts\n"},
    {"Failed to count AWS::Lambda::Function in account 1, region r: api error AccessDenied: \"no\", really"},
    {"a\"b", "\"\"", "", "\""},
    {"a\r\nb", "c\rd", "\r", "\n"},
    {""},
    {"", ""},
    {"\\.", "x\\.", " a", "a ", "\u00a0a", "\u3000", "caf\u00e9"},
    {std::string(5000, 'x') + "," + std::string(5000, '"')},
    {"after", "the", "long", "one"},
};

TEST(CsvReaderTest, ReadsBackWhatTheRunLogWriterWrote) {
  // The process id keeps test runs at the same time from sharing one file.
  const fs::path path = fs::temp_directory_path() / fmt::format("csv_reader_test_{}.csv", ::getpid());
  {
    auto logger = NewCSVLogger(path.string());
    ASSERT_TRUE(logger.has_value());
    for (const auto& record : kWrittenRecords) ASSERT_TRUE((*logger)->Log(record).has_value());
    // Closed before the file is opened for reading, so that the comparison is with a finished log.
    ASSERT_TRUE((*logger)->Close().has_value());
  }
  auto source = openFileSource(path.string());
  ASSERT_TRUE(source.has_value()) << source.error().text();
  // One of the written records has seven fields, which the usual limit of four would refuse.
  const ReadAll read = readAll(**source, 8);
  // Removed before the checks below, so a failed comparison does not leave the file behind.
  fs::remove(path);

  ASSERT_FALSE(read.error) << *read.error;
  EXPECT_FALSE(read.unfinishedLine);
  ASSERT_EQ(read.records.size(), kWrittenRecords.size());
  std::size_t line = 1;
  for (std::size_t i = 0; i < kWrittenRecords.size(); ++i) {
    EXPECT_EQ(read.records[i].fields, kWrittenRecords[i]) << "record " << i;
    EXPECT_EQ(read.records[i].line, line) << "record " << i;
    for (const std::string& field : kWrittenRecords[i]) line += std::ranges::count(field, '\n');
    ++line;
  }
}

TEST(CsvReaderTest, ResultDoesNotDependOnHowTheInputArrives) {
  const std::string text = "a,\"b\"\"\nc\",d\n\"\"\nx,y\r\n\"q\"\n";
  const ReadAll whole = readText(text);
  ASSERT_FALSE(whole.error);
  ASSERT_EQ(whole.records.size(), 4u);
  EXPECT_EQ(whole.records[0], (CsvRecord{{"a", "b\"\nc", "d"}, 1}));
  EXPECT_EQ(whole.records[1], (CsvRecord{{""}, 3}));
  EXPECT_EQ(whole.records[2], (CsvRecord{{"x", "y"}, 4}));
  EXPECT_EQ(whole.records[3], (CsvRecord{{"q"}, 5}));
  // A chunk of one byte puts a read between the two halves of the doubled quote and of the CRLF,
  // where a reader that looks ahead only within its buffer would go wrong.
  for (std::size_t chunk : {1, 2, 3, 7}) {
    EXPECT_EQ(readText(text, chunk).records, whole.records) << "chunk " << chunk;
  }
}

struct MalformedCase {
  const char* name;
  std::string text;
  std::string error;
};
// GoogleTest calls this to show a parameter, so a failing case appears by its name and not as raw
// bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class CsvReaderMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CsvReaderMalformedTest, NamesTheLine) {
  // Each text is read at once and byte by byte, and must fail with the same message both ways.
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}}) {
    const ReadAll read = readText(GetParam().text, chunk);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvReaderMalformedTest,
    ::testing::Values(
        MalformedCase{"QuoteInsidePlainField", "ok\n1,2,a\"b,4\n", "log.csv:2: a double quote inside a field that is not quoted"},
        MalformedCase{"TextAfterClosingQuote", "\"a\"b,c\n", "log.csv:1: text after the closing double quote of a field"},
        MalformedCase{"TextAfterMultiLineField", "x\n\"a\nb\" ,c\n", "log.csv:3: text after the closing double quote of a field"},
        MalformedCase{"LoneCarriageReturn", "a\rb\n", "log.csv:1: a CR that is not followed by LF outside quotes"},
        MalformedCase{"FifthField", "a\n1,2,3,4,5\n", "log.csv:2: a record of more than 4 fields"},
        MalformedCase{"EndlessCommas", std::string(100000, ','), "log.csv:1: a record of more than 4 fields"},
        MalformedCase{"LongPlainField", std::string(1 << 20, 'x') + "y\n", "log.csv:1: field longer than 1048576 bytes"},
        MalformedCase{"LongQuotedField", "\"" + std::string(1 << 20, '\n') + "y\"\n",
                      "log.csv:1: field longer than 1048576 bytes"}));

TEST(CsvReaderTest, SkipsAByteOrderMarkAtTheStartOnly) {
  // Chunks of one and two bytes split the mark's three bytes over several reads, so the reader
  // must gather them before it compares.
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{2}}) {
    const ReadAll read = readText("\xEF\xBB\xBF" "a,b\n\xEF\xBB\xBF\n", chunk);
    ASSERT_FALSE(read.error) << *read.error;
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0], (CsvRecord{{"a", "b"}, 1}));
    EXPECT_EQ(read.records[1], (CsvRecord{{"\xEF\xBB\xBF"}, 2})) << "a mark further on is text";
  }
  const ReadAll shortInput = readText("\xEF\xBB", 1);
  EXPECT_EQ(shortInput.unfinishedLine, std::optional<std::size_t>(1)) << "two bytes of a mark are text";
}

// `unfinishedLine` is the line on which the cut record begins, or nothing where the text ends
// cleanly.
struct UnfinishedCase {
  const char* name;
  std::string text;
  std::size_t completeRecords;
  std::optional<std::size_t> unfinishedLine;
};
void PrintTo(const UnfinishedCase& c, std::ostream* os) { *os << c.name; }

class CsvReaderUnfinishedTest : public ::testing::TestWithParam<UnfinishedCase> {};

// A cut at the end is not an error: the complete records are given out, and the cut one is only
// reported by its line.
TEST_P(CsvReaderUnfinishedTest, StopsAtTheLastCompleteRecord) {
  const ReadAll read = readText(GetParam().text);
  ASSERT_FALSE(read.error) << *read.error;
  EXPECT_EQ(read.records.size(), GetParam().completeRecords);
  EXPECT_EQ(read.unfinishedLine, GetParam().unfinishedLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvReaderUnfinishedTest,
    ::testing::Values(UnfinishedCase{"Empty", "", 0, std::nullopt},
                      UnfinishedCase{"Complete", "a,b\nc\n", 2, std::nullopt},
                      UnfinishedCase{"NoLineEndAfterLastField", "a,b\n1,r,t,4", 1, 2},
                      UnfinishedCase{"CutAfterComma", "a,b\n1,r,", 1, 2},
                      UnfinishedCase{"CutInsideQuotes", "a\n\"Unable to list\n\nTo scan", 1, 2},
                      UnfinishedCase{"CutAfterClosingQuote", "a\n\"x\"", 1, 2},
                      UnfinishedCase{"CutBetweenCrAndLf", "a\r\nb\r", 1, 2},
                      UnfinishedCase{"OnlyRecordCut", "1,us-east-1,AWS::S3::Bu", 0, 1}));

TEST(CsvReaderTest, ReportsReadErrors) {
  // A directory opens read-only without an error and fails at the first read, which makes it a
  // simple way to reach the read error path.
  auto source = openFileSource(fs::temp_directory_path().string());
  ASSERT_TRUE(source.has_value());
  const ReadAll read = readAll(**source);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(*read.error, fmt::format("read {}: is a directory", fs::temp_directory_path().string()));
}

// The failure comes from opening, before any reader exists, and carries the path and the system's
// reason.
TEST(CsvReaderTest, OpenFailureNamesTheFile) {
  auto source = openFileSource("/nonexistent/aws-tallyvane.csv");
  ASSERT_FALSE(source.has_value());
  EXPECT_EQ(source.error().text(), "open /nonexistent/aws-tallyvane.csv: no such file or directory");
}

}  // namespace
}  // namespace tv::report
