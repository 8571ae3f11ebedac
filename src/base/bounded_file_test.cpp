/*
 * Runs the bounded readers against real file system objects: plain files, symbolic links, a FIFO,
 * a bound socket, device nodes and a missing name. The fixture makes a directory for the running
 * test before its body and deletes it afterwards, so a test creates whatever it needs under dir_.
 * Error texts are compared whole, so a change of wording in the reader has to be matched here.
 */
#include "base/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace tv {
namespace {

class BoundedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so two tests of this fixture do not share a
    // directory when they run side by side.
    dir_ = std::filesystem::temp_directory_path() /
           ("tv-bounded-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the links to devices go
  // and the devices stay.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    auto path = dir_ / name;
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before the path is returned.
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

  // The file holds 100 bytes. With a limit of 99 the reader asks for at most 99 + 1 = 100, gets
  // them all, and 100 > 99 makes it fail.
  auto over = readBoundedFile(exact, 99, "the token file");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "the token file " + exact + " is larger than 99 bytes");
}

// Each of these would hang or never end a plain read; each is refused at once, also behind a link.
TEST_F(BoundedFileTest, OnlyARegularFileIsRead) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = (dir_ / "socket").string();
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array and strcpy checks no length. The strict comparison also leaves
  // room for the terminating zero.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  const std::pair<std::string, std::string> hostile[] = {
      {fifo, "a FIFO"},
      {dir_.string(), "a directory"},
      {socket_path, "a socket"},
      {"/dev/zero", "a character device"},
  };
  for (const auto& [target, kind] : hostile) {
    const std::string link = (dir_ / ("link-to-" + std::filesystem::path(target).filename().string())).string();
    std::filesystem::create_symlink(target, link);
    for (const std::string& path : {target, link}) {
      SCOPED_TRACE(path);
      const std::string expected = "the shared config file " + path + " is " + kind + ", not a regular file";
      auto read = readBoundedFile(path, 64 * 1024, "the shared config file");
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text(), expected);
      // A file of the wrong kind leaves could_not_open false, so the lenient reader reports an
      // error here too, not an absent file.
      auto optional = readBoundedFileIfPresent(path, 64 * 1024, "the shared config file");
      ASSERT_FALSE(optional);
      EXPECT_EQ(optional.error().text(), expected);
      auto checked = checkReadableRegularFile(path, "the shared config file");
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().text(), expected);
    }
  }
  ::close(listening);
  EXPECT_TRUE(checkReadableRegularFile(write("plain", "x"), "the CA bundle"));
}

// Scripts name /dev/null for "no file": it reads as empty under any name, while the devices
// beside it, which never end or never take a byte, stay refused.
TEST_F(BoundedFileTest, TheNullDeviceReadsAsEmpty) {
  const std::string link = (dir_ / "no-config").string();
  std::filesystem::create_symlink("/dev/null", link);
  for (const std::string& path : {std::string("/dev/null"), link}) {
    SCOPED_TRACE(path);
    auto read = readBoundedFile(path, 10, "the shared config file");
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, "");
    auto optional = readBoundedFileIfPresent(path, 10, "the shared config file");
    ASSERT_TRUE(optional) << optional.error().text();
    // An empty string, not an empty optional: the device opened and its first read returned 0
    // bytes.
    EXPECT_EQ(*optional, std::optional<std::string>(""));
    EXPECT_TRUE(checkReadableRegularFile(path, "the CA bundle"));
  }
  // Both have major number 1 like the null device, so they show that the minor number is compared
  // as well.
  std::vector<std::string> others{"/dev/full", "/dev/random"};
  // Where devices can be made here, one of /dev/zero's numbers under the name "null" is no null device.
  const std::string namedNull = (dir_ / "null").string();
  // Making a device node normally needs privileges. When mknod fails, this case is left out and
  // the two devices above are still tested.
  if (::mknod(namedNull.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) others.push_back(namedNull);
  for (const std::string& device : others) {
    auto read = readBoundedFile(device, 10, "the shared config file");
    ASSERT_FALSE(read) << device;
    EXPECT_EQ(read.error().text(), fmt::format("the shared config file {} is a character device, not a regular file", device));
  }
}

TEST_F(BoundedFileTest, AMissingFileIsAnErrorOrNothing) {
  const std::string missing = (dir_ / "missing").string();
  auto read = readBoundedFile(missing, 10, "the SSO token cache file");
  ASSERT_FALSE(read);
  // The failed stat is passed over for a missing name; the reason in the text is the errno of the
  // open that follows it.
  EXPECT_EQ(read.error().text(), "failed to read the SSO token cache file " + missing + ": No such file or directory");

  auto optional = readBoundedFileIfPresent(missing, 10, "the config file");
  ASSERT_TRUE(optional) << optional.error().text();
  EXPECT_FALSE(*optional);
  auto checked = checkReadableRegularFile(missing, "the CA bundle");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), "failed to read the CA bundle " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace tv
