/*
 * Checks the accounts file at two levels: the bytes formatAccountsFile builds, and what
 * writeAccountsFile leaves on disk. The disk tests plant an earlier file under the real name in a
 * fresh temporary directory, then look at the directory as well as the returned status. Expected
 * texts are spelled out, so a change to the header, the quoting or the error wording fails here.
 */
#include "logger/accounts_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A missing file and an empty one both read as an empty string.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class AccountsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array.
    char pattern[] = "/tmp/tv-accounts-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Names come from outside: every byte comes back from a CSV reader as it was sent.
TEST_F(AccountsFileTest, QuotesWhatCsvNeedsAndKeepsEveryOtherByte) {
  const std::vector<AccountsFileRow> rows = {
      {"111111111111", "main", "ACTIVE", "r-ab12", ""},
      {"222222222222", "Ops, \"Nord\" / Krak\xc3\xb3w", "SUSPENDED", "ou-ab12-11111111",
       "Sales, \"EMEA\" / Z\xc3\xbcrich / \xc3\x85lborg"},
      {"333333333333", "two\nlines\r\n", "", "", ""},
      {"444444444444", " lead", "PENDING_CLOSURE", "ou-ab12-22222222", "\\."},
      {"555555555555", "nul\0byte\xff"s, "ACTIVE", "ou-ab12-22222222", "=1+1"},
  };
  // The s suffix keeps the embedded NUL in the expected string, which would otherwise end there.
  // That row stays unquoted, invalid last byte included.
  EXPECT_EQ(formatAccountsFile(rows),
            "Account,Name,State,OU id,OU path\n"
            "111111111111,main,ACTIVE,r-ab12,\n"
            "222222222222,\"Ops, \"\"Nord\"\" / Krak\xc3\xb3w\",SUSPENDED,ou-ab12-11111111,"
            "\"Sales, \"\"EMEA\"\" / Z\xc3\xbcrich / \xc3\x85lborg\"\n"
            "333333333333,\"two\nlines\r\n\",,,\n"
            "444444444444,\" lead\",PENDING_CLOSURE,ou-ab12-22222222,\"\\.\"\n" +
                "555555555555,nul\0byte\xff,ACTIVE,ou-ab12-22222222,=1+1\n"s);
  EXPECT_EQ(formatAccountsFile({}), "Account,Name,State,OU id,OU path\n");
}

TEST_F(AccountsFileTest, ReplacesTheFileWholeAndLeavesNothingElseBeside) {
  const fs::path path = dir_ / kAccountsFileName;
  std::ofstream(path) << "an earlier scan's file, longer than the new one\n";
  const std::vector<AccountsFileRow> rows = {{"111111111111", "main", "ACTIVE", "r-ab12", ""}};

  ASSERT_TRUE(writeAccountsFile(path.string(), rows));

  EXPECT_EQ(readBytes(path), formatAccountsFile(rows));
  // A single entry means the temporary file was renamed and not left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With 022 the
  // expected mode is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // as the run log: the user's umask decides
}

// A file that cannot be written takes the earlier scan's file with it, so that it is not taken
// for this scan's.
TEST_F(AccountsFileTest, AFileThatCannotBeWrittenLeavesNoEarlierOne) {
  const fs::path path = dir_ / kAccountsFileName;
  std::ofstream(path) << "an earlier scan's file\n";
  // The new file's place beside it is taken by a directory.
  fs::create_directory(path.string() + "." + std::to_string(::getpid()) + ".tmp");

  auto written = writeAccountsFile(path.string(), {});

  ASSERT_FALSE(written);
  // This is the text of EEXIST, which an exclusive create gives; a plain open for writing would
  // report a directory.
  EXPECT_EQ(written.error().text(),
            fmt::format("open {}.{}.tmp: file exists", path.string(), ::getpid()));
  EXPECT_FALSE(fs::exists(path));

  // With the parent directory missing there is nothing to unlink either, and the caller still gets
  // the error of the open.
  auto nowhere = writeAccountsFile((dir_ / "missing" / kAccountsFileName).string(), {});
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().text(),
            fmt::format("open {}.{}.tmp: no such file or directory", (dir_ / "missing" / kAccountsFileName).string(),
                        ::getpid()));
}

}  // namespace
}  // namespace tv
