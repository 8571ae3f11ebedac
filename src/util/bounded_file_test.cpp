/*
 * Exercises both readers against real files: one exactly at the limit, the endless /dev/zero, a
 * missing path and a directory. Each test gets a directory of its own under the system's temporary
 * one, created before it runs and removed with its contents afterwards. The error texts are
 * compared in full, so a change of wording in the reader shows up here.
 */
#include "util/bounded_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tv {
namespace {

class BoundedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tv-bounded-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    auto path = dir_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(BoundedFileTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
  const std::string exact = write("exact", std::string(100, 'x'));
  auto read = readBoundedFile(exact, 100, "the token file");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->size(), 100u);

  auto over = readBoundedFile(exact, 99, "the token file");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "the token file " + exact + " is larger than 99 bytes");
}

TEST_F(BoundedFileTest, AnEndlessFileEndsInAnError) {
  // Four full reads of 16384 bytes reach the limit of 65536 exactly, which still passes; a fifth,
  // of one byte, makes 65537 and ends the loop.
  auto read = readBoundedFile("/dev/zero", 64 * 1024, "web identity token file");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "web identity token file /dev/zero is larger than 64 KiB");
  auto optional = readBoundedFileIfPresent("/dev/zero", 64 * 1024, "the shared config file");
  ASSERT_FALSE(optional);
  EXPECT_EQ(optional.error().text(), "the shared config file /dev/zero is larger than 64 KiB");
}

TEST_F(BoundedFileTest, AMissingFileIsAnErrorOrNothing) {
  const std::string missing = (dir_ / "missing").string();
  auto read = readBoundedFile(missing, 10, "the SSO token cache file");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "failed to read the SSO token cache file " + missing + ": No such file or directory");

  // The missing path fails to open, while the directory opens and is turned away by its type. Both
  // must give a success that holds an empty optional, so the result and its content are checked
  // separately.
  for (const std::string& absent : {missing, dir_.string()}) {
    auto optional = readBoundedFileIfPresent(absent, 10, "the config file");
    ASSERT_TRUE(optional) << optional.error().text();
    EXPECT_FALSE(*optional);
  }
}

}  // namespace
}  // namespace tv
