/*
 * Exercises the CSV run log through the Logger interface, comparing the file on disk with exact
 * expected bytes. Encoding is covered by a table of records and their bytes, run as one test per
 * entry. The other tests cover when bytes reach the file, a record larger than the buffer,
 * creation and truncation, and closing. Failures come from real conditions, such as a missing
 * directory or Linux's /dev/full, so the error texts reflect actual errno values.
 */
#include "logger/csv_logger.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include <gtest/gtest.h>

namespace tv {
namespace {

namespace fs = std::filesystem;

class CsvLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart. A parameterized test's name holds
    // a slash, as in WritesRecordAsCsvBytes/CountRow, so more than one directory level may be
    // needed, which create_directories provides.
    dir_ = fs::temp_directory_path() /
           fmt::format("csv_logger_test_{}_{}", ::getpid(),
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "aws-tallyvane.csv").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Logger> open() {
    auto logger = NewCSVLogger(path_);
    // The fatal ASSERT macros need a function that returns void, so a failed open is recorded with
    // EXPECT and null is returned.
    EXPECT_TRUE(logger.has_value()) << (logger ? "" : logger.error().text());
    return logger ? std::move(*logger) : nullptr;
  }

  // Reads through its own stream while the logger may still hold the file open, so it sees what
  // was written out and not what is still buffered.
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
  std::string path_;
};

struct EncodingCase {
  const char* name;
  std::vector<std::string> record;
  // A view, so it must refer to storage that outlives the case, as string literals do.
  std::string_view bytes;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EncodingCase& testCase, std::ostream* os) { *os << testCase.name; }

class CsvEncodingTest : public CsvLoggerTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(CsvEncodingTest, WritesRecordAsCsvBytes) {
  auto logger = open();
  ASSERT_TRUE(logger->Log(GetParam().record).has_value());
  EXPECT_EQ(contents(), GetParam().bytes);
}

// In QuoteDoubled, a field of two quotes comes out as six: the enclosing pair and both inner
// quotes doubled. A record with no fields and one with a single empty field both give a bare LF,
// so the file cannot tell them apart. The case names become part of the test names, so they must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvEncodingTest,
    ::testing::Values(
        EncodingCase{"CountRow", {"123456789012", "eu-west-1", "AWS::EC2::Instance", "4"},
                     "123456789012,eu-west-1,AWS::EC2::Instance,4\n"},
        EncodingCase{"PlainMessage", {"Skipping excluded account: 111"}, "Skipping excluded account: 111\n"},
        EncodingCase{"MultiLineMessage",
                     {"Unable to list accounts in the organization.\n\nTo scan an organization, the provided "
                      "credentials must have the following permissions:\n  - organizations:ListAccounts\n"},
                     "\"Unable to list accounts in the organization.\n\nTo scan an organization, the provided "
                     "credentials must have the following permissions:\n  - organizations:ListAccounts\n\"\n"},
        EncodingCase{"CommaQuoted", {"failed: a, b"}, "\"failed: a, b\"\n"},
        EncodingCase{"QuoteDoubled", {"a\"b", "\"\""}, "\"a\"\"b\",\"\"\"\"\"\"\n"},
        EncodingCase{"CrLfKeptInsideQuotes", {"a\r\nb", "c\rd"}, "\"a\r\nb\",\"c\rd\"\n"},
        EncodingCase{"EmptyFieldsNeverQuoted", {"a", "", "b", ""}, "a,,b,\n"},
        EncodingCase{"SingleEmptyFieldIsEmptyLine", {""}, "\n"},
        EncodingCase{"BackslashDotAloneQuoted", {"\\.", "x\\.", "\\.x"}, "\"\\.\",x\\.,\\.x\n"},
        EncodingCase{"LeadingBlankQuotedTrailingNot", {" a", "a ", "a b"}, "\" a\",a ,a b\n"},
        EncodingCase{"LeadingAsciiWhiteSpaceQuoted", {"\tt", "\vv", "\ff"}, "\"\tt\",\"\vv\",\"\ff\"\n"},
        EncodingCase{"LeadingUnicodeWhiteSpaceQuoted",
                     {"\u0085a", "\u00a0a", "\u1680a", "\u2000a", "\u200aa", "\u2028a", "\u202fa", "\u205fa",
                      "\u3000a"},
                     "\"\u0085a\",\"\u00a0a\",\"\u1680a\",\"\u2000a\",\"\u200aa\",\"\u2028a\",\"\u202fa\","
                     "\"\u205fa\",\"\u3000a\"\n"},
        EncodingCase{"OtherLeadingCharactersNotQuoted", {"\u200ba", "\u00e9t\u00e9", "\u65e5\u672c"},
                     "\u200ba,\u00e9t\u00e9,\u65e5\u672c\n"},
        // 0xA0 alone is not valid UTF-8, so it is no no-break space; 0x85 likewise.
        EncodingCase{"InvalidLeadingByteNotWhiteSpace", {"\xa0x", "\x85y"}, "\xa0x,\x85y\n"},
        EncodingCase{"NoFields", {}, "\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CsvLoggerTest, EachRecordIsInTheFileWhenLogReturns) {
  auto logger = open();
  EXPECT_EQ(contents(), "");
  ASSERT_TRUE(logger->Log({"1", "us-east-1", "AWS::S3::Bucket", "0"}).has_value());
  EXPECT_EQ(contents(), "1,us-east-1,AWS::S3::Bucket,0\n");
  // Logf formats first and logs the result as one field, so the comma inside the error text puts
  // the whole message in quotes.
  ASSERT_TRUE(logger->Logf("Failed to describe account {}: {}", "2", Error("boom, again")).has_value());
  EXPECT_EQ(contents(), "1,us-east-1,AWS::S3::Bucket,0\n\"Failed to describe account 2: boom, again\"\n");
  EXPECT_TRUE(logger->Close().has_value());
}

TEST_F(CsvLoggerTest, RecordLongerThanTheBufferIsWrittenWhole) {
  // The record is 10007 bytes: the field, a comma, five bytes for the quoted a,b and the LF. The
  // 4096-byte buffer fills and is flushed twice, and the last 1815 bytes go out at the end of the
  // record.
  auto logger = open();
  const std::string longField(10000, 'x');
  ASSERT_TRUE(logger->Log({longField, "a,b"}).has_value());
  EXPECT_EQ(contents(), longField + ",\"a,b\"\n");
}

TEST_F(CsvLoggerTest, CreatesWithMode0666LessUmaskAndTruncatesExisting) {
  // The umask belongs to the whole process and matters only when the file is created, so it is
  // restored right after the open. The expected mode is 0666 & ~027 = 0640.
  const mode_t previous = ::umask(027);
  auto logger = open();
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ASSERT_TRUE(logger->Log({"old run"}).has_value());
  ASSERT_TRUE(logger->Close().has_value());

  auto again = open();
  EXPECT_EQ(contents(), "");  // emptied at creation, before anything is logged
}

TEST_F(CsvLoggerTest, OpenFailureReadsLikeTheOs) {
  const std::string missing = (dir_ / "no-such-dir" / "aws-tallyvane.csv").string();
  auto logger = NewCSVLogger(missing);
  ASSERT_FALSE(logger.has_value());
  EXPECT_EQ(logger.error().text(), "open " + missing + ": no such file or directory");

  // The directory exists, so what fails here is opening it for writing, which gives a different
  // errno from the missing path above.
  auto directory = NewCSVLogger(dir_.string());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().text(), "open " + dir_.string() + ": is a directory");
}

TEST_F(CsvLoggerTest, CloseTwiceOrLogAfterCloseFails) {
  auto logger = open();
  ASSERT_TRUE(logger->Close().has_value());
  // The first Close set the descriptor to -1. The second Close and the late Log see that and
  // refuse, without using a descriptor number the system may have given to another file.
  auto second = logger->Close();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().text(), "invalid argument");
  EXPECT_FALSE(logger->Log({"late"}).has_value());
}

// A real full device: every write fails with ENOSPC.
TEST(CsvLoggerFullDeviceTest, FirstWriteErrorSticksAndCloseReportsIt) {
  // The device opens without error and fails only on write, so the failure surfaces after the
  // logger has been created.
  auto opened = NewCSVLogger("/dev/full");
  ASSERT_TRUE(opened.has_value()) << opened.error().text();
  auto& logger = *opened;

  // The record was encoded; only its flush failed, which the next call reports.
  EXPECT_TRUE(logger->Log({"111", "us-east-1", "AWS::EC2::Instance", "3"}).has_value());
  const std::string expected = "write /dev/full: no space left on device";
  auto refused = logger->Log({"second"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), expected);
  // Logf goes through Log and so meets the same stored error.
  auto refusedToo = logger->Logf("Skipping excluded account: {}", "222");
  ASSERT_FALSE(refusedToo.has_value());
  EXPECT_EQ(refusedToo.error().text(), expected);

  // With an error stored, Close attempts no further write; it closes the descriptor and returns
  // the first write error ahead of any error from closing.
  auto closed = logger->Close();
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().text(), expected);
}

}  // namespace
}  // namespace tv
